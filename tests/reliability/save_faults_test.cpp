// The battery save under faults: a store killed at any moment, a reload that
// fails after the save was armed, and save files larger or more damaged than
// any store writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/machine.h"
#include "core/savefile.h"
#include "mappers/mapper.h"
#include "tests/support/cart.h"

namespace {

using Bytes = std::vector<u8>;

Bytes Noise(u32 seed) {
  std::mt19937 rng(seed);
  Bytes ram(kSaveRamSize);
  for (u8& b : ram) b = u8(rng());
  return ram;
}

Bytes Encode(const Bytes& ram) {
  Bytes out(kMaxSaveFileSize);
  out.resize(EncodeSaveRam(ram.data(), out.data()));
  return out;
}

Bytes SaveRamNow() { return Bytes(SaveRam, SaveRam + kSaveRamSize); }

std::string FreshDir(const std::string& name) {
  std::string dir = TempDir() + "/" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// A child process stores two contents in turn, as fast as it can, until it
// is killed with SIGKILL at a random moment. Whenever it dies, the save file
// must decode completely to the contents before the first store or to one
// of the two: never a mix (torn), never missing or cut off (lost). The
// parent's store that follows restores the old contents and must clear the
// dead child's temporary file (a leftover otherwise).
//
// CORVANE_KILL_ROUNDS sets the rounds (scripts/killtest.sh runs 1000); the
// summary line "kills=N torn=M lost=K leftovers=L" goes to standard output.
TEST(SaveUnderKill, KilledStoreLeavesTheOldOrTheNewSave) {
  int rounds = 120;
  if (const char* env = std::getenv("CORVANE_KILL_ROUNDS")) rounds = std::max(1, std::atoi(env));
  const std::string dir = FreshDir("kill");
  const std::string image = dir + "/game.nes", save = dir + "/game.srm";
  ASSERT_EQ(LoadCartFromFile(MakeCart({.battery = true}), image), 0);
  LoadSaveRam();
  ASSERT_EQ(SaveFileInUse, 1);

  const Bytes old = Noise(1), first = Noise(2), second = Noise(3);
  std::memcpy(SaveRam, old.data(), kSaveRamSize);
  ASSERT_EQ(StoreSaveRam(), 0);

  const u32 seed = std::random_device()();
  std::mt19937 rng(seed);
  int kills = 0, torn = 0, lost = 0, leftovers = 0, sawNew = 0;
  for (int round = 0; round < rounds; round++) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      alarm(10);  // never outlive the test
      for (u32 n = 0;; n++) {
        std::memcpy(SaveRam, (n & 1 ? second : first).data(), kSaveRamSize);
        if (StoreSaveRam() != 0) _exit(3);
      }
    }
    // From at once to 12 ms: before the first store, in the middle of one,
    // and after many.
    usleep(useconds_t(rng() % 12000));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "round " << round << ": the child's store failed (status " << status << ")";
    kills++;

    Bytes file = std::filesystem::exists(save) ? ReadFileBytes(save) : Bytes();
    Bytes ram(kSaveRamSize, 0xEE);
    bool exact = false;
    DecodeSaveRam(file.data(), file.size(), ram.data(), &exact);
    if (file.empty() || !exact) {
      lost++;
      ADD_FAILURE() << "round " << round << ": a save file of " << file.size() << " bytes is missing or cut off";
    } else if (ram == first || ram == second) {
      sawNew++;
    } else if (ram != old) {
      torn++;
      ADD_FAILURE() << "round " << round << ": the save file holds neither the old nor a new save";
    }

    std::memcpy(SaveRam, old.data(), kSaveRamSize);
    ASSERT_EQ(StoreSaveRam(), 0);
    if (std::filesystem::exists(save + ".tmp." + std::to_string(child))) leftovers++;
  }
  std::printf("kills=%d torn=%d lost=%d leftovers=%d (seed %u)\n", kills, torn, lost, leftovers, seed);
  EXPECT_EQ(leftovers, 0);
  for (auto& entry : std::filesystem::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos) << entry.path();
  }
  // The rounds really did kill the child after finished stores.
  EXPECT_GT(sawNew, 0);
  ReleaseImage();
}

// Reset loads the cartridge afresh after the save was written; when that load
// fails (the file was damaged or replaced meanwhile), the store that follows
// at exit must not write the cleared SaveRam over the player's save.
TEST(SaveUnderReload, FailedReloadNeverOverwritesTheSave) {
  int unsupported = -1;
  for (int n = 255; n >= 0 && unsupported < 0; n--) {
    if (!FindMapperInit(n)) unsupported = n;
  }
  const CartImage good = MakeCart({.battery = true});
  struct Case {
    const char* what;
    std::function<void(const std::string& image)> damage;
  };
  const Case cases[] = {
      {"truncated image", [&](const std::string& p) { WriteFile(p, Bytes(good.bytes.begin(), good.bytes.begin() + 600)); }},
      {"not a cartridge", [](const std::string& p) { WriteFile(p, Bytes(40000, 0x4E)); }},
      {"image removed", [](const std::string& p) { std::filesystem::remove(p); }},
      {"unsupported board", [&](const std::string& p) {
         ASSERT_GE(unsupported, 0) << "every board number is supported";
         WriteFile(p, MakeCart({.mapper = unsupported, .battery = true}).bytes);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = FreshDir("reload");
    const std::string image = dir + "/game.nes", save = dir + "/game.srm";
    WriteFile(save, Encode(Noise(7)));
    ASSERT_EQ(LoadCartFromFile(good, image), 0);
    ASSERT_EQ(LoadSaveRam(), 0);
    SaveRam[100] ^= 0x5A;  // the game changed its save
    ASSERT_EQ(StoreSaveRam(), 0);
    const Bytes stored = ReadFileBytes(save);
    ASSERT_EQ(stored, Encode(SaveRamNow()));

    c.damage(image);
    EXPECT_EQ(LoadCartridge(image.c_str()), -1);
    EXPECT_EQ(StoreSaveRam(), 0);
    EXPECT_EQ(ReadFileBytes(save), stored);
    ReleaseImage();
  }
}

// Save files no store writes, read through LoadSaveRam into SaveRam itself:
// longer than any encoding, with runs that pass the end of SaveRam, and cut
// off in the middle of a run. SaveRam gets what decodes, the rest is zero.
TEST(SaveUnderDamage, OversizedAndDamagedFilesLoadWhatDecodes) {
  struct Case {
    const char* what;
    Bytes file;
    Bytes expected;
  };
  std::vector<Case> cases;
  {
    // 100 000 literal bytes (marker 0 never appears): the first 8192 count.
    Case c{"far longer than any encoding", {0x00}, Bytes(kSaveRamSize)};
    for (u32 i = 0; i < 100000; i++) c.file.push_back(u8(1 + i % 255));
    for (u32 i = 0; i < kSaveRamSize; i++) c.expected[i] = u8(1 + i % 255);
    cases.push_back(c);
  }
  {
    // Forty runs of 256 (10 240 bytes), then more data.
    Case c{"runs pass the end", {0x01}, Bytes(kSaveRamSize, 0x33)};
    for (int i = 0; i < 40; i++) c.file.insert(c.file.end(), {0x01, 0x33, 0xFF});
    c.file.insert(c.file.end(), 500, 0x44);
    cases.push_back(c);
  }
  {
    // Literals, one run, then a marker as the very last byte.
    Case c{"marker as the last byte", {0x07, 1, 2, 3, 0x07, 9, 3, 0x07}, Bytes(kSaveRamSize, 0)};
    c.expected[0] = 1, c.expected[1] = 2, c.expected[2] = 3;
    for (int i = 3; i < 7; i++) c.expected[i] = 9;
    cases.push_back(c);
  }
  const std::string dir = FreshDir("damaged");
  const std::string image = dir + "/game.nes", save = dir + "/game.srm";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(save, c.file);
    ASSERT_EQ(LoadCartFromFile(MakeCart({.battery = true}), image), 0);
    std::memset(SaveRam, 0xEE, kSaveRamSize);
    EXPECT_EQ(LoadSaveRam(), 0);
    EXPECT_EQ(SaveRamNow(), c.expected);
    ReleaseImage();
  }
}

}  // namespace
