// Boards keeping the MMC3 bank layout: 74 (MMC3 with pattern writes), 95,
// 112, 114, 116 and 118, their register addresses, name-table control and
// counters.
#include <gtest/gtest.h>

#include "core/frame.h"
#include "cpu/bus.h"
#include "ppu/ppu.h"
#include "tests/mappers/mmc3_steps.h"
#include "tests/support/board_kit.h"

namespace {

using namespace mmc3_steps;

// The defaults give 64 program banks, so the fixed ones are 62 and 63, and 64 pattern banks.
CartSpec Cart(int mapper, int prg = 32, int chr = 8) {
  return {.mapper = mapper, .prg_count = prg, .chr_count = chr};
}

TEST(Mapper74, IsTheMmc3) {
  const BoardCase cases[] = {
      {"power-on and both layouts",
       Cart(74),
       Join({Bank(6, 5), Bank(2, 0x21), {Write(0x8000, 0xC0)}}),
       {.prg = {62, 1, 5, 63}, .ppu = {0x21, 5, 6, 7, 0, 1, 2, 3}}},
      {"the MMC3 counter with its pending request",
       Cart(74),
       {Write(0xC000, 2), Write(0xE001, 0), At(10), Write(0xC001, 0), Lines(10, 14),
        Check({.irq_lines = IrqLines({12, 13, 14})}), Write(0xE000, 0), Lines(15, 20)},
       {.irq_lines = IrqLines({})}},
      {"$A000 mirroring as MMC3", Cart(74), {Write(0xA000, 0)}, {.mirror = 1}},
  };
  RunBoardCases(cases);
}

// The data port writes the pattern page the window shows (the image in
// memory) and marks it; the frame loop decodes it at line 0.
TEST(Mapper74, PatternWritesReachTheRendererAtLineZero) {
  // Stops the test on a failed load, since the steps below index ChrRom directly. Four pattern
  // units are 32 banks, so bank 9 exists without a wrap.
  ASSERT_EQ(LoadCart(MakeCart(Cart(74, 8, 4))), 0);
  BeginEmulation();
  // The flag is 1 even though this cartridge has pattern ROM: the board lets the data port write
  // to it.
  EXPECT_EQ(HasChrRam, 1);
  BusWrite(0x8000, 2);
  BusWrite(0x8001, 9);  // $1000-$13FF shows bank 9
  RunFrame();           // to vertical blank
  // The high byte goes first, then the low byte, making $1000, the start of the window that shows
  // bank 9.
  BusWrite(0x2006, 0x10);
  BusWrite(0x2006, 0x00);
  BusWrite(0x2007, 0xA5);  // tile 0, row 0, plane 0
  EXPECT_EQ(ChrRom[9 * 0x400], 0xA5);
  // One bit stands for each 1 KB window: $1000 / $400 = 4, so bit 4 is the one to be set.
  EXPECT_TRUE(PatternCacheDirty & 0x10);
  while (ScanLine != 0) RunLine();
  EXPECT_EQ(PatternCacheDirty, 0);
  // Plane 1 of row 0 is the bank's own filler (9): bits 0 and 3 set.
  for (int x = 0; x < 8; x++) {
    // Bit 7 is the leftmost pixel. $A5 and 9 both have bit 0 set, so pixel 7 is 3; at pixel 4 only
    // plane 1 has its bit, giving 2.
    const int lo = (0xA5 >> (7 - x)) & 1;
    const int hi = (9 >> (7 - x)) & 1;
    // A 1 KB window holds 64 tiles of 64 pixels, 4096 entries, so window 4 starts at 4 * 4096.
    EXPECT_EQ(PatternCache[4 * 4096 + x], lo | (hi << 1)) << "pixel " << x;
  }
}

TEST(Mapper95, PatternDataPicksTheScreen) {
  // For selects 0-5, $25 has bit 5 set, which picks the second page, and leaves 5 for the
  // register, shown as the pair 4 and 5. $DF has bit 5 clear and leaves $1F. With select bit 7 set
  // nothing is split off: the full $25 = 37 is the bank and the mirroring keeps its starting
  // value.
  const BoardCase cases[] = {
      {"select 0, $25: banks 4 and 5 at $0000 and the second page",
       Cart(95),
       Bank(0, 0x25),
       {.ppu = {4, 5, 2, 3, 4, 5, 6, 7}, .mirror = 2}},
      {"bit 5 clear: the first page; bits 0-4 reach the register",
       Cart(95),
       Bank(3, 0xDF),
       {.ppu = {0, 1, 2, 3, 4, 0x1F, 6, 7}, .mirror = 3}},
      {"select $86: R6 = $25, name tables alone",
       Cart(95),
       Bank(0x86, 0x25),
       {.prg = {37, 1, 62, 63}, .mirror = 0}},
      {"select $82 (bit 7 set): the whole value, name tables alone",
       Cart(95),
       Bank(0x82, 0x25),
       {.ppu = {37, 5, 6, 7, 0, 1, 2, 3}, .mirror = 0}},
      {"no register at $A000-$FFFF and no counter",
       Cart(95),
       {Write(0xA000, 1), Write(0xE000, 0), Write(0xC000, 0), Write(0xE001, 0), Frames(1)},
       {.prg = {0, 1, 62, 63}, .mirror = 0, .irq_lines = IrqLines({})}},
      {"no pattern ROM: mirroring still follows, pattern writes dropped",
       Cart(95, 2, 0),
       Bank(1, 0x20),
       {.ppu = kRamPages, .mirror = 2}},
  };
  RunBoardCases(cases);
}

TEST(Mapper112, RegisterMap) {
  const BoardCase cases[] = {
      {"$A000 numbering: 0 R6, 1 R7, 2 R0, 3 R1, 4-7 R2-R5",
       Cart(112),
       Join({Bank(0, 9, 0x8000, 0xA000), Bank(1, 10, 0x8000, 0xA000), Bank(2, 0x11, 0x8000, 0xA000),
             Bank(3, 0x20, 0x8000, 0xA000), Bank(7, 0x30, 0x8000, 0xA000)}),
       {.prg = {9, 10, 62, 63}, .ppu = {0x10, 0x11, 0x20, 0x21, 4, 5, 6, 0x30}}},
      {"$8001 is the mirroring register, not bank data",
       Cart(112),
       {Write(0x8000, 0), Write(0x8001, 1), Check({.prg = {0, 1, 62, 63}, .mirror = 1}),
        Write(0x8001, 0)},
       {.mirror = 0}},
      {"$8001 skipped on a four-screen cartridge; $E000 is not",
       {.mapper = 112, .prg_count = 8, .chr_count = 8, .four_screen = true},
       {Write(0x8001, 0), Check({.mirror = 4}), Write(0xE000, 1)},
       {.mirror = 0}},
      {"$E000 = 0 vertical and the counter stops; $E000 = 1 horizontal",
       Cart(112),
       {Write(0xC000, 0), Write(0xE001, 0), Line(5), Check({.irq_lines = IrqLines({5})}),
        Write(0xE000, 0), Check({.mirror = 1}), Lines(6, 8), Write(0xE000, 1)},
       {.mirror = 0, .irq_lines = IrqLines({})}},
      {"bank select layout bits as MMC3",
       Cart(112),
       Join({Bank(0, 9, 0x8000, 0xA000), {Write(0x8000, 0xC0)}}),
       {.prg = {62, 1, 9, 63}, .ppu = {4, 5, 6, 7, 0, 1, 2, 3}}},
  };
  RunBoardCases(cases);
}

TEST(Mapper114, ResetRegister) {
  // The first case sets both layout bits, moves R6, R7 and R2 and starts the counter, so the
  // power-on result proves that the reset clears the select byte as well as the registers. The
  // battery case sends the same $6000 = 0 and expects R6 to keep 9.
  const BoardCase cases[] = {
      {"$6000 = 0 brings back the power-on banks and stops the counter",
       Cart(114),
       Join({Bank(0xC6, 9),
             Bank(0x87, 3),
             Bank(0x82, 0x30),
             {Write(0xC000, 0), Write(0xE001, 0), Write(0x6000, 0), Lines(0, 3)}}),
       {.prg = {0, 1, 62, 63}, .ppu = ChrRun(0), .irq_lines = IrqLines({})}},
      {"$6000 = 1, $6001 = 0 and battery cartridges do nothing",
       {.mapper = 114, .prg_count = 32, .chr_count = 8, .battery = true},
       Join({Bank(6, 9), {Write(0x6000, 0)}}),
       {.prg = {9, 1, 62, 63}}},
      {"$6000 = 1 and $6001 = 0 are not the reset",
       Cart(114),
       Join({Bank(6, 9), {Write(0x6000, 1), Write(0x6001, 0)}}),
       {.prg = {9, 1, 62, 63}}},
      {"$A000: bit 0 set horizontal, clear vertical",
       Cart(114),
       {Write(0xA000, 1), Check({.mirror = 0}), Write(0xA000, 0)},
       {.mirror = 1}},
  };
  RunBoardCases(cases);
}

// The block counter of 112, 114, 116 and 118 at their own addresses.
TEST(BlockCounter, Mappers112To118) {
  const BoardCase cases[] = {
      {"112: counter 2 fires on the third counted line, then every latch + 1",
       Cart(112),
       {Write(0xC001, 1), Write(0xC000, 2), Write(0xE001, 0), Lines(0, 7)},
       {.irq_lines = IrqLines({2, 4, 6})}},
      {"114: $C000 alone does not start it",
       Cart(114),
       {Write(0xC000, 0), Lines(0, 3), Check({.irq_lines = IrqLines({})}), Write(0xE001, 0),
        Line(4)},
       {.irq_lines = IrqLines({4})}},
      {"116: one $C000 write loads and starts",
       Cart(116),
       {Write(0xC001, 5), Write(0xC000, 2), Lines(0, 9)},
       {.irq_lines = IrqLines({2, 8})}},
      {"116: $E000 stops it",
       Cart(116),
       {Write(0xC000, 2), Write(0xE000, 0), Frames(1)},
       {.irq_lines = IrqLines({})}},
      {"118: latch 0, counter 0: every counted line; lines 240-262 and rendering off not",
       Cart(118),
       {Write(0xE001, 0), Lines(237, 262), Lines(0, 1, 0x00), Lines(2, 3, 0x10)},
       {.irq_lines = IrqLines({237, 238, 239, 2, 3})}},
  };
  RunBoardCases(cases);
}

TEST(Mapper118, PatternBit7PicksTheScreen) {
  // Bit 7 set picks the first page and clear the second, for the pattern selects 0-5. The same $80
  // also goes to the register and wraps: $80 modulo 64 = 0, for pattern and program banks alike.
  const BoardCase cases[] = {
      {"select 2, $80: the first page",
       Cart(118),
       Bank(2, 0x80),
       {.ppu = {0, 1, 2, 3, 0x80 % 64, 5, 6, 7}, .mirror = 3}},
      {"select 0, $3F: the second page; R0 drops bit 0",
       Cart(118),
       Bank(0, 0x3F),
       {.ppu = {0x3E, 0x3F, 2, 3, 4, 5, 6, 7}, .mirror = 2}},
      {"select 6, $80: R6 only, name tables alone",
       Cart(118),
       Bank(6, 0x80),
       {.prg = {0x80 % 64, 1, 62, 63}, .mirror = 0}},
      {"$A000 is not decoded", Cart(118), {Write(0xA000, 1), Write(0xA000, 0)}, {.mirror = 0}},
      {"no pattern ROM: the screen still follows bit 7",
       Cart(118, 2, 0),
       Bank(5, 0x80),
       {.ppu = kRamPages, .mirror = 3}},
  };
  RunBoardCases(cases);
}

TEST(Mapper116, BanksAsMmc3) {
  // Sizes that are not powers of two wrap by remainder, not by mask: $FF = 255 modulo 6 program
  // banks is 3, and the pair value $FE = 254 modulo 24 pattern banks is 14.
  const BoardCase cases[] = {
      {"$8000/$8001 as MMC3, $A000 mirroring",
       Cart(116, 4, 2),
       Join({Bank(7, 6), Bank(1, 0x0D), {Write(0xA000, 0)}}),
       {.prg = {0, 6, 6, 7}, .ppu = {0, 1, 12, 13, 4, 5, 6, 7}, .mirror = 1}},
      {"odd sizes wrap each window",
       Cart(116, 3, 3),
       Join({Bank(6, 0xFF), Bank(0, 0xFF)}),
       {.prg = {3, 1, 4, 5}, .ppu = {14, 15, 2, 3, 4, 5, 6, 7}}},
  };
  RunBoardCases(cases);
}

}  // namespace
