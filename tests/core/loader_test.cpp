// The cartridge loader: header decoding, trainer, windows, hostile images.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/host.h"
#include "core/machine.h"
#include "core/savefile.h"
#include "cpu/cpu.h"
#include "mappers/mapper.h"
#include "tests/support/cart.h"

namespace {

TEST(Loader, MapperZeroWindowsAndVector) {
  CartImage img = MakeCart({.mapper = 0, .prg_count = 1, .chr_count = 1});
  img.SetVectors(0x8000, 0xC123, 0x8000);
  ASSERT_EQ(LoadCart(img), 0);
  EXPECT_EQ(PrgWindow[0], PrgWindow[2]);  // one 16 KB unit seen twice
  EXPECT_EQ(PrgBankOf(PrgWindow[1]), 1);
  EXPECT_EQ(PC, 0xC123);
  for (int i = 0; i < 8; i++) EXPECT_EQ(ChrBankOf(PpuBank[i]), i);
  EXPECT_EQ(HasChrRam, 0);
}

TEST(Loader, MapperNumberNibbleRule) {
  struct Case {
    u8 flags6, flags7, byte9, byte12;
    int expected;
  } cases[] = {
      {0x40, 0x10, 0, 0, 0x14},     // both nibbles
      {0x40, 0x10, 0, 1, 0x04},     // bytes 12-15 dirty: low nibble only
      {0x40, 0x10, 0x55, 0, 0x14},  // bytes 8-11 are ignored
  };
  for (const Case& c : cases) {
    CartImage img = MakeCart({});
    img.bytes[6] = c.flags6;
    img.bytes[7] = c.flags7;
    img.bytes[9] = c.byte9;
    img.bytes[12] = c.byte12;
    LoadCart(img);  // the number may be unsupported; decoding happens anyway
    EXPECT_EQ(MapperNumber, c.expected) << int(c.flags6) << " " << int(c.byte12);
  }
}

// The newer header format (byte 7 bits 2-3 = binary 10) takes the board
// number's high nibble from byte 7 whatever bytes 12-15 hold, and a third
// nibble from byte 8 bits 0-3 (bits 4-7 there are a variant number).
TEST(Loader, NewerHeaderBoardNumber) {
  struct Case {
    u8 flags6, flags7, byte8, byte12;
    int expected;
  } cases[] = {
      {0xE0, 0x18, 0x00, 0x01, 30},     // newer: bytes 12-15 set, high nibble kept
      {0xE0, 0x10, 0x00, 0x01, 14},     // older, same bytes: high nibble dropped
      {0xE0, 0x1C, 0x00, 0x01, 14},     // bits 2-3 = 11 is not the newer format
      {0xE0, 0x14, 0x00, 0x01, 14},     // nor is 01
      {0x40, 0x18, 0x01, 0x00, 0x114},  // the third nibble
      {0x40, 0x18, 0xA1, 0x00, 0x114},  // byte 8 bits 4-7 are not part of it
      {0x40, 0x10, 0x01, 0x00, 0x14},   // older headers ignore byte 8
  };
  for (const Case& c : cases) {
    CartImage img = MakeCart({});
    img.bytes[6] = c.flags6;
    img.bytes[7] = c.flags7;
    img.bytes[8] = c.byte8;
    for (int i = 12; i < 16; i++) img.bytes[size_t(i)] = c.byte12;
    LoadCart(img);
    EXPECT_EQ(MapperNumber, c.expected)
        << std::hex << int(c.flags6) << " " << int(c.flags7) << " " << int(c.byte8);
  }
  // Board 30 with bytes 12-15 set loads as board 30, not as board 14.
  CartImage img = MakeCart({.mapper = 30, .prg_count = 4, .chr_count = 0});
  img.bytes[7] |= 0x08;
  img.bytes[12] = 0x02;  // e.g. the timing byte
  img.bytes[15] = 0x01;
  ASSERT_EQ(LoadCart(img), 0);
  EXPECT_EQ(MapperNumber, 30);
}

std::string LastErrorBox;
void KeepErrorBox(const char* text) { LastErrorBox = text; }

TEST(Loader, NewerHeaderNumberAboveTheTableIsUnsupported) {
  // 260 would be board 4 if the number were cut to a byte.
  HostOps ops{};
  ops.ErrorBox = KeepErrorBox;
  SetHost(&ops);
  CartImage img = MakeCart({.mapper = 4});
  img.bytes[7] |= 0x08;
  img.bytes[8] = 0x01;
  EXPECT_EQ(LoadCart(img), -1);
  SetHost(nullptr);
  EXPECT_EQ(LastLoadError, LoadError::UnsupportedBoard);
  EXPECT_EQ(MapperNumber, 260);
  EXPECT_EQ(LastErrorBox, "Mapper #260 is unsupported.\n");
}

TEST(Loader, NewerHeaderSizesTakeHighBitsFromByte9) {
  // 256 + 0 units of 16 KB program (4 MB) and 256 + 1 of 8 KB pattern.
  CartImage img = MakeCart({.prg_count = 256, .chr_count = 257});
  img.bytes[4] = 0x00;
  img.bytes[5] = 0x01;
  img.bytes[7] = 0x08;
  img.bytes[9] = 0x11;
  img.Chr(0) = 0xC5;  // the pattern data starts right after 4 MB of program
  img.bytes.back() = 0x5C;
  ASSERT_EQ(LoadCart(img), 0);
  EXPECT_EQ(CartHeader.prg_count, 256);
  EXPECT_EQ(CartHeader.chr_count, 257);
  EXPECT_EQ(PrgRomSize(), 256u * kPrgUnit);
  EXPECT_EQ(ChrRomSize(), 257u * kChrUnit);
  EXPECT_EQ(ChrRom[0], 0xC5);
  EXPECT_EQ(ChrRom[ChrRomSize() - 1], 0x5C);
  // Older headers ignore byte 9: the same bytes read as 0 program units.
  img.bytes[7] = 0x00;
  EXPECT_EQ(LoadCart(img), -1);
  EXPECT_EQ(LastLoadError, LoadError::NoProgram);
}

TEST(Loader, NewerHeaderExponentSizesAreRefused) {
  for (u8 byte9 : {0x0F, 0xF0, 0xFF}) {
    CartImage img = MakeCart({});
    img.bytes[7] = 0x08;
    img.bytes[9] = byte9;
    EXPECT_EQ(LoadCart(img), -1) << int(byte9);
    EXPECT_EQ(LastLoadError, LoadError::ExponentSize) << int(byte9);
    EXPECT_EQ(PrgRom, nullptr);
    EXPECT_STREQ(LoadErrorText(LastLoadError), "ROM size in the exponent form is not supported");
  }
}

TEST(Loader, TrainerGoesToSaveRamAndShiftsProgram) {
  CartImage img = MakeCart({.prg_count = 2, .trainer = true});
  ASSERT_EQ(LoadCart(img), 0);
  EXPECT_EQ(SaveRam[0x1000], 0x7A);
  EXPECT_EQ(SaveRam[0x11FF], 0x7A);
  EXPECT_EQ(SaveRam[0x1200], 0);
  EXPECT_EQ(PrgRom[0], 0);        // bank 0 tag
  EXPECT_EQ(PrgRom[0x2000], 1);   // bank 1 tag
}

TEST(Loader, PatternRamAndMirroring) {
  CartImage img = MakeCart({.chr_count = 0, .vertical = true});
  ASSERT_EQ(LoadCart(img), 0);
  EXPECT_EQ(ChrRom, nullptr);
  EXPECT_EQ(HasChrRam, 1);
  for (int i = 0; i < 8; i++) EXPECT_EQ(PpuPageOf(PpuBank[i]), i);
  EXPECT_EQ(PpuPageOf(PpuBank[8]), 8);
  EXPECT_EQ(PpuPageOf(PpuBank[9]), 9);
  EXPECT_EQ(PpuPageOf(PpuBank[10]), 8);
  EXPECT_EQ(PpuPageOf(PpuBank[11]), 9);
}

TEST(Loader, MirrorTableAndBadMode) {
  const int expect[6][4] = {{8, 8, 9, 9}, {8, 9, 8, 9}, {9, 9, 9, 9},
                            {8, 8, 8, 8}, {8, 9, 10, 11}, {8, 8, 8, 9}};
  for (int mode = 0; mode < 6; mode++) {
    SetMirroring(mode);
    for (int i = 0; i < 4; i++) EXPECT_EQ(PpuPageOf(PpuBank[8 + i]), expect[mode][i]);
  }
  SetMirroring(7);  // ignored
  for (int i = 0; i < 4; i++) EXPECT_EQ(PpuPageOf(PpuBank[8 + i]), expect[5][i]);
}

TEST(Loader, FourScreenHeaderGetsFourPages) {
  CartImage img = MakeCart({.four_screen = true});
  ASSERT_EQ(LoadCart(img), 0);
  for (int i = 0; i < 4; i++) EXPECT_EQ(PpuPageOf(PpuBank[8 + i]), 8 + i);
}

TEST(Loader, HostileImagesAreRefused) {
  CartImage good = MakeCart({.prg_count = 2, .chr_count = 1});
  struct Case {
    const char* name;
    std::vector<u8> bytes;
    LoadError error;
  } cases[] = {
      {"empty", {}, LoadError::NotCartridge},
      {"header only", std::vector<u8>(good.bytes.begin(), good.bytes.begin() + 16),
       LoadError::Truncated},
      {"15 bytes", std::vector<u8>(good.bytes.begin(), good.bytes.begin() + 15),
       LoadError::NotCartridge},
      {"bad magic", {'N', 'E', 'Z', 0x1A, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       LoadError::NotCartridge},
      {"prg_count 0", {'N', 'E', 'S', 0x1A, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       LoadError::NoProgram},
      {"truncated prg", std::vector<u8>(good.bytes.begin(), good.bytes.begin() + 16 + 0x5000),
       LoadError::Truncated},
      {"truncated chr", std::vector<u8>(good.bytes.begin(), good.bytes.end() - 1),
       LoadError::Truncated},
      {"counts of 255", {'N', 'E', 'S', 0x1A, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       LoadError::Truncated},
      // A newer-format header declaring 60 MB of program and 30 MB of pattern
      // ROM in a 16-byte file: refused before anything is allocated.
      {"newer header, 90 MB declared", {'N', 'E', 'S', 0x1A, 255, 255, 0, 0x08, 0, 0xEE, 0, 0, 0, 0, 0, 0},
       LoadError::Truncated},
  };
  const std::string path = TempDir() + "/hostile.nes";
  for (const Case& c : cases) {
    ASSERT_EQ(LoadCart(good), 0);
    EXPECT_EQ(LoadCartridgeFromMemory(c.bytes.data(), c.bytes.size()), -1) << c.name;
    EXPECT_EQ(LastLoadError, c.error) << c.name;
    EXPECT_EQ(PrgRom, nullptr) << c.name;
    EXPECT_EQ(ChrRom, nullptr) << c.name;
    // The same bytes as a file.
    ASSERT_EQ(LoadCart(good), 0);
    WriteFile(path, c.bytes);
    EXPECT_EQ(LoadCartridge(path.c_str()), -1) << c.name << " (file)";
    EXPECT_EQ(LastLoadError, c.error) << c.name << " (file)";
    EXPECT_EQ(PrgRom, nullptr) << c.name << " (file)";
  }
}

TEST(Loader, MissingFileAndUnsupportedBoard) {
  EXPECT_EQ(LoadCartridge("/nonexistent/dir/game.nes"), -1);
  EXPECT_EQ(LastLoadError, LoadError::FileNotFound);

  CartImage img = MakeCart({.mapper = 255 - 1});  // not a board number we have
  img.bytes[6] = 0xE0;
  img.bytes[7] = 0xF0;  // mapper 254
  EXPECT_EQ(LoadCart(img), -1);
  EXPECT_EQ(LastLoadError, LoadError::UnsupportedBoard);
  EXPECT_STREQ(LoadErrorText(LastLoadError), "unsupported mapper");
}

// Files that are not cartridges for reasons of the system, each with its
// own error and reason; none of them waits (a pipe nobody writes to).
TEST(Loader, FilesThatCannotBeReadSayWhy) {
  const std::string dir = TempDir() + "/loader-files";
  std::filesystem::create_directories(dir);
  const std::string fifo = dir + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string mem = dir + "/mem.nes";
  std::filesystem::create_symlink("/proc/self/mem", mem);  // opens, but reading fails
  const struct {
    std::string path;
    LoadError error;
    std::string text;
  } cases[] = {
      {dir + "/missing.nes", LoadError::FileNotFound, "file not found"},
      {dir + "/" + std::string(300, 'x'), LoadError::CannotOpen,
       std::string("cannot open the file: ") + std::strerror(ENAMETOOLONG)},
      {dir, LoadError::NotRegularFile, "not a regular file (a folder)"},
      {fifo, LoadError::NotRegularFile, "not a regular file (a pipe)"},
      {"/dev/null", LoadError::NotRegularFile, "not a regular file (a device)"},
      {mem, LoadError::ReadFailed, std::string("read error: ") + std::strerror(EIO)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(LoadCartridge(c.path.c_str()), -1);
    EXPECT_EQ(LastLoadError, c.error);
    EXPECT_EQ(LastLoadErrorText(), c.text);
  }
}

TEST(Loader, DefaultReadExpGivesHighAddressByte) {
  ASSERT_EQ(LoadCart(MakeCart({})), 0);
  EXPECT_EQ(MapperHooks.ReadExp(0x5000), 0x50);
  EXPECT_EQ(MapperHooks.ReadExp(0x4000), 0x40);
}

}  // namespace
