// MMC3-based multi-game boards 44, 45, 47, 49 with their outer registers and
// block counter, and board 64 (RAMBO-1 style command set).
#include <gtest/gtest.h>

#include "tests/mappers/mmc3_steps.h"
#include "tests/support/board_kit.h"

namespace {

using namespace mmc3_steps;

// 1 MB of program ROM (128 banks) and 1 MB of pattern ROM (1024 banks): room
// for every block.
CartSpec Big(int mapper) { return {.mapper = mapper, .prg_count = 64, .chr_count = 128}; }

// Checks the outer registers that let boards 44, 45, 47 and 49 pick a block of a larger image, and
// the separate command set of board 64. An MMC3-style bank number is first cut to the size of the
// block, then combined with the block's base, and the result wraps to the image. Tables of writes
// and expected windows go through RunBoardCases, while the line counter shared by the four block
// boards has a test of its own. Bank writes carry the layout bits in the select byte, so a case
// that wants a swapped layout sets it last or repeats it in each select.
TEST(Mapper44, BlocksAndLayouts) {
  // A block starts at 16 times its number in program banks and 128 times in pattern banks, so
  // block 6 starts at 96 and 768. In the case with both layout bits, $FA keeps its low three bits,
  // 2, giving bases 32 and 256: R6 = 3 becomes 35 and R2 = 9 becomes 265. The $C0 write comes
  // after the Bank calls because their selects clear the layout bits. With one 16 KB unit, $A001 =
  // 3 gives base 48, and 48 and 49 wrap to 0 and 1.
  const BoardCase cases[] = {
      {"power-on: block 0 in MMC3 layout", Big(44), {}, {.prg = {0, 1, 14, 15}, .ppu = ChrRun(0)}},
      {"$A001 = 7 selects block 6: program from bank 96, pattern from bank 768",
       Big(44),
       {Write(0xA001, 7)},
       {.prg = {96, 97, 110, 111}, .ppu = ChrRun(768)}},
      {"block 2 with R6 = 3 and both layout bits",
       Big(44),
       Join({Bank(6, 3), Bank(2, 9), {Write(0xA001, 0xFA), Write(0x8000, 0xC0)}}),
       {.prg = {46, 33, 35, 47}, .ppu = {265, 261, 262, 263, 256, 257, 258, 259}}},
      {"one 16 KB unit: block banks wrap inside the image",
       {.mapper = 44, .prg_count = 1, .chr_count = 1},
       {Write(0xA001, 3)},
       {.prg = {0, 1, 0, 1}, .ppu = ChrRun(0)}},
      {"no pattern ROM: pattern writes dropped, pages stay in PpuRam",
       {.mapper = 44, .prg_count = 8, .chr_count = 0},
       Join({Bank(0, 8), Bank(2, 9), {Write(0xA001, 1), Write(0x8000, 0x80)}}),
       {.prg = {0, 1, 14, 15}, .ppu = kRamPages}},
      {"$A000 as MMC3, skipped on four-screen cartridges",
       {.mapper = 44, .prg_count = 8, .chr_count = 8, .four_screen = true},
       {Write(0xA000, 0)},
       {.mirror = 4}},
      {"$A000 bit 0: vertical, horizontal",
       Big(44),
       {Write(0xA000, 0), Check({.mirror = 1}), Write(0xA000, 1)},
       {.mirror = 0}},
  };
  RunBoardCases(cases);
}

// The block counter: $C000 loads the counter, $C001 the latch; the value
// read before each decrement decides (0 for 44/45/49, 1 for 47).
TEST(BlockCounter, Mappers44To49) {
  const BoardCase cases[] = {
      {"44: $C000 = 3 fires on the fourth counted line, then every latch + 1 lines",
       Big(44),
       {Write(0xC001, 2), Write(0xC000, 3), Write(0xE001, 0), Lines(10, 20)},
       {.irq_lines = IrqLines({13, 16, 19})}},
      {"47: $C000 = 3 fires on the third counted line (read value 1)",
       {.mapper = 47, .prg_count = 16, .chr_count = 16},
       {Write(0xC001, 2), Write(0xC000, 3), Write(0xE001, 0), Lines(10, 16)},
       {.irq_lines = IrqLines({12, 14, 16})}},
      {"45: the same counter, fires on 0",
       {.mapper = 45, .prg_count = 8, .chr_count = 8},
       {Write(0xC001, 0), Write(0xC000, 1), Write(0xE001, 0), Lines(0, 3)},
       {.irq_lines = IrqLines({1, 2, 3})}},
      {"49: vertical blank and rendering off are not counted; $E000 stops it",
       {.mapper = 49, .prg_count = 8, .chr_count = 8},
       {Write(0xC000, 1), Write(0xE001, 0), Lines(239, 262), Lines(0, 5, 0x00), Line(6),
        Check({.irq_lines = IrqLines({6})}), Write(0xE000, 0), Frames(1)},
       {.irq_lines = IrqLines({})}},
      {"44: no pending flag: each request is raised once",
       Big(44),
       {Write(0xC001, 9), Write(0xC000, 0), Write(0xE001, 0), Lines(0, 5)},
       {.irq_lines = IrqLines({0})}},
  };
  RunBoardCases(cases);
}

TEST(Mapper47, BlockAt6000) {
  // Holds exactly two blocks: 32 program banks and 256 pattern banks.
  const CartSpec k47 = {.mapper = 47, .prg_count = 16, .chr_count = 32};
  // Only bit 0 of the value counts, so $FF selects the same block as 1. Inside block 1 the bases
  // are 16 and 128: R7 = 4 shows bank 20 and R5 = $0A shows 138. The mirroring case starts from a
  // vertical header because $A000 = 1 would turn it horizontal if the board decoded it.
  const BoardCase cases[] = {
      {"$6000 = 1 selects the second block",
       k47,
       {Write(0x6000, 0xFF)},
       {.prg = {16, 17, 30, 31}, .ppu = ChrRun(128)}},
      {"only exactly $6000",
       k47,
       {Write(0x6001, 1), Write(0x7000, 1)},
       {.prg = {0, 1, 14, 15}, .ppu = ChrRun(0)}},
      {"a battery cartridge never reaches the register",
       {.mapper = 47, .prg_count = 16, .chr_count = 32, .battery = true},
       {Write(0x6000, 1)},
       {.prg = {0, 1, 14, 15}}},
      {"$A000 and $A001 do nothing: the header arrangement stays",
       {.mapper = 47, .prg_count = 16, .chr_count = 32, .vertical = true},
       {Write(0xA000, 1), Write(0xA001, 1)},
       {.prg = {0, 1, 14, 15}, .mirror = 1}},
      {"block 1, MMC3 registers inside it",
       k47,
       Join({{Write(0x6000, 1)}, Bank(7, 4), Bank(5, 0x0A)}),
       {.prg = {16, 20, 30, 31}, .ppu = {128, 129, 130, 131, 132, 133, 134, 138}}},
  };
  RunBoardCases(cases);
}

TEST(Mapper49, OuterValue) {
  const CartSpec k49 = {.mapper = 49, .prg_count = 32, .chr_count = 64};
  // $A001 bit 7 has to be set before a write to $6000-$7FFF reaches the outer register, so the
  // cases that use it open with that write. Bit 0 of the outer value chooses between MMC3 layout
  // and a whole 32 KB bank: $20 has it clear and names bank 2, which is 8 KB banks 8 to 11. With
  // it set, the top two bits name the block: $41 is block 1, where R6 = $25 keeps its low four
  // bits and gives 16 + 5 = 21. $C1 is block 3, where pattern value $FF gives 3 * 128 + 127 = 511.
  const BoardCase cases[] = {
      {"power-on: first 32 KB and first 8 KB", k49, {}, {.prg = {0, 1, 2, 3}, .ppu = ChrRun(0)}},
      {"$A001 bit 7 clear: $6000-$7FFF change nothing but SaveRam",
       k49,
       {Write(0xA001, 0x7F), Write(0x6000, 0x41), Write(0x7FFF, 0x41)},
       {.prg = {0, 1, 2, 3}, .ppu = ChrRun(0)}},
      {"outer $01: MMC3 layout in block 0",
       k49,
       {Write(0xA001, 0x80), Write(0x6123, 0x01)},
       {.prg = {0, 1, 14, 15}, .ppu = ChrRun(0)}},
      {"outer $41: block 1, program banks 16-31, pattern banks from 128",
       k49,
       Join({{Write(0xA001, 0x80), Write(0x6000, 0x41)}, Bank(6, 0x25)}),
       {.prg = {21, 17, 30, 31}, .ppu = ChrRun(128)}},
      {"outer $20: 32 KB bank 2",
       k49,
       {Write(0xA001, 0x80), Write(0x7000, 0x20)},
       {.prg = {8, 9, 10, 11}}},
      {"pattern values keep their low 7 bits inside the block",
       k49,
       Join({{Write(0xA001, 0x80), Write(0x6000, 0xC1)}, Bank(2, 0xFF)}),
       {.ppu = {384, 385, 386, 387, 511, 389, 390, 391}}},
      {"$8000: a bit-6 change moves the program windows, a bit-7 change the pattern windows",
       k49,
       {Write(0xA001, 0x80), Write(0x6000, 0x01), Write(0x8000, 0x40),
        Check({.prg = {14, 1, 0, 15}, .ppu = ChrRun(0)}), Write(0x8000, 0xC0)},
       {.prg = {14, 1, 0, 15}, .ppu = {4, 5, 6, 7, 0, 1, 2, 3}}},
      {"no pattern ROM: values are kept but the windows stay in PpuRam",
       {.mapper = 49, .prg_count = 8, .chr_count = 0},
       Join({{Write(0xA001, 0x80), Write(0x6000, 0xC1)}, Bank(0, 6), {Write(0x8000, 0x80)}}),
       {.prg = {0, 1, 14, 15}, .ppu = kRamPages}},
      {"odd size, outer $C1: block 3 of a 48 KB image wraps",
       {.mapper = 49, .prg_count = 3, .chr_count = 1},
       {Write(0xA001, 0x80), Write(0x6000, 0xC1)},
       {.prg = {0, 1, 4, 5}}},
  };
  RunBoardCases(cases);
}

TEST(Mapper45, OuterRegisters) {
  const CartSpec k45 = {.mapper = 45, .prg_count = 32, .chr_count = 64};
  // O2 = $0F: pattern mask $FF, so the results are the raw values.
  const BoardStep kMaskAll = Write(0x6000, {0x00, 0x00, 0x0F, 0x00});
  // Four successive writes to $6000 fill O0 to O3, then the position returns to O0. Pattern
  // results are (value & mask) | O0, an OR and not a sum: with O0 = 5 the values 0 to 7 become 5,
  // 5, 7, 7, 5, 5, 7, 7. The power-on windows do not pass through the mask; the first pattern
  // write recomputes all eight, which is why one Bank call under O2 = 0 clears them all. In the 48
  // KB image the fixed slots hold banks 4 and 5; O1 = $30 makes them 52 and 53, which wrap by 6 to
  // 4 and 5 again.
  const BoardCase cases[] = {
      {"power-on: banks 0, 1, PB-2, PB-1 and the first 8 KB",
       k45,
       {},
       {.prg = {0, 1, 62, 63}, .ppu = ChrRun(0)}},
      {"$00, $10, $8F, $30: program (slot & $0F) | $10, pattern mask $FF",
       k45,
       {Write(0x6000, {0x00, 0x10, 0x8F, 0x30})},
       {.prg = {16, 17, 30, 31}, .ppu = ChrRun(0)}},
      {"the write position runs on: a fifth write lands in O0",
       k45,
       {Write(0x6000, {0x00, 0x10, 0x8F, 0x30, 0x05})},
       {.prg = {16, 17, 30, 31}, .ppu = {5, 5, 7, 7, 5, 5, 7, 7}}},
      {"O2 = $19: mask 3 and +256",
       k45,
       {Write(0x6000, {0x40, 0x00, 0x19, 0x00})},
       {.ppu = {320, 321, 322, 323, 320, 321, 322, 323}}},
      {"only exactly $6000 is the register",
       k45,
       {Write(0x6001, 0x10), Write(0x7000, 0x10)},
       {.prg = {0, 1, 62, 63}}},
      {"bit 6 exchanges the $8000 and $C000 slots; command 6 then writes the $C000 slot",
       k45,
       Join({{Write(0x8000, 0x40), Check({.prg = {62, 1, 0, 63}})}, Bank(0x46, 5), Bank(0x47, 9)}),
       {.prg = {62, 9, 5, 63}}},
      {"O2 = 0 masks every pattern value to O0",
       k45,
       Bank(2, 0x15),
       {.ppu = {0, 0, 0, 0, 0, 0, 0, 0}}},
      {"commands 0 and 1 store a 2 KB pair, 2-5 single banks",
       k45,
       Join({{kMaskAll}, Bank(0, 0x21), Bank(1, 0x10), Bank(3, 0x33)}),
       {.ppu = {0x20, 0x21, 0x10, 0x11, 4, 0x33, 6, 7}}},
      {"bit 7 exchanges raw values and results; a later write lands in its raw entry",
       k45,
       Join({{kMaskAll, Write(0x8000, 0x80), Check({.ppu = {4, 5, 6, 7, 0, 1, 2, 3}})},
             Bank(0x82, 0x20)}),
       {.ppu = {0x20, 1, 2, 3, 4, 5, 6, 7}}},
      {"$A000 ignores the four-screen flag",
       {.mapper = 45, .prg_count = 8, .chr_count = 8, .four_screen = true},
       {Write(0xA000, 1)},
       {.mirror = 0}},
      {"no pattern ROM: pattern windows stay in PpuRam",
       {.mapper = 45, .prg_count = 2, .chr_count = 0},
       Join({{Write(0x6000, {0x03, 0x00, 0x1F, 0x00})}, Bank(2, 9), {Write(0x8000, 0x80)}}),
       {.prg = {0, 1, 2, 3}, .ppu = kRamPages}},
      {"a 48 KB image: O1 = $30 wraps",
       {.mapper = 45, .prg_count = 3, .chr_count = 1},
       {Write(0x6000, {0x00, 0x30, 0x00, 0x00})},
       {.prg = {0, 1, 4, 5}}},
  };
  RunBoardCases(cases);
}

TEST(Mapper64, CommandSet) {
  const CartSpec k64 = {.mapper = 64, .prg_count = 8, .chr_count = 8};
  // A data write moves just the windows of its own command, and earlier windows keep their banks
  // when the layout bits change. That is how the 2 KB case ends with both halves filled by
  // commands 0 and 1. Unlike MMC3, bit 0 of a 2 KB value is kept: $0B shows 11 and 12, and in an
  // 8-bank image 7 is followed by 8, wrapped to 0. With select bit 6 clear, commands 6, 7 and 15
  // serve $8000, $A000 and $C000; with it set they serve $A000, $C000 and $8000. The window at
  // $E000 stays on the last bank, 15.
  const BoardCase cases[] = {
      {"power-on: the last bank in all four windows, first 8 KB",
       k64,
       {},
       {.prg = {15, 15, 15, 15}, .ppu = ChrRun(0)}},
      {"2 KB commands take odd banks; layout bit 7 moves them to $1000",
       k64,
       Join({Bank(0, 0x0B),
             Bank(1, 0x14),
             {Check({.ppu = {11, 12, 20, 21, 4, 5, 6, 7}})},
             Bank(0x80, 0x21),
             Bank(0x81, 0x30)}),
       {.ppu = {11, 12, 20, 21, 0x21, 0x22, 0x30, 0x31}}},
      {"1 KB commands 2-5, swapped by layout bit 7",
       k64,
       Join({Bank(2, 40), Bank(5, 43), Bank(0x83, 50), Bank(0x84, 51)}),
       {.ppu = {0, 50, 51, 3, 40, 5, 6, 43}}},
      {"commands 8 and 9 ignore the layout bit",
       k64,
       Join({Bank(0x88, 33), Bank(0x09, 34)}),
       {.ppu = {0, 33, 2, 34, 4, 5, 6, 7}}},
      {"program commands 6, 7, 15 in both layouts",
       k64,
       Join({Bank(6, 1),
             Bank(7, 2),
             Bank(15, 3),
             {Check({.prg = {1, 2, 3, 15}})},
             Bank(0x46, 4),
             Bank(0x47, 5),
             Bank(0x4F, 6)}),
       {.prg = {6, 4, 5, 15}}},
      {"$8000 alone moves nothing; commands 10-14 do nothing",
       k64,
       Join({Bank(6, 1), {Write(0x8000, 0xC0)}, Bank(10, 7), Bank(14, 7)}),
       {.prg = {1, 15, 15, 15}, .ppu = ChrRun(0)}},
      {"only exactly $8000 and $8001 decode",
       k64,
       {Write(0x8000, 6), Write(0x8003, 2), Write(0x9001, 3), Write(0xC001, 4)},
       {.prg = {15, 15, 15, 15}}},
      {"$A000-$AFFF: bit 0 clear horizontal, set vertical; $B000 is not decoded",
       k64,
       {Write(0xA000, 0), Check({.mirror = 0}), Write(0xAFFF, 1), Write(0xB000, 0)},
       {.mirror = 1}},
      {"one pattern unit: the second half of a 2 KB bank wraps too",
       {.mapper = 64, .prg_count = 8, .chr_count = 1},
       Bank(0, 7),
       {.ppu = {7, 0, 2, 3, 4, 5, 6, 7}}},
      {"no pattern ROM: pattern commands ignored",
       {.mapper = 64, .prg_count = 8, .chr_count = 0},
       Join({Bank(0, 7), Bank(2, 3), Bank(8, 1)}),
       {.ppu = kRamPages}},
      {"odd size: power-on and bank 200 wrap",
       {.mapper = 64, .prg_count = 3, .chr_count = 1},
       Bank(6, 200),
       {.prg = {2, 5, 5, 5}}},
  };
  RunBoardCases(cases);
}

}  // namespace
