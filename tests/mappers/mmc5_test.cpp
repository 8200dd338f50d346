// Mapper 5 (MMC5): program modes over ROM and program RAM, the RAM protect
// pair, pattern sets A and B applied per drawn line, name-table sources,
// the line-compare interrupt, the multiplier and ExRAM.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "cpu/bus.h"
#include "mappers/board_ram.h"
#include "tests/support/board_kit.h"

namespace {

// Plays scripted register writes, reads and drawn lines against mapper 5 on generated carts and
// compares the bank windows, name tables and interrupt lines that result. Most tests hand a table
// of cases to RunBoardCases: each case has a cart, an ordered list of steps and the state expected
// after the last step, with Check steps testing states in between. Tests that need exact pointers
// or memory contents load a cart themselves and use BusWrite and BusRead. The board's own memory
// is registered during static initialisation, before a test runs, so that cases can expect it
// through kBoardMemoryTag.
const bool kRegistered = [] {
  for (std::span<u8> m : {Mapper5ProgramRam(), Mapper5ExRamNameTable(), Mapper5ExRamData(),
                          Mapper5FillTable()}) {
    AllowBoardMemory(5, m.data(), m.size());
  }
  return true;
}();

// One tag covers all the registered regions, so an expected kRam does not tell which bank is
// shown. Cases that care about the bank write through one window and read the byte back through
// another.
constexpr int kRam = kBoardMemoryTag;
// prg_count is in 16 KB units and chr_count in 8 KB units, so the valid numbers are 0-15 for 8 KB
// program banks and 0-255 for 1 KB pattern banks.
constexpr CartSpec k128K = {.mapper = 5, .prg_count = 8, .chr_count = 32};

// Both registers must match, $5102 = 2 and $5103 = 1, before program RAM takes writes. The pair is
// returned as steps so that Join can place it at the exact point where a case wants protection
// lifted.
std::vector<BoardStep> Unprotect() { return {Write(0x5102, 2), Write(0x5103, 1)}; }

TEST(Mmc5, ProgramModes) {
  ASSERT_TRUE(kRegistered);
  // Bit 7 of $5114-$5116 picks ROM when set and program RAM when clear: $84 is ROM bank 4, $02 is
  // RAM bank 2. $5117 is ROM either way, so $05 gives bank 5. In mode 0 its low two bits drop out:
  // $87 & $7C = 4, hence banks 4-7.
  const BoardCase cases[] = {
      {"power-on: every window on the last bank, first 8 KB of patterns",
       k128K,
       {},
       {.prg = {15, 15, 15, 15}, .ppu = {0, 1, 2, 3, 4, 5, 6, 7}, .sram = kSaveRamTag}},
      {"mode 1, $5115 = $84: ROM 4 and 5 low, R7's 16 KB high",
       k128K,
       {Write(0x5100, 1), Write(0x5115, 0x84)},
       {.prg = {4, 5, 14, 15}}},
      {"mode 1, $5115 = $02: program-RAM banks 2 and 3, filled by $8000 writes when unprotected",
       k128K,
       Join({{Write(0x5100, 1), Write(0x5115, 0x02), Write(0x8000, 0x11), Read(0x8000, 0x00)},
             Unprotect(),
             {Write(0x8000, 0xAB), Write(0xBFFF, 0xCD), Read(0x8000, 0xAB), Read(0xBFFF, 0xCD),
              // The same RAM seen at $6000 through the $5113 bank.
              Write(0x5113, 2), Read(0x6000, 0xAB), Write(0x5113, 3), Read(0x7FFF, 0xCD)}}),
       {.prg = {kRam, kRam, 14, 15}}},
      {"protect values other than 2 and 1 keep the RAM read-only",
       k128K,
       {Write(0x5100, 1), Write(0x5115, 0x00), Write(0x5102, 2), Write(0x5103, 2),
        Write(0x8000, 1), Write(0x5102, 1), Write(0x5103, 1), Write(0x8001, 2), Read(0x8000, 0),
        Read(0x8001, 0)},
       {}},
      {"mode 0: 32 KB from R7 & $7C",
       k128K,
       {Write(0x5100, 0), Write(0x5117, 0x87)},
       {.prg = {4, 5, 6, 7}}},
      {"mode 2: 16 KB from R5, 8 KB RAM or ROM from R6, R7 at $E000",
       k128K,
       {Write(0x5100, 2), Write(0x5115, 0x86), Write(0x5116, 0x05), Write(0x5117, 0x8B)},
       {.prg = {6, 7, kRam, 11}}},
      {"mode 3: four 8 KB windows, $E000 always ROM",
       k128K,
       {Write(0x5114, 0x81), Write(0x5115, 0x02), Write(0x5116, 0x83), Write(0x5117, 0x05)},
       {.prg = {1, kRam, 3, 5}}},
      {"a PRG mode alone moves nothing; a $5120 write applies it",
       k128K,
       Join({{Write(0x5117, 0x8B), Write(0x5100, 0), Check({.prg = {kRam, kRam, kRam, 11}}),
              Write(0x5120, 0)}}),
       {.prg = {8, 9, 10, 11}}},
      {"power-on registers of a 32 KB image (3) select RAM at the first update",
       {.mapper = 5, .prg_count = 2, .chr_count = 1},
       {Write(0x5117, 0x83)},
       {.prg = {kRam, kRam, kRam, 3}}},
      {"odd size (48 KB): every window wraps on its own",
       {.mapper = 5, .prg_count = 3, .chr_count = 1},
       {Write(0x5100, 0), Write(0x5117, 0xFF)},
       {.prg = {4, 5, 0, 1}}},
      {"one 16 KB unit",
       {.mapper = 5, .prg_count = 1, .chr_count = 1},
       {Check({.prg = {1, 1, 1, 1}}), Write(0x5114, 0xFE)},
       {.prg = {0, kRam, kRam, 1}}},
  };
  // The power-on registers hold the last bank number without bit 7, so the windows start on ROM
  // but the first update turns those below $E000 into RAM. Wrapping is per window: with 6 banks,
  // $FF & $7C = 124 gives 124-127 mod 6 = 4, 5, 0, 1.
  RunBoardCases(cases);
}

TEST(Mmc5, ProgramRamWrites) {
  // A stray write is looked for in the bank it would have hit: RAM bank 0 for the $8000 write, and
  // bank 7 for $E000, whose register holds 15. Bank 9 reads back what bank 1 took, so $5113 values
  // wrap.
  const BoardCase cases[] = {
      {"a write to a window showing ROM never lands in program RAM",
       k128K,
       Join({Unprotect(),
             {Write(0x5114, 0x80), Write(0x8000, 0x55), Write(0xE000, 0x66), Write(0x5114, 0x00),
              Read(0x8000, 0x00), Write(0x5113, 7), Read(0x6000, 0)}}),
       {.prg = {kRam, kRam, kRam, 15}, .sram = kRam}},
      {"$6000-$7FFF: the $5113 bank takes writes when unprotected and is read back",
       k128K,
       Join({{Write(0x5113, 1), Write(0x6006, 0x43), Read(0x6006, 0x00)},
             Unprotect(),
             {Write(0x6005, 0x42), Read(0x6005, 0x42), Write(0x5113, 0), Read(0x6005, 0x00),
              Write(0x5113, 9), Read(0x6005, 0x42)}}),
       {.sram = kRam}},
      {"before any $5113 write $6000 writes stay in SaveRam",
       k128K,
       Join({Unprotect(), {Write(0x6000, 0x99), Read(0x6000, 0x99), Write(0x5113, 0),
                           Read(0x6000, 0x00)}}),
       {}},
  };
  RunBoardCases(cases);
}

TEST(Mmc5, PatternSets) {
  // What set A shows in 1 KB mode when none of its registers were written. It differs from the
  // power-on windows 0-7, so the first drawn line can move slots 0-3 even without a pattern write.
  const std::vector<int> kPowerOnA = {0, 0, 0, 0, 4, 5, 6, 7};
  // Register writes only store values; the windows move when Render applies a set, which is why
  // the 8 KB case still sees banks 0-7 before Render(0). Set B has four entries and repeats them
  // in both halves. Larger modes multiply the entry: 3 x 8 = 24 in 8 KB mode, 5 x 4 = 20 in 4 KB
  // mode.
  const BoardCase cases[] = {
      {"8x16 sprites, 1 KB mode: set B during the background, set A during the sprites",
       k128K,
       {Write(0x2000, 0x20), Write(0x5128, 10), Write(0x5129, 11), Write(0x512A, 12),
        Write(0x512B, 13), Render(1), Check({.ppu = {10, 11, 12, 13, 10, 11, 12, 13}}), Render(0)},
       {.ppu = kPowerOnA}},
      {"8x8 sprites: the whole line from the set written last",
       k128K,
       {Write(0x5128, 10), Write(0x5129, 11), Write(0x512A, 12), Write(0x512B, 13), Render(1),
        Check({.ppu = {10, 11, 12, 13, 10, 11, 12, 13}}), Render(0),
        Check({.ppu = {10, 11, 12, 13, 10, 11, 12, 13}}), Write(0x5120, 20), Render(1)},
       {.ppu = {20, 0, 0, 0, 4, 5, 6, 7}}},
      {"8 KB mode from entry 7",
       k128K,
       {Write(0x5101, 0), Write(0x5127, 3), Check({.ppu = {0, 1, 2, 3, 4, 5, 6, 7}}), Render(0)},
       {.ppu = {24, 25, 26, 27, 28, 29, 30, 31}}},
      {"4 KB mode from entries 3 and 7",
       k128K,
       {Write(0x5101, 1), Write(0x5123, 2), Write(0x5127, 5), Render(0)},
       {.ppu = {8, 9, 10, 11, 20, 21, 22, 23}}},
      {"2 KB mode from the odd entries",
       k128K,
       {Write(0x5101, 2), Write(0x5121, 1), Write(0x5123, 3), Write(0x5125, 5), Write(0x5127, 7),
        Render(0)},
       {.ppu = {2, 3, 6, 7, 10, 11, 14, 15}}},
      {"set B in 8 KB mode: $512B fills slots 3 and 7",
       k128K,
       {Write(0x5101, 0), Write(0x512B, 2), Render(1)},
       {.ppu = {16, 17, 18, 19, 20, 21, 22, 23}}},
      {"odd pattern ROM (24 KB): banks wrap",
       {.mapper = 5, .prg_count = 2, .chr_count = 3},
       {Write(0x5101, 0), Write(0x5127, 5), Render(0), Check({.ppu = {16, 17, 18, 19, 20, 21, 22, 23}}),
        Write(0x5101, 3), Write(0x5120, 0xFF), Render(0)},
       {.ppu = {15, 0, 0, 0, 4, 5, 6, 5}}},
      {"no pattern ROM: the windows stay on PpuRam",
       {.mapper = 5, .prg_count = 2, .chr_count = 0},
       {Write(0x5101, 0), Write(0x5127, 3), Write(0x5128, 9), Render(1), Render(0)},
       {.ppu = {Page(0), Page(1), Page(2), Page(3), Page(4), Page(5), Page(6), Page(7)}}},
  };
  // In the 24 KB case 5 x 8 = 40 wraps to 16, and $FF = 255 wraps to 15. Slot 7 ends on 5 rather
  // than its power-on 7 because $5127 still holds the 5 written for 8 KB mode.
  RunBoardCases(cases);
}

TEST(Mmc5, NameTableSources) {
  ASSERT_EQ(LoadCart(MakeCart(k128K)), 0);
  // Two bits per name table, lowest pair first: $E4 is 11 10 01 00, so tables 0-3 take sources 0,
  // 1, 2 and 3, which are PpuRam pages 8 and 9, ExRAM and the fill table.
  BusWrite(0x5105, 0xE4);
  EXPECT_EQ(PpuBank[8], PpuRam + 8 * 0x400);
  EXPECT_EQ(PpuBank[9], PpuRam + 9 * 0x400);
  EXPECT_EQ(PpuBank[10], Mapper5ExRamNameTable().data());
  EXPECT_EQ(PpuBank[11], Mapper5FillTable().data());
  BusWrite(0x5105, 0x1B);  // 3, 2, 1, 0
  EXPECT_EQ(PpuBank[8], Mapper5FillTable().data());
  EXPECT_EQ(PpuBank[9], Mapper5ExRamNameTable().data());
  EXPECT_EQ(PpuBank[10], PpuRam + 9 * 0x400);
  EXPECT_EQ(PpuBank[11], PpuRam + 8 * 0x400);

  BusWrite(0x5106, 0x20);
  BusWrite(0x5107, 0x06);  // only bits 0-1 count: 2
  std::span<u8> fill = Mapper5FillTable();
  EXPECT_TRUE(std::all_of(fill.begin(), fill.begin() + 960, [](u8 b) { return b == 0x20; }));
  // The last 64 bytes are attributes, each holding four 2-bit colours. Colour 2 in all four places
  // is binary 10101010, or $AA.
  EXPECT_TRUE(std::all_of(fill.begin() + 960, fill.end(), [](u8 b) { return b == 0xAA; }));
}

TEST(Mmc5, NameTablesFollowTheHeaderUntilWritten) {
  RunBoardCase({"vertical header", {.mapper = 5, .prg_count = 2, .chr_count = 1, .vertical = true},
                {},
                {.ppu = {kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, Page(8), Page(9),
                         Page(8), Page(9)},
                 .mirror = 1}});
}

// ExRAM is kept as two copies, one shown as a name table and one read by the program, and the mode
// in $5104 decides which copy a write reaches. The modes are tried at different offsets, so a byte
// left by one mode cannot satisfy the check for another.
TEST(Mmc5, ExRam) {
  ASSERT_EQ(LoadCart(MakeCart(k128K)), 0);
  // Mode 0: the name-table copy takes the byte, the readable copy does not.
  BusWrite(0x5C10, 0x77);
  EXPECT_EQ(BusRead(0x5C10), 0x00);
  EXPECT_EQ(Mapper5ExRamNameTable()[0x10], 0x77);
  // Modes 1 and 3 ignore writes.
  for (u8 mode : {1, 3}) {
    // Streamed as int below because a u8 would print as a character in the failure message.
    BusWrite(0x5104, mode);
    BusWrite(0x5C20, 0x55);
    EXPECT_EQ(BusRead(0x5C20), 0x00) << int(mode);
    EXPECT_EQ(Mapper5ExRamNameTable()[0x20], 0x00) << int(mode);
  }
  // Mode 2: read back at the same address, also after leaving mode 2.
  BusWrite(0x5104, 2);
  BusWrite(0x5FFF, 0x3C);
  EXPECT_EQ(BusRead(0x5FFF), 0x3C);
  BusWrite(0x5104, 0);
  EXPECT_EQ(BusRead(0x5FFF), 0x3C);
  // $5FFF is offset $3FF. The mode 2 write went to the readable copy alone, so the name-table copy
  // still holds zero here.
  EXPECT_EQ(Mapper5ExRamNameTable()[0x3FF], 0x00);
}

TEST(Mmc5, ReadsMultiplierAndOpenBus) {
  // 200 x 3 = 600 = $0258 and 255 x 255 = 65025 = $FE01, so the second pair also shows that the
  // high byte is carried in full. $5205 reads the low byte and $5206 the high byte.
  RunBoardCase({"200 x 3 = $258; other addresses give the high byte",
                k128K,
                {Write(0x5205, 200), Write(0x5206, 3), Read(0x5205, 0x58), Read(0x5206, 0x02),
                 Write(0x5205, 255), Write(0x5206, 255), Read(0x5205, 0x01), Read(0x5206, 0xFE),
                 Read(0x5100, 0x51), Read(0x5000, 0x50), Read(0x4800, 0x48)},
                {}});
}

TEST(Mmc5, RegisterWritesStayOffTheSoundAndDmaPorts) {
  ASSERT_EQ(LoadCart(MakeCart(k128K)), 0);
  // Each byte holds its own index, so a transfer from another page would show up as a mismatch.
  for (int i = 0; i < 256; i++) SpriteRam[i] = u8(i);
  BusWrite(0x5114, 0x02);  // $5114 on a mirrored decode would be sprite DMA from page 2
  BusWrite(0x5015, 0x1F);
  // ASSERT stops at the first differing byte instead of reporting up to 256 failures.
  for (int i = 0; i < 256; i++) ASSERT_EQ(SpriteRam[i], u8(i)) << i;
}

TEST(Mmc5, LineCompareInterrupt) {
  struct Row {
    u8 line;
    std::vector<int> requests;  // over two frames
  };
  const Row rows[] = {
      // Requested as the line begins: at the end of the line before it.
      {0, {}}, {1, {0, 0}}, {32, {31, 31}}, {63, {62, 62}}, {64, {63}}, {100, {99}}, {239, {238}},
      {240, {}},
  };
  for (const Row& r : rows) {
    RunBoardCase({"IRQ line " + std::to_string(r.line),
                  k128K,
                  {Write(0x5203, r.line), Write(0x5204, 0x80), Frames(2)},
                  {.irq_lines = IrqLines(r.requests)}});
  }

  const BoardCase cases[] = {
      {"lines below 64 add up: 32 then 8 fires at 40",
       k128K,
       {Write(0x5203, 32), Write(0x5204, 0x80), Frames(1), Check({.irq_lines = IrqLines({31})}),
        Write(0x5203, 8), Frames(1)},
       {.irq_lines = IrqLines({39})}},
      {"63 still adds: 63 + 1 = 64, a one-shot",
       k128K,
       {Write(0x5203, 63), Write(0x5203, 1), Write(0x5204, 0x80), Frames(2)},
       {.irq_lines = IrqLines({63})}},
      {"from 64 on a write replaces the line",
       k128K,
       {Write(0x5203, 70), Write(0x5203, 100), Write(0x5204, 0x80), Frames(1)},
       {.irq_lines = IrqLines({99})}},
      {"disabled: the status is set, no request",
       k128K,
       {Write(0x5203, 50), Lines(0, 60), Read(0x5204, 0x80), Read(0x5204, 0x00)},
       {.irq_lines = IrqLines({})}},
      {"only bit 7 enables: $7F requests nothing, $80 does",
       k128K,
       {Write(0x5203, 50), Write(0x5204, 0x7F), Frames(1), Check({.irq_lines = IrqLines({})}),
        Write(0x5204, 0xFF), Frames(1)},
       {.irq_lines = IrqLines({49})}},
      {"status: bit 7 at the line, bit 6 past line 240, cleared by the read",
       k128K,
       {Write(0x5203, 100), Write(0x5204, 0x80), Lines(0, 240), Read(0x5204, 0x80), Line(241),
        Read(0x5204, 0x40), Read(0x5204, 0x00)},
       {.irq_lines = IrqLines({99})}},
  };
  RunBoardCases(cases);
}

}  // namespace
