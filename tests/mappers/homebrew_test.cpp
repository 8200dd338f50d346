// Boards 28 and 30: board 28's register select, program modes and game-size
// masks, one-screen selection through the bank registers; board 30's banks,
// the arrangement from the header, its 32 KB of pattern RAM, and on battery
// cartridges the flash command sequences and the flash save.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "core/flashsave.h"
#include "core/savefile.h"
#include "cpu/bus.h"
#include "mappers/board_ram.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"
#include "tests/support/board_kit.h"

namespace {

const bool kRegistered =
    AllowBoardMemory(28, Mapper28PatternRam().data(), Mapper28PatternRam().size()) &&
    AllowBoardMemory(30, Mapper30PatternRam().data(), Mapper30PatternRam().size()) &&
    AllowBoardMemory(30, Mapper30Flash().data(), Mapper30Flash().size());

std::vector<BoardStep> Join(std::initializer_list<std::vector<BoardStep>> parts) {
  std::vector<BoardStep> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Which 8 KB unit of a board's 32 KB pattern RAM the pattern tables show
// (all eight 1 KB windows in order), or -1.
int PatternUnit(std::span<u8> ram) {
  const u8* base = PpuBank[0];
  if (base < ram.data() || base >= ram.data() + ram.size() || (base - ram.data()) % 0x2000 != 0)
    return -1;
  for (int i = 1; i < 8; i++) {
    if (PpuBank[i] != base + i * 0x400) return -1;
  }
  return int((base - ram.data()) / 0x2000);
}

// ---- 28 ----------------------------------------------------------------------------
// Selects register `reg` ($00, $01, $80, $81) and writes v into it.
std::vector<BoardStep> Reg28(u8 reg, u8 v) { return {Write(0x5000, reg), Write(0x8000, v)}; }
// Mode, outer and inner bank in one go.
std::vector<BoardStep> Set28(u8 mode, u8 outer, u8 inner) {
  return Join({Reg28(0x80, mode), Reg28(0x81, outer), Reg28(0x01, inner)});
}

// A 512 KB image (32 banks of 16 KB) so that no bank wraps; PrgWindow entries
// are 8 KB banks, 16 KB bank b showing as 2b, 2b + 1.
constexpr CartSpec k28 = {.mapper = 28, .prg_count = 32, .chr_count = 0};

TEST(Board28, ProgramModesAndGameSizes) {
  const BoardCase cases[] = {
      {"power-on: the last 32 KB, header arrangement",
       {.mapper = 28, .prg_count = 32, .chr_count = 0, .vertical = true},
       {},
       {.prg = {60, 61, 62, 63}, .mirror = kMirrorVertical}},
      {"power-on, 256 KB image: its last 32 KB",
       {.mapper = 28, .prg_count = 16, .chr_count = 0},
       {},
       {.prg = {28, 29, 30, 31}}},
      {"32 KB mode, 32 KB game: the outer bank alone",
       k28,
       Set28(0x00, 3, 5),
       {.prg = {12, 13, 14, 15}}},
      {"mode 1 is the 32 KB mode too", k28, Set28(0x04, 3, 5), {.prg = {12, 13, 14, 15}}},
      {"32 KB mode, 64 KB game: inner bit 0 over the outer bank",
       k28,
       Set28(0x10, 3, 0),
       {.prg = {8, 9, 10, 11}}},
      {"32 KB mode, 64 KB game: inner bits above the size are masked",
       k28,
       Set28(0x10, 3, 3),
       {.prg = {12, 13, 14, 15}}},
      {"32 KB mode, 128 KB game", k28, Set28(0x20, 5, 2), {.prg = {24, 25, 26, 27}}},
      {"32 KB mode, 256 KB game", k28, Set28(0x30, 9, 6), {.prg = {56, 57, 58, 59}}},
      {"mode 3, 32 KB game: inner bit 0 at $8000, $C000 on the outer bank's upper half",
       k28,
       Set28(0x0C, 4, 3),
       {.prg = {18, 19, 18, 19}}},
      {"mode 3, 64 KB game", k28, Set28(0x1C, 4, 6), {.prg = {20, 21, 18, 19}}},
      {"mode 3, 256 KB game: $8000 from all four inner bits",
       k28,
       Set28(0x3C, 1, 9),
       {.prg = {18, 19, 6, 7}}},
      {"mode 2, 128 KB game: $8000 fixed on the outer bank's lower half",
       k28,
       Set28(0x28, 2, 14),
       {.prg = {8, 9, 12, 13}}},
      {"mode 2, 256 KB game", k28, Set28(0x38, 3, 15), {.prg = {12, 13, 30, 31}}},
      {"the inner bank switches without touching the outer bank",
       k28,
       Join({Set28(0x3C, 8, 1), Reg28(0x01, 2)}),
       {.prg = {36, 37, 34, 35}}},
      {"outer banks past the image wrap into it",
       {.mapper = 28, .prg_count = 8, .chr_count = 0},
       Set28(0x00, 0x13, 0),
       {.prg = {12, 13, 14, 15}}},
  };
  RunBoardCases(cases);
}

TEST(Board28, RegisterSelectAndArrangement) {
  const BoardCase cases[] = {
      {"select takes bits 7 and 0 only, anywhere in $5000-$5FFF",
       k28,
       {Write(0x5ABC, 0xFF), Write(0xC000, 2), Write(0x5FFF, 0x7E), Write(0x8000, 0)},
       {.prg = {8, 9, 10, 11}}},
      {"$4020-$4FFF does not select",
       k28,
       {Write(0x5000, 0x81), Write(0x4800, 0x00), Write(0x8000, 1)},
       {.prg = {4, 5, 6, 7}}},
      {"mode 0: one screen, lower page", k28, Reg28(0x80, 0x00), {.mirror = kMirrorSingleLow}},
      {"mode 1: one screen, upper page", k28, Reg28(0x80, 0x01), {.mirror = kMirrorSingleHigh}},
      {"mode 2: vertical", k28, Reg28(0x80, 0x02), {.mirror = kMirrorVertical}},
      {"mode 3: horizontal", k28, Reg28(0x80, 0x03), {.mirror = kMirrorHorizontal}},
      {"one screen: bit 4 of a pattern write picks the upper page",
       k28,
       Join({Reg28(0x80, 0x00), Reg28(0x00, 0x10)}),
       {.mirror = kMirrorSingleHigh}},
      {"one screen: an inner-bank write without bit 4 picks the lower page",
       k28,
       Join({Reg28(0x80, 0x01), Reg28(0x01, 0x05)}),
       {.mirror = kMirrorSingleLow}},
      {"bit 4 also lands in the mode: a later outer write keeps the page",
       k28,
       Join({Reg28(0x80, 0x00), Reg28(0x01, 0x10), Reg28(0x81, 0x02)}),
       {.mirror = kMirrorSingleHigh}},
      {"vertical: bit 4 of bank writes changes nothing",
       k28,
       Join({Reg28(0x80, 0x02), Reg28(0x00, 0x10), Reg28(0x01, 0x10)}),
       {.mirror = kMirrorVertical}},
      {"horizontal stays horizontal",
       k28,
       Join({Reg28(0x80, 0x03), Reg28(0x00, 0x00)}),
       {.mirror = kMirrorHorizontal}},
  };
  RunBoardCases(cases);
}

TEST(Board28, PatternRamUnits) {
  for (int chr : {0, 2}) {  // the pattern RAM is used also when the image has pattern ROM
    ASSERT_EQ(LoadCart(MakeCart({.mapper = 28, .prg_count = 8, .chr_count = chr})), 0);
    EXPECT_EQ(PatternUnit(Mapper28PatternRam()), 0);
    for (u8 v : {0x02, 0x13, 0xFD, 0x00}) {
      BusWrite(0x5000, 0x00);
      BusWrite(0x8000, v);
      EXPECT_EQ(PatternUnit(Mapper28PatternRam()), v & 3) << int(v);
      EXPECT_EQ(PatternCacheFault(), "");
    }
    // $2007 writes land in the unit shown.
    BusWrite(0x5000, 0x00);
    BusWrite(0x8000, 0x01);
    BusWrite(0x2006, 0x01);
    BusWrite(0x2006, 0x23);
    BusWrite(0x2007, 0xA5);
    EXPECT_EQ(Mapper28PatternRam()[0x2000 + 0x123], 0xA5);
  }
}

// ---- 30 ----------------------------------------------------------------------------
constexpr CartSpec k30 = {.mapper = 30, .prg_count = 32, .chr_count = 0};

TEST(Board30, BanksAndArrangementFromTheHeader) {
  const BoardCase cases[] = {
      {"power-on: first 16 KB low, last high; horizontal",
       k30,
       {},
       {.prg = {0, 1, 62, 63}, .mirror = kMirrorHorizontal}},
      {"bits 0-4 pick the 16 KB bank at $8000",
       k30,
       {Write(0x8000, 0x1F)},
       {.prg = {62, 63, 62, 63}}},
      {"bits 5-7 leave the program alone; any address is the latch",
       k30,
       {Write(0xA123, 0xE5)},
       {.prg = {10, 11, 62, 63}}},
      {"256 KB: bank 31 wraps to 15",
       {.mapper = 30, .prg_count = 16, .chr_count = 0},
       {Write(0x8000, 0x1F)},
       {.prg = {30, 31, 30, 31}}},
      {"byte 6 bit 0: vertical, bit 7 ignored",
       {.mapper = 30, .prg_count = 32, .chr_count = 0, .vertical = true},
       {Write(0x8000, 0x80)},
       {.mirror = kMirrorVertical}},
      {"byte 6 bit 3: one screen, lower page at power-on",
       {.mapper = 30, .prg_count = 32, .chr_count = 0, .four_screen = true},
       {},
       {.mirror = kMirrorSingleLow}},
      {"one screen: bit 7 picks the upper page",
       {.mapper = 30, .prg_count = 32, .chr_count = 0, .four_screen = true},
       {Write(0x8000, 0x81)},
       {.prg = {2, 3, 62, 63}, .mirror = kMirrorSingleHigh}},
      {"one screen: and back",
       {.mapper = 30, .prg_count = 32, .chr_count = 0, .four_screen = true},
       {Write(0x8000, 0x80), Write(0xFFFF, 0x00)},
       {.mirror = kMirrorSingleLow}},
  };
  RunBoardCases(cases);
}

TEST(Board30, PatternUnitsAndFourScreensInPatternRam) {
  ASSERT_EQ(
      LoadCart(MakeCart(
          {.mapper = 30, .prg_count = 8, .chr_count = 0, .vertical = true, .four_screen = true})),
      0);
  const std::span<u8> ram = Mapper30PatternRam();
  EXPECT_EQ(PatternUnit(ram), 0);
  EXPECT_EQ(MirrorMode, kMirrorFourScreen);
  for (u8 v : {0x20, 0x40, 0xE0, 0x00}) {
    BusWrite(0x8000, v);
    EXPECT_EQ(PatternUnit(ram), (v >> 5) & 3) << int(v);
    EXPECT_EQ(PatternCacheFault(), "");
    // The four name tables stay in the RAM's last 8 KB whatever the latch.
    for (int i = 0; i < 4; i++) EXPECT_EQ(PpuBank[8 + i], ram.data() + 0x6000 + i * 0x400) << i;
  }
  // A name-table write through $2007 reaches the pattern RAM.
  BusWrite(0x2006, 0x2C);
  BusWrite(0x2006, 0x05);
  BusWrite(0x2007, 0x5A);
  EXPECT_EQ(ram[0x6C05], 0x5A);
}

// ---- 30: flash ---------------------------------------------------------------------------
constexpr CartSpec k30Flash = {.mapper = 30, .prg_count = 32, .chr_count = 0, .battery = true};

// The 16 KB bank shown at $8000 and at $C000, read from the flash copy.
int FlashBank(int slot) {
  const std::span<u8> flash = Mapper30Flash();
  const u8* w = PrgWindow[slot];
  if (w < flash.data() || w >= flash.data() + flash.size()) return -1;
  return int((w - flash.data()) / 0x2000);
}

// The chip's unlock cycles and a command, as a game sends them: $5555 is
// bank 1 + $1555, $2AAA bank 0 + $2AAA.
void FlashCommand(u8 command) {
  BusWrite(0xC000, 1);
  BusWrite(0x9555, 0xAA);
  BusWrite(0xC000, 0);
  BusWrite(0xAAAA, 0x55);
  BusWrite(0xC000, 1);
  BusWrite(0x9555, command);
}

// Programs one byte at flash address `at`.
void FlashProgram(u32 at, u8 v) {
  FlashCommand(0xA0);
  BusWrite(0xC000, u8(at >> 14));
  BusWrite(u16(0x8000 | (at & 0x3FFF)), v);
}

void FlashEraseSector(u32 at) {
  FlashCommand(0x80);
  BusWrite(0xC000, 1);
  BusWrite(0x9555, 0xAA);
  BusWrite(0xC000, 0);
  BusWrite(0xAAAA, 0x55);
  BusWrite(0xC000, u8(at >> 14));
  BusWrite(u16(0x8000 | (at & 0x3FFF)), 0x30);
}

// Flash byte at `at` as the processor reads it through $8000.
u8 FlashRead(u32 at) {
  BusWrite(0xC000, u8(at >> 14));
  return BusRead(u16(0x8000 | (at & 0x3FFF)));
}

TEST(Board30Flash, WindowsShowTheFlashAndOnlyC000IsTheLatch) {
  ASSERT_EQ(LoadCart(MakeCart(k30Flash)), 0);
  EXPECT_EQ(WindowFault(), "");
  EXPECT_EQ(FlashBank(0), 0);
  EXPECT_EQ(FlashBank(2), 62);
  EXPECT_EQ(BusRead(0xE000), 63);  // the bank's own tag, from the flash copy
  BusWrite(0x8000, 5);
  BusWrite(0xBFFF, 5);
  EXPECT_EQ(FlashBank(0), 0) << "$8000-$BFFF writes go to the flash";
  BusWrite(0xC000, 5);
  EXPECT_EQ(FlashBank(0), 10);
  EXPECT_EQ(FlashBank(1), 11);
  BusWrite(0xFFFF, 0x3F);
  EXPECT_EQ(FlashBank(0), 62);
  EXPECT_EQ(PatternUnit(Mapper30PatternRam()), 1);
  EXPECT_EQ(WindowFault(), "");
  // Without the battery bit the board is plain: every write is the latch.
  ASSERT_EQ(LoadCart(MakeCart(k30)), 0);
  BusWrite(0x8000, 5);
  EXPECT_EQ(PrgBankOf(PrgWindow[0]), 10);
  EXPECT_EQ(BoardSave, nullptr);
}

TEST(Board30Flash, ProgramAndEraseSequences) {
  ASSERT_EQ(LoadCart(MakeCart(k30Flash)), 0);
  // 8 KB bank 8 is filled with 8 in the image: $10000-$11FFF.
  FlashProgram(0x10123, 0x3C);
  EXPECT_EQ(FlashRead(0x10123), 0x08 & 0x3C) << "programming only clears bits";
  FlashEraseSector(0x10123);
  EXPECT_EQ(FlashRead(0x10000), 0xFF);
  EXPECT_EQ(FlashRead(0x10FFF), 0xFF);
  EXPECT_EQ(FlashRead(0x11000), 0x08) << "the next sector is not erased";
  EXPECT_EQ(FlashRead(0x0FFFF), 0x07) << "nor the one before";
  FlashProgram(0x10123, 0x3C);
  EXPECT_EQ(FlashRead(0x10123), 0x3C);
  FlashProgram(0x10123, 0x0F);
  EXPECT_EQ(FlashRead(0x10123), 0x0C);
  FlashProgram(0x10124, 0xF0);  // $F0 as data is a byte like any other
  EXPECT_EQ(FlashRead(0x10124), 0xF0);
  // The last 16 KB is flash too, programmed through bank 31 at $8000.
  FlashProgram(0x7C000, 0x55);
  EXPECT_EQ(BusRead(0xC000), 62 & 0x55);
  EXPECT_EQ(WindowFault(), "");
}

TEST(Board30Flash, BrokenSequencesProgramNothing) {
  struct Case {
    const char* name;
    std::vector<std::pair<u8, u16>> writes;  // (latch, address) pairs with the values below
    std::vector<u8> values;
  } cases[] = {
      {"wrong first address",
       {{1, 0x9556}, {0, 0xAAAA}, {1, 0x9555}, {4, 0x8200}},
       {0xAA, 0x55, 0xA0, 0x00}},
      {"wrong second value",
       {{1, 0x9555}, {0, 0xAAAA}, {1, 0x9555}, {4, 0x8200}},
       {0xAA, 0x54, 0xA0, 0x00}},
      {"unknown command",
       {{1, 0x9555}, {0, 0xAAAA}, {1, 0x9555}, {4, 0x8200}},
       {0xAA, 0x55, 0x90, 0x00}},
      {"reset between",
       {{1, 0x9555}, {0, 0xAAAA}, {4, 0x8000}, {1, 0x9555}, {4, 0x8200}},
       {0xAA, 0x55, 0xF0, 0xA0, 0x00}},
      {"a plain write", {{4, 0x8200}}, {0x00}},
      {"erase without its second unlock",
       {{1, 0x9555}, {0, 0xAAAA}, {1, 0x9555}, {4, 0x8200}},
       {0xAA, 0x55, 0x80, 0x30}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(LoadCart(MakeCart(k30Flash)), 0);
    for (size_t i = 0; i < c.writes.size(); i++) {
      BusWrite(0xC000, c.writes[i].first);
      BusWrite(c.writes[i].second, c.values[i]);
    }
    EXPECT_EQ(FlashRead(0x10200), 0x08) << c.name;
    EXPECT_EQ(FlashRead(0x10000), 0x08) << c.name;
  }
  // The chip compares address bits 0-14 only: $5555 reached through bank 5
  // unlocks too, and a broken sequence may start over at once.
  ASSERT_EQ(LoadCart(MakeCart(k30Flash)), 0);
  BusWrite(0xC000, 1);
  BusWrite(0x9555, 0xAA);
  BusWrite(0x9555, 0xAA);  // breaks the sequence and starts it again
  BusWrite(0xC000, 4);
  BusWrite(0xAAAA, 0x55);  // flash $12AAA
  BusWrite(0xC000, 5);
  BusWrite(0x9555, 0xA0);  // flash $15555
  BusWrite(0xC000, 4);
  BusWrite(0x8200, 0x00);
  EXPECT_EQ(FlashRead(0x10200), 0x00);
}

TEST(Board30Flash, SaveSurvivesAReloadAndHoldsOnlyChangedSectors) {
  // A name of its own: the program test of this binary runs flash30.nes.
  const std::string image = TempDir() + "/sectors30.nes";
  const std::string save = SaveFilePath(image.c_str());
  const CartImage cart = MakeCart(k30Flash);
  ASSERT_EQ(LoadCartFromFile(cart, image), 0);
  EXPECT_EQ(LoadSaveRam(), -1) << "no save yet";
  FlashEraseSector(0x21000);
  FlashProgram(0x21010, 0x42);
  FlashProgram(0x7F000, 0x00);  // two sectors differ now
  ReleaseImage();               // as the end of the run does, before the store
  ASSERT_EQ(StoreSaveRam(), 0);
  EXPECT_EQ(ReadFileBytes(save).size(), kFlashSaveHeaderSize + 2 * kFlashSaveRecordSize + kFlashSaveRamSize);

  ASSERT_EQ(LoadCartFromFile(cart, image), 0);
  ASSERT_EQ(LoadSaveRam(), 0);
  EXPECT_EQ(FlashRead(0x21010), 0x42);
  EXPECT_EQ(FlashRead(0x21011), 0xFF);
  EXPECT_EQ(FlashRead(0x20FFF), 0x10) << "untouched sectors come from the image";
  EXPECT_EQ(BusRead(0xF000), 0x00);
  EXPECT_EQ(BusRead(0xF001), 0x3F);
  // Writing a sector back to the image's bytes drops it from the save.
  FlashEraseSector(0x7F000);
  for (u32 a = 0x7F000; a < 0x80000; a++) FlashProgram(a, 0x3F);
  ReleaseImage();
  ASSERT_EQ(StoreSaveRam(), 0);
  EXPECT_EQ(ReadFileBytes(save).size(), kFlashSaveHeaderSize + kFlashSaveRecordSize + kFlashSaveRamSize);
}

// The 8 KB of RAM at $6000 is battery-backed too: it goes into the save
// beside the flash sectors and comes back at the next load; a save written
// before the RAM was kept (the sectors alone) still loads.
TEST(Board30Flash, TheRamAt6000IsKeptBesideTheSectors) {
  const std::string image = TempDir() + "/ram30.nes";
  const std::string save = SaveFilePath(image.c_str());
  const CartImage cart = MakeCart(k30Flash);
  ASSERT_EQ(LoadCartFromFile(cart, image), 0);
  LoadSaveRam();
  BusWrite(0x6000, 0x5A);
  BusWrite(0x7FFF, 0xA5);
  FlashEraseSector(0x21000);
  FlashProgram(0x21010, 0x42);
  ReleaseImage();
  ASSERT_EQ(StoreSaveRam(), 0);
  const std::vector<u8> stored = ReadFileBytes(save);
  ASSERT_EQ(stored.size(), kFlashSaveHeaderSize + kFlashSaveRecordSize + kFlashSaveRamSize);

  ASSERT_EQ(LoadCartFromFile(cart, image), 0);
  ASSERT_EQ(LoadSaveRam(), 0);
  EXPECT_EQ(BusRead(0x6000), 0x5A);
  EXPECT_EQ(BusRead(0x7FFF), 0xA5);
  EXPECT_EQ(FlashRead(0x21010), 0x42);
  ReleaseImage();

  WriteFile(save, std::vector<u8>(stored.begin(), stored.end() - long(kFlashSaveRamSize)));
  ASSERT_EQ(LoadCartFromFile(cart, image), 0);
  ASSERT_EQ(LoadSaveRam(), 0) << "a save of the sectors alone";
  EXPECT_EQ(FlashRead(0x21010), 0x42);
  EXPECT_EQ(BusRead(0x6000), 0x00);
  ReleaseImage();
}

TEST(Board30Flash, ASaveOfAnotherKindIsNeitherLoadedNorOverwritten) {
  const std::string image = TempDir() + "/other30.nes";
  const std::string save = SaveFilePath(image.c_str());
  const std::vector<u8> foreign(8192, 0x11);  // a battery RAM file, not a flash save
  WriteFile(save, foreign);
  ASSERT_EQ(LoadCartFromFile(MakeCart(k30Flash), image), 0);
  EXPECT_EQ(LoadSaveRam(), -1);
  FlashProgram(0x0000, 0x00);
  FlashEraseSector(0x0000);
  ReleaseImage();
  EXPECT_EQ(StoreSaveRam(), 0);
  EXPECT_EQ(ReadFileBytes(save), foreign);

  // An empty file is no save yet: it loads as nothing and is filled later.
  WriteFile(save, {});
  ASSERT_EQ(LoadCartFromFile(MakeCart(k30Flash), image), 0);
  EXPECT_EQ(LoadSaveRam(), 0);
  FlashProgram(0x0000, 0x00);
  FlashEraseSector(0x0000);
  ReleaseImage();
  ASSERT_EQ(StoreSaveRam(), 0);
  EXPECT_EQ(ReadFileBytes(save).size(), kFlashSaveHeaderSize + kFlashSaveRecordSize + kFlashSaveRamSize);
}

// The hostile sweep with the battery bit: the flash decoder sees every value
// at every address.
TEST(Board30Flash, HostileSweepWithFlash) {
  for (const auto& [prg, chr] : {std::pair{1, 0}, {3, 1}, {5, 3}, {32, 0}, {64, 32}}) {
    EXPECT_EQ(SweepBoard({.mapper = 30, .prg_count = prg, .chr_count = chr, .battery = true}), "")
        << prg << " " << chr;
  }
}

}  // namespace
