// Boards 100 (a register per window), 115 (outer program register, ninth
// pattern bit) and 119 (pattern ROM and RAM side by side).
#include <gtest/gtest.h>

#include "core/frame.h"
#include "cpu/bus.h"
#include "ppu/ppu.h"
#include "tests/mappers/mmc3_steps.h"
#include "tests/support/board_kit.h"

namespace {

using namespace mmc3_steps;

// Checks boards 100, 115 and 119 with case tables run by RunBoardCases, then takes board 119
// through the CPU bus and the PPU to see pattern RAM reach the tile cache. Cart supplies the
// cartridges; its defaults give 64 program banks and 64 pattern banks. State carried from one case
// to the next matters only for board 100, whose program registers outlive a load.
CartSpec Cart(int mapper, int prg = 32, int chr = 8) {
  return {.mapper = mapper, .prg_count = prg, .chr_count = chr};
}

// Board 100 keeps P0-P3 across loads: the cases run in order and the second
// starts from what the first left.
TEST(Mapper100, ProgramRegistersSurviveALoad) {
  // The first case leaves 1, 2, 3, 4 in the registers, so the single write of 9 in the second
  // shows 9, 2, 3, 4. A case put between them that writes a program register would change that
  // result.
  const BoardCase cases[] = {
      {"P0-P3 map their windows",
       Cart(100),
       Join({Bank(0x06, 1), Bank(0x07, 2), Bank(0x46, 3), Bank(0x47, 4)}),
       {.prg = {1, 2, 3, 4}}},
      {"reload: power-on windows, then one program write applies all four registers",
       Cart(100),
       Join({{Check({.prg = {0, 1, 62, 63}})}, Bank(0x06, 9)}),
       {.prg = {9, 2, 3, 4}}},
  };
  RunBoardCases(cases);
}

TEST(Mapper100, RegisterSelect) {
  // One program write applies all four surviving registers, so a case either sets them all first
  // or leaves the others as kAny. In the pairs case the 1 KB writes come last and each replaces
  // half of a pair: $10 fills windows 0 and 1 with $10 and $11, then select $82 puts 40 in window
  // 0.
  const BoardCase cases[] = {
      {"power-on pattern banks 0-7", Cart(100), {}, {.ppu = ChrRun(0)}},
      {"$86 and $C6 select nothing",
       Cart(100),
       Join({Bank(0x06, 0), Bank(0x07, 0), Bank(0x46, 0), Bank(0x47, 0), Bank(0x86, 5),
             Bank(0xC6, 5), Bank(0xC0, 5)}),
       {.prg = {0, 0, 0, 0}, .ppu = ChrRun(0)}},
      {"$81, 9: banks 8 and 9 at $1800-$1FFF",
       Cart(100),
       Bank(0x81, 9),
       {.ppu = {0, 1, 2, 3, 4, 5, 8, 9}}},
      {"2 KB pairs take v & $FE and v | 1; 1 KB registers in both halves",
       Cart(100),
       Join({Bank(0x00, 0x10), Bank(0x01, 0x21), Bank(0x80, 0x31), Bank(0x82, 40), Bank(0x85, 41),
             Bank(0x03, 42)}),
       {.ppu = {40, 0x11, 0x20, 41, 0x30, 42, 6, 7}}},
      {"select bits 6 and 7 are no layout bits: $8000 alone moves nothing",
       Cart(100),
       Join({Bank(0x06, 3), {Write(0x8000, 0xC0)}}),
       {.prg = {3, kAny, kAny, kAny}, .ppu = ChrRun(0)}},
      {"no pattern ROM: pattern registers ignored",
       Cart(100, 2, 0),
       Join({Bank(0x00, 6), Bank(0x82, 3)}),
       {.ppu = kRamPages}},
      {"one pattern unit and a 48 KB image wrap",
       Cart(100, 3, 1),
       Join({Bank(0x05, 0x0D), Bank(0x47, 0x0D)}),
       {.prg = {kAny, kAny, kAny, 1}, .ppu = {0, 1, 2, 3, 4, 5, 6, 5}}},
      {"$A000: bit 0 set horizontal, clear vertical",
       Cart(100),
       {Write(0xA000, 1), Check({.mirror = 0}), Write(0xA000, 0)},
       {.mirror = 1}},
      {"block counter at $C000-$E001",
       Cart(100),
       {Write(0xC001, 1), Write(0xC000, 1), Write(0xE001, 0), Lines(0, 4)},
       {.irq_lines = IrqLines({1, 3})}},
  };
  RunBoardCases(cases);
}

TEST(Mapper115, OuterRegisters) {
  // 512 pattern banks, so bank 256 and up exist and the ninth bit does not wrap away.
  const CartSpec k115 = Cart(115, 32, 64);
  const BoardCase cases[] = {
      {"power-on: MMC3 layout", k115, {}, {.prg = {0, 1, 62, 63}, .ppu = ChrRun(0)}},
      {"$6000 = $83: 32 KB from 16 KB bank 3, whatever R6, R7 and the layout bit",
       k115,
       Join({Bank(0x46, 20), Bank(7, 21), {Write(0x6000, 0x83)}}),
       {.prg = {6, 7, 8, 9}}},
      {"$6000 = 3 returns to the MMC3 layout",
       k115,
       Join({Bank(0x46, 20), {Write(0x6000, 0x83), Write(0x6000, 0x03)}}),
       {.prg = {62, 1, 20, 63}}},
      {"in 32 KB mode bank writes are kept for later",
       k115,
       Join({{Write(0x6000, 0x8F)},
             Bank(6, 5),
             {Check({.prg = {30, 31, 32, 33}})},
             {Write(0x6000, 0)}}),
       {.prg = {5, 1, 62, 63}}},
      {"$6001 = 1 with R2 = 4: bank 260 in R2's window",
       k115,
       Join({Bank(2, 4), {Write(0x6001, 0xFF)}}),
       {.ppu = {256, 257, 258, 259, 260, 261, 262, 263}}},
      {"only exactly $6000 and $6001; not on battery cartridges",
       {.mapper = 115, .prg_count = 32, .chr_count = 64, .battery = true},
       {Write(0x6000, 0x83), Write(0x6001, 1)},
       {.prg = {0, 1, 62, 63}, .ppu = ChrRun(0)}},
      {"$6002 and $7000 are not registers",
       k115,
       {Write(0x6002, 0x83), Write(0x7000, 0x83)},
       {.prg = {0, 1, 62, 63}}},
      {"$C000 loads and starts the counter",
       k115,
       {Write(0xC001, 3), Write(0xC000, 1), Lines(0, 6), Check({.irq_lines = IrqLines({1, 5})}),
        Write(0xE000, 0), Lines(7, 20)},
       {.irq_lines = IrqLines({})}},
      {"a 48 KB image in 32 KB mode wraps each window",
       Cart(115, 3, 1),
       {Write(0x6000, 0x82)},
       {.prg = {4, 5, 0, 1}}},
      {"no pattern ROM: $6001 and pattern writes leave PpuRam",
       Cart(115, 2, 0),
       Join({Bank(0, 3), {Write(0x6001, 1)}}),
       {.ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

TEST(Mapper119, PatternRamBesideRom) {
  const CartSpec k119 = Cart(119, 8, 8);
  const BoardCase cases[] = {
      {"select 2, $41: PpuRam page 1 at $1000; $05 then ROM bank 5",
       k119,
       Join({Bank(2, 0x41),
             {Check({.ppu = {0, 1, 2, 3, Page(1), 5, 6, 7}})},
             {Write(0x8001, 0x05)}}),
       {.ppu = {0, 1, 2, 3, 5, 5, 6, 7}}},
      {"swapped layout: R2 = $44 gives page 4 at $0000, R2 = 9 ROM bank 9",
       k119,
       Join({Bank(0x82, 0x44),
             {Check({.ppu = {Page(4), 5, 6, 7, 0, 1, 2, 3}})},
             {Write(0x8001, 9)}}),
       {.ppu = {9, 5, 6, 7, 0, 1, 2, 3}}},
      {"a RAM 2 KB bank: R0 = $42 gives pages 2 and 3",
       k119,
       Bank(0, 0x43),
       {.ppu = {Page(2), Page(3), 2, 3, 4, 5, 6, 7}}},
      {"$E000 stops the counter and reloads it from the latch",
       k119,
       {Write(0xC001, 1), Write(0xC000, 9), Write(0xE000, 0), Lines(0, 3), Write(0xE001, 0),
        Lines(4, 6)},
       {.irq_lines = IrqLines({5})}},
      {"no pattern ROM: every value shows its RAM page, pattern writes dropped",
       Cart(119, 2, 0),
       Join({Bank(2, 0x05), {Write(0x8000, 0x80)}}),
       {.ppu = {Page(4), Page(5), Page(6), Page(7), Page(0), Page(1), Page(2), Page(3)}}},
      {"program layout as MMC3; $A000 mirroring",
       Cart(119, 3, 1),
       Join({Bank(0x46, 7), {Write(0xA000, 0)}}),
       {.prg = {4, 1, 1, 5}, .mirror = 1}},
  };
  RunBoardCases(cases);
}

// Pattern RAM written through the data port reaches the renderer at the next
// line 0, although the cartridge has pattern ROM.
TEST(Mapper119, RamTilesAreDecodedAtLineZero) {
  ASSERT_EQ(LoadCart(MakeCart(Cart(119, 8, 8))), 0);
  BeginEmulation();
  BusWrite(0x8000, 2);
  BusWrite(0x8001, 0x41);  // $1000-$13FF shows PpuRam page 1
  RunFrame();
  // $2006 takes the high byte first, so the pair sets address $1000.
  BusWrite(0x2006, 0x10);
  BusWrite(0x2006, 0x00);
  BusWrite(0x2007, 0xA5);  // tile 0, row 0, plane 0
  // Addressed afresh because the $2007 write moved the address on; a tile's second plane lies 8
  // bytes after its first.
  BusWrite(0x2006, 0x10);
  BusWrite(0x2006, 0x08);
  BusWrite(0x2007, 0x0F);  // tile 0, row 0, plane 1
  // Page 1 starts at 1 * $400 in PpuRam, which is where $1000 lands through the mapped window.
  EXPECT_EQ(PpuRam[0x400], 0xA5);
  EXPECT_EQ(PpuRam[0x408], 0x0F);
  while (ScanLine != 0) RunLine();
  // Bit 7 is the leftmost pixel. $A5 and $0F combine to 1, 0, 1, 0, 2, 3, 2, 3.
  for (int x = 0; x < 8; x++) {
    const int lo = (0xA5 >> (7 - x)) & 1;
    const int hi = (0x0F >> (7 - x)) & 1;
    // Each 1 KB window has 64 tiles of 64 pixels, 4096 entries, so index 4 * 4096 is the first
    // tile at $1000.
    EXPECT_EQ(PatternCache[4 * 4096 + x], lo | (hi << 1)) << "pixel " << x;
  }
  // The ROM windows beside it are untouched.
  EXPECT_EQ(ChrRom[0], 0);
}

}  // namespace
