// Multi-game latch boards (15, 41, 46, 51, 57, 58, 60, 61, 62): the
// register pairs and address-carried banks, mapper 51's modes with the $6000
// read window, and the runs that wrap window by window on odd sizes.
#include <gtest/gtest.h>

#include "tests/support/board_kit.h"

namespace {

// The low address bits choose the layout. At $8002, $83 gives 3 x 2 plus 1 from bit 7, bank 7. At
// $8000 and $8003 bit 5 is the name table bit and not part of the unit, so $21 means unit 1, while
// $8001 takes six bits and reaches unit 63. A 48 KB image has banks 0-5, so a run from unit 2 is
// 4, 5, then 6 and 7 wrapped to 0 and 1.
TEST(MultiGameLatch, Mapper15) {
  constexpr CartSpec k = {.mapper = 15, .prg_count = 64, .chr_count = 0};
  const BoardCase cases[] = {
      {"power-on: first 32 KB", k, {}, {.prg = {0, 1, 2, 3}, .ppu = kRamPages}},
      {"$8002 = $83: 8 KB bank 7 in all four windows",
       k,
       {Write(0x8002, 0x83)},
       {.prg = {7, 7, 7, 7}}},
      {"$8000 = $21: 32 KB from 16 KB bank 1, horizontal; $8000 = $01 vertical",
       k,
       {Write(0x8000, 0x21), Check({.prg = {2, 3, 4, 5}, .mirror = 0}), Write(0x8000, 0x01)},
       {.prg = {2, 3, 4, 5}, .mirror = 1}},
      {"$8001 = $3F: 16 KB bank 63 at $C000, name tables untouched",
       k,
       {Write(0x8000, 0x20), Write(0x8001, 0x3F)},
       {.prg = {0, 1, 126, 127}, .mirror = 0}},
      {"$8003 = $05 uses five bits and sets the name tables",
       k,
       {Write(0x8000, 0x20), Write(0x8003, 0xC5)},
       {.prg = {0, 1, 10, 11}, .mirror = 1}},
      {"other addresses do nothing",
       k,
       {Write(0x8004, 0x21), Write(0xC000, 0x21), Write(0x8800, 0x21)},
       {.prg = {0, 1, 2, 3}, .mirror = 0}},
      {"odd size (48 KB): the 32 KB run wraps window by window",
       {.mapper = 15, .prg_count = 3, .chr_count = 0},
       {Write(0x8000, 0x02)},
       {.prg = {4, 5, 0, 1}}},
  };
  RunBoardCases(cases);
}

// The outer register at $6000-$67FF takes its value from the address, the inner one from the data.
// In $603C the low three bits give 32 KB bank 4, and their bit 2 is also the pattern enable; bits
// 3-4 give 3, so the pattern bank is 3 x 4 + 3 = 15 and starts at 120. In the first case the inner
// write of 2 comes while the enable is clear and must leave the pattern windows alone.
TEST(MultiGameLatch, Mapper41) {
  constexpr CartSpec k = {.mapper = 41, .prg_count = 16, .chr_count = 16};
  const BoardCase cases[] = {
      {"$6800 is outside the register; pattern writes wait for the enable",
       k,
       {Write(0x6800, 0xFF), Write(0x7FFF, 0), Write(0x8000, 2)},
       {.prg = {0, 1, 2, 3}, .ppu = kRomChr0, .mirror = 0}},
      {"$6004: 32 KB bank 4, vertical, pattern switching on; then $8000 = 2",
       k,
       {Write(0x6004, 0), Check({.prg = {16, 17, 18, 19}, .ppu = kRomChr0, .mirror = 1}),
        Write(0x8000, 2)},
       {.ppu = ChrRun(16)}},
      {"address bits 3-4 are the pattern high bits; bit 5 horizontal",
       k,
       {Write(0x603C, 0), Write(0xFFFF, 3)},
       {.prg = {16, 17, 18, 19}, .ppu = ChrRun(120), .mirror = 0}},
      {"a later outer write without bit 2 turns pattern switching off",
       k,
       {Write(0x6004, 0), Write(0x6001, 0), Write(0x8000, 1)},
       {.prg = {4, 5, 6, 7}, .ppu = kRomChr0}},
      {"odd size: the run wraps", {.mapper = 41, .prg_count = 3, .chr_count = 1},
       {Write(0x6001, 0)},
       {.prg = {4, 5, 0, 1}}},
      {"no pattern ROM: the inner pattern write is ignored",
       {.mapper = 41, .prg_count = 4, .chr_count = 0},
       {Write(0x6004, 0), Write(0x8000, 3)},
       {.ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

// Each register supplies part of both bank numbers. Outer $21 and inner $11 give program page 1 x
// 2 + 1 = 3, from bank 12, and pattern bank 2 x 8 + 1 = 17, from 136. Outer $10 and inner $71 give
// page 1 and pattern bank 1 x 8 + 7 = 15, from 120.
TEST(MultiGameLatch, Mapper46) {
  constexpr CartSpec k = {.mapper = 46, .prg_count = 8, .chr_count = 32};
  const BoardCase cases[] = {
      {"power-on: vertical", k, {}, {.prg = {0, 1, 2, 3}, .ppu = kRomChr0, .mirror = 1}},
      {"$6000 = $21 and $8000 = $11: banks 12-15, pattern banks 136-143",
       k,
       {Write(0x6000, 0x21), Write(0x8000, 0x11)},
       {.prg = {12, 13, 14, 15}, .ppu = ChrRun(136)}},
      {"the outer register answers anywhere in $6000-$7FFF, the inner anywhere above",
       k,
       {Write(0x7FFF, 0x10), Write(0xE000, 0x71)},
       {.prg = {4, 5, 6, 7}, .ppu = ChrRun(120)}},
      {"no pattern ROM", {.mapper = 46, .prg_count = 8, .chr_count = 0},
       {Write(0x6000, 0x21), Write(0x8000, 0x11)},
       {.prg = {12, 13, 14, 15}, .ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

// Here b is four times the low data nibble, and .sram is the 8 KB program bank read at $6000. In
// modes 1 and 3 that bank is $23 + b: b = 8 gives $2B and b = 4 gives $27. A write of $11 to $C000
// sets b = 4 and also mode 2, which maps banks 6 and 7; the same value at $E000 changes b alone,
// and mode 0 maps 4 and 5. In the small image b is 60, and banks 60-63 wrap to 0-3.
TEST(MultiGameLatch, Mapper51Modes) {
  constexpr CartSpec k = {.mapper = 51, .prg_count = 32, .chr_count = 1};
  const BoardCase cases[] = {
      {"power-on: mode 1, b = 0; pattern memory is PpuRam",
       k,
       {Read(0x6000, 0x23)},
       {.prg = {0, 1, 2, 3}, .ppu = kRamPages, .sram = 0x23, .mirror = 1}},
      {"mode 1 and b = 8: $6000 shows bank $2B, $8000-$E000 banks 8-11",
       k,
       {Write(0x8000, 0x02), Read(0x7000, 0x2B)},
       {.prg = {8, 9, 10, 11}, .sram = 0x2B, .mirror = 1}},
      {"mode 0 from $6000 = 0",
       k,
       {Write(0x6000, 0x00)},
       {.prg = {0, 1, 14, 15}, .sram = 0x2F, .mirror = 1}},
      {"$C000-$DFFF also sets mode bit 1: mode 2, b = 4",
       k,
       {Write(0x6000, 0x00), Write(0xC000, 0x11)},
       {.prg = {6, 7, 14, 15}, .sram = 0x2F, .mirror = 1}},
      {"outside $C000-$DFFF the mode stays",
       k,
       {Write(0x6000, 0x00), Write(0xE000, 0x11)},
       {.prg = {4, 5, 14, 15}, .sram = 0x2F}},
      {"mode 3: horizontal",
       k,
       {Write(0x8000, 0x01), Write(0x6000, 0x12)},
       {.prg = {4, 5, 6, 7}, .sram = 0x27, .mirror = 0}},
      {"small image: the $6000 bank wraps",
       {.mapper = 51, .prg_count = 2, .chr_count = 0},
       {Write(0x8000, 0x0F)},
       {.prg = {0, 1, 2, 3}, .sram = 3}},
  };
  RunBoardCases(cases);
}

// The pattern bank is a sum over both registers. $5B in B contributes 64 from bit 4 and 3 x 8 = 24
// from its low bits, giving 88; A = $42 then adds 2 x 8 = 16, giving 104. Bits 5-6 of $5B select
// 16 KB bank 2, and bit 3 selects horizontal. A write to A needs bit 6 set to move the pattern
// windows.
TEST(MultiGameLatch, Mapper57) {
  constexpr CartSpec k = {.mapper = 57, .prg_count = 8, .chr_count = 16};
  const BoardCase cases[] = {
      {"power-on: first 16 KB twice", k, {}, {.prg = {0, 1, 0, 1}, .ppu = kRomChr0}},
      {"register A without bit 6 leaves the pattern alone",
       k,
       {Write(0x8000, 0x03)},
       {.ppu = kRomChr0}},
      {"register B $5B: 16 KB bank 2 twice, pattern $40 + 24, horizontal; then A = $42",
       k,
       {Write(0x8800, 0x5B), Check({.prg = {4, 5, 4, 5}, .ppu = ChrRun(88), .mirror = 0}),
        Write(0x8001, 0x42)},
       {.ppu = ChrRun(104)}},
      {"register B bit 7: 32 KB from bank 8 + 4 x bit 6, vertical",
       k,
       {Write(0x8800, 0xC0)},
       {.prg = {12, 13, 14, 15}, .ppu = kRomChr0, .mirror = 1}},
      {"$8004 and $8801 are not registers",
       k,
       {Write(0x8004, 0x43), Write(0x8801, 0xC0)},
       {.prg = {0, 1, 0, 1}, .ppu = kRomChr0}},
      {"no pattern ROM", {.mapper = 57, .prg_count = 8, .chr_count = 0},
       {Write(0x8800, 0x5B), Write(0x8000, 0x43)},
       {.prg = {4, 5, 4, 5}, .ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

// These boards take their banks from the address and mostly use the data for the name tables. For
// 58, $80C5 has bit 6 set, so unit 5 appears twice, while $801A has it clear and maps units 2 and
// 3 as one 32 KB bank. For 60 the unit is in bits 4-6, and a 32 KB run may start at an odd unit:
// $8035 maps 3 and 4, banks 6-9. For 61, $8023 makes unit 3 x 2 + 1 = 7, with the 1 coming from
// bit 5.
TEST(MultiGameLatch, AddressCarriedBanks) {
  const BoardCase cases[] = {
      {"58: $80C5 mirrors 16 KB bank 5; data bit 1 picks vertical",
       {.mapper = 58, .prg_count = 8, .chr_count = 8},
       {Write(0x80C5, 0x02)},
       {.prg = {10, 11, 10, 11}, .ppu = kRomChr0, .mirror = 1}},
      {"58: $801A: 32 KB bank 1, pattern bank 3, horizontal",
       {.mapper = 58, .prg_count = 8, .chr_count = 8, .vertical = true},
       {Write(0x801A, 0x00)},
       {.prg = {4, 5, 6, 7}, .ppu = ChrRun(24), .mirror = 0}},
      {"60: $80B3: 16 KB bank 3 twice (bit 7), pattern bank 3; data bit 3 horizontal",
       {.mapper = 60, .prg_count = 8, .chr_count = 8},
       {Write(0x80B3, 0x08)},
       {.prg = {6, 7, 6, 7}, .ppu = ChrRun(24), .mirror = 0}},
      {"60: $8035: 32 KB from 16 KB bank 3, pattern bank 5, vertical",
       {.mapper = 60, .prg_count = 8, .chr_count = 8},
       {Write(0x8035, 0x00)},
       {.prg = {6, 7, 8, 9}, .ppu = ChrRun(40), .mirror = 1}},
      {"61: power-on standard layout", {.mapper = 61, .prg_count = 16, .chr_count = 0}, {},
       {.prg = {0, 1, 30, 31}}},
      {"61: $8023 maps 16 KB bank 7 at both halves, vertical",
       {.mapper = 61, .prg_count = 16, .chr_count = 0},
       {Write(0x8023, 0)},
       {.prg = {14, 15, 14, 15}, .mirror = 1}},
      {"61: $80B5 (A & $30 = $30) maps 32 KB bank 5, horizontal",
       {.mapper = 61, .prg_count = 16, .chr_count = 0},
       {Write(0x80B5, 0)},
       {.prg = {20, 21, 22, 23}, .mirror = 0}},
      {"60: a 16 KB image without pattern ROM", {.mapper = 60, .prg_count = 1, .chr_count = 0},
       {Write(0x8037, 0)},
       {.prg = {0, 1, 0, 1}, .ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

// The high address byte chooses the register: $81, $85 and $87 take 8 KB program banks, and the
// other pages tested here take a 1 KB pattern bank. The program writes build on each other: 5 sets
// 5 and 6, 9 replaces only the first, and 3 only the second. The pattern ROM has 32 banks, so a
// run from $1E is 30, 31, then 0-5.
TEST(MultiGameLatch, Mapper62) {
  constexpr CartSpec k = {.mapper = 62, .prg_count = 8, .chr_count = 4};
  const BoardCase cases[] = {
      {"$8000 = $10 maps 1 KB pattern banks $10-$17",
       k,
       {Write(0x8000, 0x10)},
       {.prg = {0, 1, 2, 3}, .ppu = ChrRun(16)}},
      {"$8100 two program windows, $8500 $8000 only, $8700 $A000 only",
       k,
       {Write(0x8100, 5), Check({.prg = {5, 6, 2, 3}}), Write(0x8500, 9),
        Check({.prg = {9, 6, 2, 3}}), Write(0x87FF, 3)},
       {.prg = {9, 3, 2, 3}, .ppu = kRomChr0, .mirror = 0}},
      {"every other page is the pattern register",
       k,
       {Write(0x8200, 1), Check({.ppu = ChrRun(1)}), Write(0xFF00, 0x1E)},
       {.prg = {0, 1, 2, 3}, .ppu = {30, 31, 0, 1, 2, 3, 4, 5}}},
      {"no pattern ROM", {.mapper = 62, .prg_count = 8, .chr_count = 0},
       {Write(0x8000, 0x10)},
       {.ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

}  // namespace
