// The battery save file: its run-length format, the path rule, loading and
// the store that never loses the previous save.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "core/machine.h"
#include "core/savefile.h"
#include "tests/support/cart.h"

namespace {

using Bytes = std::vector<u8>;

Bytes Encode(const Bytes& ram) {
  Bytes out(kMaxSaveFileSize);
  out.resize(EncodeSaveRam(ram.data(), out.data()));
  return out;
}

// Appends `times` copies of the three-byte run marker, value, count - 1.
void AddRun(Bytes& out, u8 marker, u8 value, int count, int times = 1) {
  for (int i = 0; i < times; i++) out.insert(out.end(), {marker, value, u8(count - 1)});
}

TEST(SaveFormat, EncodingExamples) {
  struct Case {
    const char* what;
    Bytes ram;
    Bytes expected;
  };
  std::vector<Case> cases;

  {  // All zero: marker $01, 32 runs of 256 zeros, 97 bytes.
    Case c{"all zero", Bytes(kSaveRamSize, 0), {0x01}};
    AddRun(c.expected, 0x01, 0x00, 256, 32);
    cases.push_back(c);
  }
  {  // Three equal bytes stay literal.
    Case c{"three sevens", Bytes(kSaveRamSize, 0), {0x01}};
    std::fill_n(c.ram.begin() + 10, 3, 7);
    AddRun(c.expected, 0x01, 0x00, 10);
    c.expected.insert(c.expected.end(), {7, 7, 7});
    AddRun(c.expected, 0x01, 0x00, 256, 31);
    AddRun(c.expected, 0x01, 0x00, 8192 - 13 - 31 * 256);
    cases.push_back(c);
  }
  {  // Four become a run.
    Case c{"four sevens", Bytes(kSaveRamSize, 0), {0x01}};
    std::fill_n(c.ram.begin() + 10, 4, 7);
    AddRun(c.expected, 0x01, 0x00, 10);
    AddRun(c.expected, 0x01, 0x07, 4);
    AddRun(c.expected, 0x01, 0x00, 256, 31);
    AddRun(c.expected, 0x01, 0x00, 8192 - 14 - 31 * 256);
    cases.push_back(c);
  }
  {  // 300 equal bytes: a run of 256 and one of 44.
    Case c{"run of 300", Bytes(kSaveRamSize, 0), {0x01}};
    std::fill_n(c.ram.begin(), 300, 5);
    AddRun(c.expected, 0x01, 0x05, 256);
    AddRun(c.expected, 0x01, 0x05, 44);
    AddRun(c.expected, 0x01, 0x00, 256, 30);
    AddRun(c.expected, 0x01, 0x00, 8192 - 300 - 30 * 256);
    cases.push_back(c);
  }
  {  // Every value $02-$FF once, then zeros with one $01 among them: $01
     // is the least frequent value, and alone it is still written as a run.
    Case c{"lone marker", Bytes(kSaveRamSize, 0), {0x01}};
    for (int i = 0; i < 254; i++) c.ram[i] = u8(i + 2);
    c.ram[1000] = 0x01;
    for (int i = 0; i < 254; i++) c.expected.push_back(u8(i + 2));
    AddRun(c.expected, 0x01, 0x00, 256, 2);
    AddRun(c.expected, 0x01, 0x00, 1000 - 254 - 512);
    AddRun(c.expected, 0x01, 0x01, 1);
    AddRun(c.expected, 0x01, 0x00, 256, 28);
    AddRun(c.expected, 0x01, 0x00, 8192 - 1001 - 28 * 256);
    cases.push_back(c);
  }
  {  // Equal counts: the lowest value is the marker; the longest encoding.
    Case c{"every value 32 times", Bytes(kSaveRamSize), {0x00}};
    for (u32 i = 0; i < kSaveRamSize; i++) c.ram[i] = u8(i);
    for (u32 i = 0; i < kSaveRamSize; i++) {
      if (c.ram[i] == 0) {
        AddRun(c.expected, 0x00, 0x00, 1);
      } else {
        c.expected.push_back(c.ram[i]);
      }
    }
    cases.push_back(c);
  }

  for (const Case& c : cases) {
    Bytes encoded = Encode(c.ram);
    EXPECT_EQ(encoded, c.expected) << c.what;
    Bytes decoded(kSaveRamSize, 0xEE);
    EXPECT_EQ(DecodeSaveRam(encoded.data(), encoded.size(), decoded.data()), kSaveRamSize) << c.what;
    EXPECT_EQ(decoded, c.ram) << c.what;
  }
  EXPECT_EQ(cases[0].expected.size(), 97u);
  EXPECT_EQ(cases.back().expected.size(), kMaxSaveFileSize);
}

TEST(SaveFormat, RandomContentsRoundTrip) {
  std::mt19937 rng(1234);
  for (int trial = 0; trial < 20; trial++) {
    // Runs of random lengths over a small alphabet, so runs of every length
    // and marker bytes inside the data both occur.
    Bytes ram(kSaveRamSize);
    int alphabet = 2 + trial * 13;
    for (u32 i = 0; i < kSaveRamSize;) {
      u8 value = u8(rng() % alphabet);
      u32 length = std::min<u32>(1 + rng() % 300, kSaveRamSize - i);
      std::fill_n(ram.begin() + i, length, value);
      i += length;
    }
    Bytes encoded = Encode(ram);
    Bytes decoded(kSaveRamSize);
    DecodeSaveRam(encoded.data(), encoded.size(), decoded.data());
    EXPECT_EQ(decoded, ram) << "trial " << trial;
  }
}

TEST(SaveFormat, DamagedDataDecodesWhatItCanAndStaysInBounds) {
  struct Case {
    const char* what;
    Bytes data;
    size_t produced;
    Bytes head;  // expected first bytes; everything after `produced` is 0
  };
  Bytes tooLong = {0x01};
  AddRun(tooLong, 0x01, 0x09, 256, 33);  // 8448 bytes of runs
  const Case cases[] = {
      {"empty", {}, 0, {}},
      {"marker only", {0x01}, 0, {}},
      {"literals then end", {0x01, 5, 6, 7}, 3, {5, 6, 7}},
      {"run cut after the marker", {0x01, 5, 0x01}, 1, {5}},
      {"run cut after the value", {0x01, 5, 0x01, 9}, 1, {5}},
      {"runs past the end are clamped", tooLong, kSaveRamSize, {9, 9, 9}},
  };
  for (const Case& c : cases) {
    // Exactly 8192 bytes, so any write past the end is caught by the
    // sanitizer build.
    Bytes out(kSaveRamSize, 0xEE);
    bool exact = true;
    EXPECT_EQ(DecodeSaveRam(c.data.data(), c.data.size(), out.data(), &exact), c.produced) << c.what;
    EXPECT_FALSE(exact) << c.what << " is not a clean encoding";
    for (size_t i = 0; i < c.head.size(); i++) EXPECT_EQ(out[i], c.head[i]) << c.what << " at " << i;
    for (size_t i = c.produced; i < kSaveRamSize; i++) {
      ASSERT_EQ(out[i], 0) << c.what << " at " << i;
    }
    if (c.produced == kSaveRamSize) {
      EXPECT_EQ(out[kSaveRamSize - 1], 9) << c.what;
    }
  }
}

// Only items that produce exactly 8192 bytes and end with the data are a
// clean save; one byte more (or one run that overshoots) is not.
TEST(SaveFormat, CleanEncodingsAreToldApart) {
  Bytes ram(kSaveRamSize);
  for (u32 i = 0; i < kSaveRamSize; i++) ram[i] = u8(i * 7 / 5);
  Bytes clean(kMaxSaveFileSize);
  clean.resize(EncodeSaveRam(ram.data(), clean.data()));
  Bytes trailing = clean;
  trailing.push_back(0x42);
  Bytes out(kSaveRamSize);
  bool exact = false;
  EXPECT_EQ(DecodeSaveRam(clean.data(), clean.size(), out.data(), &exact), kSaveRamSize);
  EXPECT_TRUE(exact);
  EXPECT_EQ(out, ram);
  EXPECT_EQ(DecodeSaveRam(trailing.data(), trailing.size(), out.data(), &exact), kSaveRamSize);
  EXPECT_FALSE(exact);
  EXPECT_EQ(out, ram);
}

TEST(SaveFormat, PathRule) {
  const struct {
    const char* image;
    const char* save;
  } cases[] = {
      {"game.nes", "game.srm"},
      {"/roms/game.nes", "/roms/game.srm"},
      {"/roms/a.b.nes", "/roms/a.b.srm"},
      {"/roms/x.n", "/roms/x.srm"},
      {"/roms/game", "/roms/game.srm"},          // no dot: appended
      {"/games/v1.2/zelda", "/games/v1.2/zelda.srm"},  // a folder's dot is no extension
      {"/games/v1.2/zelda.nes", "/games/v1.2/zelda.srm"},
      {"game.", "game.srm"},
  };
  for (const auto& c : cases) EXPECT_EQ(SaveFilePath(c.image), c.save) << c.image;
}

// A battery cartridge loaded from a file in its own fresh directory.
class SaveFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int serial = 0;
    dir_ = TempDir() + "/save" + std::to_string(serial++);
    std::filesystem::create_directories(dir_);
    image_ = dir_ + "/game.nes";
    save_ = dir_ + "/game.srm";
  }
  void TearDown() override {
    chmod(dir_.c_str(), 0755);
    ReleaseImage();
  }
  void Load(bool battery = true, bool trainer = false) {
    ASSERT_EQ(LoadCartFromFile(MakeCart({.battery = battery, .trainer = trainer}), image_), 0);
  }
  // A save file on disk whose contents are `ram`.
  void PutSave(const Bytes& ram) { WriteFile(save_, Encode(ram)); }

  std::string dir_, image_, save_;
};

Bytes Pattern(u8 seed) {
  Bytes ram(kSaveRamSize);
  for (u32 i = 0; i < kSaveRamSize; i++) ram[i] = u8((i / 7) * seed + (i % 5 == 0 ? 0 : seed));
  return ram;
}

TEST_F(SaveFileTest, StoreThenLoadRestoresSaveRam) {
  Load();
  EXPECT_EQ(LoadSaveRam(), -1);  // no save yet, but the file is armed
  EXPECT_EQ(SaveFileInUse, 1);
  Bytes ram = Pattern(3);
  std::memcpy(SaveRam, ram.data(), kSaveRamSize);
  WriteFile(SaveTempPath(save_), {1, 2, 3});  // a leftover from an interrupted store
  ASSERT_EQ(StoreSaveRam(), 0);
  EXPECT_EQ(ReadFileBytes(save_), Encode(ram));
  EXPECT_FALSE(std::filesystem::exists(SaveTempPath(save_)));

  Load();
  for (u8& b : SaveRam) ASSERT_EQ(b, 0);
  EXPECT_EQ(LoadSaveRam(), 0);
  EXPECT_EQ(Bytes(SaveRam, SaveRam + kSaveRamSize), ram);
}

TEST_F(SaveFileTest, LongestEncodingIsReadWhole) {
  // 8257 bytes: a reader that stops at 8192 would lose the tail.
  Bytes ram(kSaveRamSize);
  for (u32 i = 0; i < kSaveRamSize; i++) ram[i] = u8(i);
  PutSave(ram);
  ASSERT_EQ(ReadFileBytes(save_).size(), kMaxSaveFileSize);
  Load();
  EXPECT_EQ(LoadSaveRam(), 0);
  EXPECT_EQ(Bytes(SaveRam, SaveRam + kSaveRamSize), ram);
}

TEST_F(SaveFileTest, ShortAndEmptyFiles) {
  // A truncated file loads what it holds; the rest of SaveRam is 0, also
  // where the trainer was placed.
  Bytes full = Encode(Pattern(5));
  WriteFile(save_, Bytes(full.begin(), full.begin() + 100));
  Load(true, true);
  EXPECT_EQ(LoadSaveRam(), 0);
  Bytes expected(kSaveRamSize, 0);
  size_t produced = DecodeSaveRam(full.data(), 100, expected.data());
  ASSERT_GT(produced, 0u);
  ASSERT_LT(produced, 0x1000u);
  EXPECT_EQ(Bytes(SaveRam, SaveRam + kSaveRamSize), expected);

  // An empty file holds nothing: SaveRam stays as the loader left it.
  WriteFile(save_, {});
  Load(true, true);
  EXPECT_EQ(LoadSaveRam(), 0);
  EXPECT_EQ(SaveRam[0x1000], 0x7A);
  EXPECT_EQ(SaveRam[0], 0);
}

TEST_F(SaveFileTest, NoBatteryNeverTouchesAFile) {
  PutSave(Pattern(9));
  Bytes before = ReadFileBytes(save_);
  Load(false);
  EXPECT_EQ(LoadSaveRam(), 0);
  EXPECT_EQ(SaveFileInUse, 0);
  EXPECT_EQ(SaveRam[0], 0);
  SaveRam[0] = 0x55;
  EXPECT_EQ(StoreSaveRam(), 0);
  EXPECT_EQ(ReadFileBytes(save_), before);
}

TEST_F(SaveFileTest, FailedStoreKeepsThePreviousSave) {
  Load();
  PutSave(Pattern(7));
  EXPECT_EQ(LoadSaveRam(), 0);
  Bytes before = ReadFileBytes(save_);
  SaveRam[0] ^= 0xFF;

  const std::string temp = SaveTempPath(save_);
  ASSERT_EQ(std::filesystem::path(temp).parent_path(), dir_);

  // The temporary file cannot be created where a directory stands.
  std::filesystem::create_directory(temp);
  EXPECT_EQ(StoreSaveRam(), -1);
  EXPECT_EQ(ReadFileBytes(save_), before);
  std::filesystem::remove(temp);

  // Writes that fail (a full disk) are noticed before anything is renamed.
  if (std::filesystem::exists("/dev/full")) {
    std::filesystem::create_symlink("/dev/full", temp);
    EXPECT_EQ(StoreSaveRam(), -1);
    EXPECT_EQ(ReadFileBytes(save_), before);
    EXPECT_FALSE(std::filesystem::is_symlink(temp));
  }

  // A read-only directory (permissions do not stop root).
  if (geteuid() != 0) {
    ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
    EXPECT_EQ(StoreSaveRam(), -1);
    chmod(dir_.c_str(), 0755);
    EXPECT_EQ(ReadFileBytes(save_), before);
  }

  // The store works again once the obstacles are gone.
  EXPECT_EQ(StoreSaveRam(), 0);
  EXPECT_EQ(ReadFileBytes(save_), Encode(Bytes(SaveRam, SaveRam + kSaveRamSize)));
}

TEST_F(SaveFileTest, UnreadableSaveIsNeverReplaced) {
  // A save file that exists but cannot be opened (here a link to itself;
  // an unreadable file for users other than root) stays as it is.
  std::filesystem::create_symlink("game.srm", save_);
  Load();
  EXPECT_EQ(LoadSaveRam(), -1);
  EXPECT_EQ(SaveFileInUse, 0);
  EXPECT_EQ(StoreSaveRam(), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(save_));
  EXPECT_EQ(std::filesystem::read_symlink(save_), "game.srm");
}

TEST_F(SaveFileTest, StoreIntoVanishedDirectoryFails) {
  Load();
  LoadSaveRam();
  std::filesystem::remove_all(dir_);
  EXPECT_EQ(StoreSaveRam(), -1);
  EXPECT_FALSE(std::filesystem::exists(dir_));
}

TEST(SaveFileMemory, CartridgeWithoutPathHasNoSaveFile) {
  ASSERT_EQ(LoadCart(MakeCart({.battery = true})), 0);
  EXPECT_EQ(LoadSaveRam(), -1);
  EXPECT_EQ(SaveFileInUse, 0);
  EXPECT_EQ(StoreSaveRam(), 0);
  ReleaseImage();
}

}  // namespace
