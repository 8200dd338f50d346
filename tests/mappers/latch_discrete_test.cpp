// The discrete-logic boards 2, 3, 7, 8, 11, 13, 34 and 66: power-on layout,
// the fields of the latch, and the hostile shapes (odd sizes, one 16 KB unit,
// no pattern ROM), where every window wraps on its own inside the image.
#include <gtest/gtest.h>

#include "tests/support/board_kit.h"

namespace {

// Lists consecutive 1 KB bank numbers for the .ppu field. The default of eight fills $0000-$1FFF,
// so callers pass the 8 KB pattern bank times 8: bank 3 is ChrRun(24), which gives 24 to 31. The
// numbers are not wrapped here; a row must pass the bank left after wrapping.
std::vector<int> ChrRun(int first, int count = 8) {
  std::vector<int> banks;
  for (int i = 0; i < count; i++) banks.push_back(first + i);
  return banks;
}

// Only the 16 KB at $8000 switches, and the bank is reduced modulo the number of units, not
// masked: 4 on a three-unit image becomes 1, which is 8 KB banks 2 and 3. Any address from $8000
// up reaches the latch, as the $C123 and $FFFF writes show.
TEST(UxRom, Mapper2) {
  // Writing 3 and then 7 moves only the low window, which ends on the same last 16 KB as the fixed
  // one. With a single unit every value wraps to 0, so both halves show banks 0 and 1.
  const BoardCase cases[] = {
      {"power-on: first 16 KB low, last 16 KB high, pattern RAM untouched",
       {.mapper = 2, .prg_count = 8, .chr_count = 0},
       {},
       {.prg = {0, 1, 14, 15}, .ppu = kRamPages}},
      {"write 9 selects 16 KB bank 9 mod 8 = 1",
       {.mapper = 2, .prg_count = 8, .chr_count = 0},
       {Write(0xC123, 9)},
       {.prg = {2, 3, 14, 15}}},
      {"$C000-$FFFF stays on the last 16 KB",
       {.mapper = 2, .prg_count = 8, .chr_count = 0},
       {Write(0x8000, 3), Write(0xFFFF, 7)},
       {.prg = {14, 15, 14, 15}}},
      {"odd size: 16 KB bank 4 mod 3",
       {.mapper = 2, .prg_count = 3, .chr_count = 0},
       {Write(0x8000, 4)},
       {.prg = {2, 3, 4, 5}}},
      {"one 16 KB unit",
       {.mapper = 2, .prg_count = 1, .chr_count = 0},
       {Write(0x8000, 0xFF)},
       {.prg = {0, 1, 0, 1}}},
      {"pattern ROM on the board is never mapped",
       {.mapper = 2, .prg_count = 2, .chr_count = 1},
       {Write(0x8000, 1)},
       {.prg = {2, 3, 2, 3}, .ppu = kRamPages}},
      {"mirroring from the header",
       {.mapper = 2, .prg_count = 2, .chr_count = 0, .vertical = true},
       {Write(0x8000, 0xFF)},
       {.mirror = 1}},
      {"large (256 KB)",
       {.mapper = 2, .prg_count = 16, .chr_count = 0},
       {Write(0x8000, 0x0E)},
       {.prg = {28, 29, 30, 31}}},
  };
  RunBoardCases(cases);
}

// The latch moves the whole 8 KB pattern window and leaves the program alone. Three pattern units
// tell a true remainder from a bit mask: 5 mod 3 is 2 and starts at 16, while 5 AND 3 would be 1
// and start at 8.
TEST(CnRom, Mapper3) {
  // A lone 16 KB unit must fill the 32 KB program space, so 8 KB banks 2 and 3 wrap to 0 and 1.
  const BoardCase cases[] = {
      {"power-on, one 16 KB unit twice, first 8 KB pattern ROM",
       {.mapper = 3, .prg_count = 1, .chr_count = 4},
       {},
       {.prg = {0, 1, 0, 1}, .ppu = kRomChr0}},
      {"power-on, first 32 KB",
       {.mapper = 3, .prg_count = 4, .chr_count = 4},
       {},
       {.prg = {0, 1, 2, 3}}},
      {"write 6 selects 8 KB bank 6 mod 4 = 2",
       {.mapper = 3, .prg_count = 2, .chr_count = 4},
       {Write(0x8000, 6)},
       {.prg = {0, 1, 2, 3}, .ppu = ChrRun(16)}},
      {"odd pattern ROM (3 units): write 5 -> 2",
       {.mapper = 3, .prg_count = 2, .chr_count = 3},
       {Write(0xFFFF, 5)},
       {.ppu = ChrRun(16)}},
      {"no pattern ROM: writes ignored",
       {.mapper = 3, .prg_count = 2, .chr_count = 0},
       {Write(0x8000, 3)},
       {.prg = {0, 1, 2, 3}, .ppu = kRamPages}},
      {"large (256 KB of pattern ROM)",
       {.mapper = 3, .prg_count = 2, .chr_count = 32},
       {Write(0x8000, 0x1F)},
       {.ppu = ChrRun(248)}},
  };
  RunBoardCases(cases);
}

// The low three bits pick a 32 KB bank and bit 4 the one-screen page; until the first write the
// header arrangement holds. $15 gives bank 5, so 5 x 4 = 20 is the first 8 KB bank, with the
// second page.
TEST(AxRom, Mapper7) {
  // In the $10 row kAny leaves the eight pattern slots unchecked, and the four name table slots
  // must all point at PpuRam page 9. The $13, $03 pair keeps the same bank and clears only bit 4,
  // which proves that a later write can go back to the first page. On 48 KB, banks 6 and 7 do not
  // exist and wrap to 0 and 1.
  const BoardCase cases[] = {
      {"power-on: first 32 KB, header arrangement",
       {.mapper = 7, .prg_count = 8, .chr_count = 0, .vertical = true},
       {},
       {.prg = {0, 1, 2, 3}, .mirror = 1}},
      {"$10: first 32 KB, one screen on the second page",
       {.mapper = 7, .prg_count = 8, .chr_count = 0},
       {Write(0x8000, 0x10)},
       {.prg = {0, 1, 2, 3},
        .ppu = {kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, Page(9), Page(9), Page(9), Page(9)},
        .mirror = 2}},
      {"$03: 32 KB bank 3, one screen on the first page",
       {.mapper = 7, .prg_count = 8, .chr_count = 0},
       {Write(0x8000, 0x13), Write(0x8000, 0x03)},
       {.prg = {12, 13, 14, 15}, .mirror = 3}},
      {"one 16 KB unit at load: each window wraps",
       {.mapper = 7, .prg_count = 1, .chr_count = 0},
       {},
       {.prg = {0, 1, 0, 1}}},
      {"odd size: 32 KB bank 1 of 48 KB wraps window by window",
       {.mapper = 7, .prg_count = 3, .chr_count = 0},
       {Write(0x8000, 1)},
       {.prg = {4, 5, 0, 1}}},
      {"large (256 KB): all three bank bits",
       {.mapper = 7, .prg_count = 16, .chr_count = 0},
       {Write(0x8000, 0x15)},
       {.prg = {20, 21, 22, 23}, .mirror = 2}},
  };
  RunBoardCases(cases);
}

// Bits 3-7 pick 16 KB at $8000 and bits 0-2 the 8 KB pattern bank: $1B gives 3 and 3, $FF gives 31
// and 7. $C000 holds the second 16 KB, not the last, so the 512 KB row still expects banks 2 and 3
// there.
TEST(Latch16And8, Mapper8) {
  // Without pattern ROM the program field must still work: $0F gives program bank 1 while the
  // pattern windows stay on PpuRam.
  const BoardCase cases[] = {
      {"power-on",
       {.mapper = 8, .prg_count = 8, .chr_count = 4},
       {},
       {.prg = {0, 1, 2, 3}, .ppu = kRomChr0}},
      {"$1B: 16 KB bank 3 at $8000, 8 KB pattern bank 3; $C000 keeps the second 16 KB",
       {.mapper = 8, .prg_count = 8, .chr_count = 4},
       {Write(0x8000, 0x1B)},
       {.prg = {6, 7, 2, 3}, .ppu = ChrRun(24)}},
      {"program bank wraps on one 16 KB unit",
       {.mapper = 8, .prg_count = 1, .chr_count = 1},
       {Write(0x8000, 0x0F)},
       {.prg = {0, 1, 0, 1}, .ppu = kRomChr0}},
      {"no pattern ROM: pattern field ignored",
       {.mapper = 8, .prg_count = 4, .chr_count = 0},
       {Write(0x8000, 0x0F)},
       {.prg = {2, 3, 2, 3}, .ppu = kRamPages}},
      {"large: all five program and three pattern bits",
       {.mapper = 8, .prg_count = 32, .chr_count = 8},
       {Write(0x8000, 0xFF)},
       {.prg = {62, 63, 2, 3}, .ppu = ChrRun(56)}},
  };
  RunBoardCases(cases);
}

// Bit 0 picks 32 KB of program and bits 4-6 the 8 KB pattern bank, so $21 gives 1 and 2. The
// power-on row leaves .vertical unset and still expects mirroring 1, because the board fixes the
// arrangement itself.
TEST(ColorDreams, Mapper11) {
  // $71 on a single program unit asks for 8 KB banks 4-7, which wrap mod 2 to 0, 1, 0, 1, and
  // pattern bank 7 of one unit wraps to 0.
  const BoardCase cases[] = {
      {"power-on: vertical whatever the header",
       {.mapper = 11, .prg_count = 4, .chr_count = 8},
       {},
       {.prg = {0, 1, 2, 3}, .ppu = kRomChr0, .mirror = 1}},
      {"$21: 32 KB bank 1, pattern bank 2",
       {.mapper = 11, .prg_count = 4, .chr_count = 8},
       {Write(0x8000, 0x21)},
       {.prg = {4, 5, 6, 7}, .ppu = ChrRun(16)}},
      {"bits 1-3 and 7 are not bank bits",
       {.mapper = 11, .prg_count = 4, .chr_count = 8},
       {Write(0x8000, 0x8E)},
       {.prg = {0, 1, 2, 3}, .ppu = kRomChr0}},
      {"one 16 KB unit, one pattern unit",
       {.mapper = 11, .prg_count = 1, .chr_count = 1},
       {Write(0x8000, 0x71)},
       {.prg = {0, 1, 0, 1}, .ppu = kRomChr0}},
      {"no pattern ROM",
       {.mapper = 11, .prg_count = 4, .chr_count = 0},
       {Write(0x8000, 0x71)},
       {.prg = {4, 5, 6, 7}, .ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

// Pattern memory is PpuRam in 4 KB units: $0000 stays on unit 0 and the low two bits choose the
// unit at $1000. Unit 2 starts at 1 KB page 2 x 4 = 8. Bits 4-5 pick the 32 KB program bank, so
// $33 moves both fields to 3.
TEST(CpRom, Mapper13) {
  const BoardCase cases[] = {
      {"power-on: both pattern tables on PpuRam pages 0-3",
       {.mapper = 13, .prg_count = 2, .chr_count = 0},
       {},
       {.prg = {0, 1, 2, 3},
        .ppu = {Page(0), Page(1), Page(2), Page(3), Page(0), Page(1), Page(2), Page(3)}}},
      {"$02: program unchanged, $1000-$1FFF shows PpuRam $2000-$2FFF",
       {.mapper = 13, .prg_count = 2, .chr_count = 0},
       {Write(0x8000, 0x02)},
       {.prg = {0, 1, 2, 3},
        .ppu = {Page(0), Page(1), Page(2), Page(3), Page(8), Page(9), Page(10), Page(11)}}},
      {"$33: 32 KB bank 3, pattern unit 3",
       {.mapper = 13, .prg_count = 8, .chr_count = 0},
       {Write(0x8000, 0x33)},
       {.prg = {12, 13, 14, 15},
        .ppu = {Page(0), Page(1), Page(2), Page(3), Page(12), Page(13), Page(14), Page(15)}}},
      {"one 16 KB unit",
       {.mapper = 13, .prg_count = 1, .chr_count = 0},
       {Write(0x8000, 0x30)},
       {.prg = {0, 1, 0, 1}}},
      {"pattern ROM in the image is never mapped",
       {.mapper = 13, .prg_count = 2, .chr_count = 2},
       {Write(0x8000, 0x01)},
       {.ppu = {Page(0), Page(1), Page(2), Page(3), Page(4), Page(5), Page(6), Page(7)}}},
  };
  RunBoardCases(cases);
}

// Two register sets share this board: the latch from $8000 up takes a 32 KB bank, and $7FFD-$7FFF
// take a 32 KB program bank and two 4 KB pattern banks. Pattern numbers scale by 4 here, so $7FFE
// = 3 shows 1 KB banks 12-15.
TEST(BnRomNina, Mapper34) {
  // A battery takes $7FFD-$7FFF away from the registers: the same writes must leave the windows
  // alone and read back from SaveRam. On one pattern unit there are only two 4 KB banks, so 3
  // wraps to 1 and both halves show banks 4-7.
  const BoardCase cases[] = {
      {"power-on: first 16 KB low, last 16 KB high",
       {.mapper = 34, .prg_count = 8, .chr_count = 4},
       {},
       {.prg = {0, 1, 14, 15}, .ppu = kRomChr0}},
      {"$8000 latch: 32 KB bank 2",
       {.mapper = 34, .prg_count = 8, .chr_count = 4},
       {Write(0x8000, 2)},
       {.prg = {8, 9, 10, 11}}},
      {"$7FFD/$7FFE/$7FFF",
       {.mapper = 34, .prg_count = 8, .chr_count = 4},
       {Write(0x7FFD, 1), Write(0x7FFE, 3), Write(0x7FFF, 1)},
       {.prg = {4, 5, 6, 7}, .ppu = {12, 13, 14, 15, 4, 5, 6, 7}}},
      {"other $6000-$7FFF addresses only store into SaveRam",
       {.mapper = 34, .prg_count = 8, .chr_count = 4},
       {Write(0x7FFC, 1), Read(0x7FFC, 1)},
       {.prg = {0, 1, 14, 15}, .ppu = kRomChr0}},
      {"battery cartridge: $7FFD only lands in SaveRam",
       {.mapper = 34, .prg_count = 8, .chr_count = 4, .battery = true},
       {Write(0x7FFD, 1), Write(0x7FFE, 3), Read(0x7FFD, 1)},
       {.prg = {0, 1, 14, 15}, .ppu = kRomChr0}},
      {"odd size: 32 KB bank 1 of 48 KB wraps",
       {.mapper = 34, .prg_count = 3, .chr_count = 1},
       {Write(0x8000, 1)},
       {.prg = {4, 5, 0, 1}}},
      {"one pattern unit: 4 KB bank wraps",
       {.mapper = 34, .prg_count = 2, .chr_count = 1},
       {Write(0x7FFE, 1), Write(0x7FFF, 3)},
       {.ppu = {4, 5, 6, 7, 4, 5, 6, 7}}},
      {"no pattern ROM: $7FFE/$7FFF ignored",
       {.mapper = 34, .prg_count = 2, .chr_count = 0},
       {Write(0x7FFE, 1), Write(0x7FFF, 3)},
       {.ppu = kRamPages}},
      {"large (2 MB, 256 KB): all six bank bits",
       {.mapper = 34, .prg_count = 128, .chr_count = 32},
       {Write(0x8000, 0x3F), Write(0x7FFE, 0x3F), Write(0x7FFF, 0x3E)},
       {.prg = {252, 253, 254, 255}, .ppu = {252, 253, 254, 255, 248, 249, 250, 251}}},
  };
  RunBoardCases(cases);
}

// The high nibble picks 32 KB of program and the low bits 8 KB of pattern ROM: $21 gives program
// banks 8-11 and pattern banks 8-15, $F7 gives 15 x 4 = 60 and 7 x 8 = 56.
TEST(GxRom, Mapper66) {
  // Two rows send the same $21 to $6000 and differ only in the battery flag, which decides whether
  // the write reaches the latch or stays in SaveRam.
  const BoardCase cases[] = {
      {"power-on",
       {.mapper = 66, .prg_count = 8, .chr_count = 4},
       {},
       {.prg = {0, 1, 2, 3}, .ppu = kRomChr0}},
      {"$13: 32 KB bank 1, 8 KB pattern bank 3",
       {.mapper = 66, .prg_count = 8, .chr_count = 4},
       {Write(0x8000, 0x13)},
       {.prg = {4, 5, 6, 7}, .ppu = ChrRun(24)}},
      {"the latch is also reached at $6000-$7FFF",
       {.mapper = 66, .prg_count = 8, .chr_count = 4},
       {Write(0x6000, 0x21)},
       {.prg = {8, 9, 10, 11}, .ppu = ChrRun(8)}},
      {"battery cartridge: $6000-$7FFF writes stay in SaveRam",
       {.mapper = 66, .prg_count = 8, .chr_count = 4, .battery = true},
       {Write(0x6000, 0x21)},
       {.prg = {0, 1, 2, 3}, .ppu = kRomChr0}},
      {"odd size, $10: 32 KB at 16 KB bank 2 of 3 wraps",
       {.mapper = 66, .prg_count = 3, .chr_count = 1},
       {Write(0x8000, 0x10)},
       {.prg = {4, 5, 0, 1}}},
      {"one 16 KB unit",
       {.mapper = 66, .prg_count = 1, .chr_count = 1},
       {Write(0x8000, 0x31)},
       {.prg = {0, 1, 0, 1}, .ppu = kRomChr0}},
      {"no pattern ROM",
       {.mapper = 66, .prg_count = 4, .chr_count = 0},
       {Write(0x8000, 0x1F)},
       {.prg = {4, 5, 6, 7}, .ppu = kRamPages}},
      {"large (512 KB, 128 KB): all four bits of each field",
       {.mapper = 66, .prg_count = 32, .chr_count = 16},
       {Write(0x8000, 0xF7)},
       {.prg = {60, 61, 62, 63}, .ppu = ChrRun(56)}},
  };
  RunBoardCases(cases);
}

}  // namespace
