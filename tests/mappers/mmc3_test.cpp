// Mapper 4 (MMC3): the command/data pair with its two layout bits, the
// mirroring register, and the scanline counter with its IRQ request.
#include <gtest/gtest.h>

#include "tests/support/board_kit.h"

namespace {

// Checks mapper 4 through tables of cases: each names a cartridge, a list of steps (register
// writes, scanlines to run, intermediate checks) and the state expected at the end, and
// RunBoardCases plays them. Bank supplies the select and data pair that most bank cases are built
// from. The default cartridge has 16 program banks of 8 KB and 128 pattern banks of 1 KB, so the
// values used with it stay in range; smaller and odd sizes appear where wrapping is the point.
constexpr CartSpec k128K = {.mapper = 4, .prg_count = 8, .chr_count = 16};

// Bank select r, then data v.
std::vector<BoardStep> Bank(int r, u8 v, u8 layout = 0) {
  // The select write comes first because $8001 stores into the register chosen last. It also
  // rewrites both layout bits, so a plain Bank call after $8000 = $40 would put the program
  // windows back.
  return {Write(0x8000, u8(layout | r)), Write(0x8001, v)};
}

TEST(Mmc3, BankRegistersAndLayouts) {
  // Bank numbers wrap by remainder, not by masking: 48 KB is 6 banks, so 200 becomes 200 - 33 * 6
  // = 2. A 2 KB register drops bit 0 before it wraps: $FF becomes 254 and 255, which in 8 banks
  // are 6 and 7. For the decoding case, $9FFE & $E001 = $8000, $9FFF gives $8001 and $BFFE gives
  // $A000.
  const BoardCase cases[] = {
      {"power-on 128 KB", k128K, {}, {.prg = {0, 1, 14, 15}, .ppu = {0, 1, 2, 3, 4, 5, 6, 7}}},
      {"$40 to $8000 moves bank 14 to $8000 and R6 to $C000 at once",
       k128K,
       {Write(0x8000, 0x40)},
       {.prg = {14, 1, 0, 15}}},
      {"R6 and R7 in both layouts",
       k128K,
       Join({Bank(6, 3), Bank(7, 5), {Check({.prg = {3, 5, 14, 15}}), Write(0x8000, 0x46)}}),
       {.prg = {14, 5, 3, 15}}},
      {"2 KB registers drop bit 0; bit 7 swaps the halves",
       k128K,
       Join({Bank(0, 0x0B),
             Bank(1, 0x21),
             Bank(2, 0x40),
             Bank(5, 0x7F),
             {Check({.ppu = {10, 11, 32, 33, 64, 5, 6, 127}}), Write(0x8000, 0x80)}}),
       {.ppu = {64, 5, 6, 127, 10, 11, 32, 33}}},
      {"registers are decoded on address & $E001",
       k128K,
       {Write(0x9FFE, 7), Write(0x9FFF, 9), Write(0xBFFE, 0)},
       {.prg = {0, 9, 14, 15}, .mirror = 1}},
      {"one pattern unit: each bank wraps, the +1 included",
       {.mapper = 4, .prg_count = 8, .chr_count = 1},
       Join({Bank(0, 0xFF), Bank(2, 0x0D)}),
       {.ppu = {6, 7, 2, 3, 5, 5, 6, 7}}},
      {"one 16 KB unit",
       {.mapper = 4, .prg_count = 1, .chr_count = 1},
       Join({{Check({.prg = {0, 1, 0, 1}})}, Bank(6, 0xFF)}),
       {.prg = {1, 1, 0, 1}}},
      {"odd size (48 KB): fixed banks 4 and 5, R6 = 200 -> 2",
       {.mapper = 4, .prg_count = 3, .chr_count = 1},
       Bank(6, 200),
       {.prg = {2, 1, 4, 5}}},
      {"no pattern ROM: pattern writes dropped, windows stay on PpuRam 0-7",
       {.mapper = 4, .prg_count = 2, .chr_count = 0},
       Join({Bank(0, 8), Bank(2, 9), {Write(0x8000, 0x80)}, Bank(6, 2)}),
       {.prg = {2, 1, 2, 3}, .ppu = kRamPages}},
      {"255 units: fixed banks 508 and 509, R6 reaches bank 255",
       {.mapper = 4, .prg_count = 255, .chr_count = 1},
       Bank(6, 0xFF),
       {.prg = {255, 1, 508, 509}}},
  };
  RunBoardCases(cases);
}

TEST(Mmc3, Mirroring) {
  // The expected mirror codes run opposite to the register bit: 0 is horizontal, 1 vertical, and 4
  // marks four-screen.
  const BoardCase cases[] = {
      {"$A000 bit 0: 0 vertical, 1 horizontal",
       k128K,
       {Write(0xA000, 0), Check({.mirror = 1}), Write(0xA000, 0xFF)},
       {.mirror = 0}},
      {"$A000 leaves four-screen name tables alone",
       {.mapper = 4, .prg_count = 8, .chr_count = 16, .four_screen = true},
       {Write(0xA000, 0), Write(0xA000, 1)},
       {.ppu = {kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, Page(8), Page(9), Page(10),
                Page(11)},
        .mirror = 4}},
      {"$A001 is ignored",
       k128K,
       {Write(0xA001, 0x00), Write(0xA001, 0xFF)},
       {.prg = {0, 1, 14, 15}, .mirror = 0}},
  };
  RunBoardCases(cases);
}

TEST(Mmc3, ScanlineCounter) {
  const BoardCase cases[] = {
      {"latch 10, $C001 during line 100: request from line 110 until acknowledged",
       k128K,
       {Write(0xC000, 10), Write(0xE001, 0), At(100), Write(0xC001, 0), Lines(100, 109),
        Check({.irq_lines = IrqLines({})}), Lines(110, 113),
        Check({.irq_lines = IrqLines({110, 111, 112, 113})}), Write(0xE000, 0), Lines(114, 120)},
       {.irq_lines = IrqLines({})}},
      {"latch 5, $C001 during vertical blank: line 0 loads and counts, request at line 4",
       k128K,
       {Write(0xC000, 5), Write(0xE001, 0), At(250), Write(0xC001, 0), Lines(250, 262),
        Lines(0, 4)},
       {.irq_lines = IrqLines({4})}},
      {"latch 0: the same line fires, and every counted line after it",
       k128K,
       {Write(0xC000, 0), Write(0xE001, 0), At(50), Write(0xC001, 0), Line(50),
        Check({.irq_lines = IrqLines({50})}), Write(0xE001, 0), Line(51)},
       {.irq_lines = IrqLines({51})}},
      {"rendering off: the counter stands, a pending request is still raised",
       k128K,
       {Write(0xC000, 2), Write(0xE001, 0), At(20), Write(0xC001, 0), Lines(20, 21, 0x00),
        Lines(20, 22, 0x08), Check({.irq_lines = IrqLines({22})}), Lines(23, 25, 0x00),
        Check({.irq_lines = IrqLines({23, 24, 25})}), Write(0xE000, 0), Lines(26, 28, 0x00)},
       {.irq_lines = IrqLines({})}},
      {"lines 240-262 are not counted",
       k128K,
       {Write(0xC000, 12), Write(0xE001, 0), At(230), Write(0xC001, 0), Lines(230, 262, 0x10),
        Check({.irq_lines = IrqLines({})}), Lines(0, 3, 0x10)},
       {.irq_lines = IrqLines({2, 3})}},
      {"disabled, the counter keeps running and reloads",
       k128K,
       {Write(0xC000, 5), Write(0xE001, 0), At(0), Write(0xC001, 0), Line(0), Write(0xE000, 0),
        Lines(1, 5), Check({.irq_lines = IrqLines({})}), Write(0xE001, 0), Lines(6, 11)},
       {.irq_lines = IrqLines({11})}},
      {"no request without $E001",
       k128K,
       {Write(0xC000, 3), At(0), Write(0xC001, 0), Frames(2)},
       {.irq = 1, .irq_lines = IrqLines({})}},
  };
  RunBoardCases(cases);
}

// The way a game splits the screen: each vertical blank reloads and enables,
// the handler acknowledges and disables; the request comes on the same line
// of every frame.
TEST(Mmc3, SplitEveryFrame) {
  BoardCase c{"split at line 100, three frames", k128K, {Write(0xC000, 100)}, {}};
  for (int frame = 0; frame < 3; frame++) {
    c.steps.insert(c.steps.end(),
                   {At(250), Write(0xC001, 0), Write(0xE001, 0), Lines(250, 262), Lines(0, 99),
                    Check({.irq_lines = IrqLines({99})}), Write(0xE000, 0), Lines(100, 249),
                    Check({.irq_lines = IrqLines({})})});
  }
  RunBoardCase(c);
}

}  // namespace
