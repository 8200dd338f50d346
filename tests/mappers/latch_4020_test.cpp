// Latch boards written below the program ROM (79, 86, 87, 91, 93, 99, 101,
// 113, 122, 133, 140): address decoding in the expansion and $6000 areas,
// the boards that follow the $4016 controller strobe, the battery flag that
// hides the $6000 latches, and board 99's readable byte.
#include <gtest/gtest.h>

#include "tests/support/board_kit.h"

namespace {

// Program expectations count 8 KB banks and pattern expectations 1 KB banks, so 32 KB bank 1 reads
// {4, 5, 6, 7} and 8 KB pattern bank 5 reads ChrRun(40).
TEST(LatchBoards4020, Mapper79FollowsEveryExpansionWriteAndTheStrobe) {
  constexpr CartSpec k = {.mapper = 79, .prg_count = 4, .chr_count = 8};
  // Bit 3 picks the 32 KB program bank and bits 0-2 the pattern bank: $0D gives 1 and 5, $0A gives
  // 1 and 2. The strobe passes through the same latch, so writing 1 to $4016 selects program 0 and
  // pattern 1, replacing what $4100 had chosen.
  const BoardCase cases[] = {
      {"power-on", k, {}, {.prg = {0, 1, 2, 3}, .ppu = kRomChr0}},
      {"$4100 = $0D: second 32 KB and pattern bank 5; then the strobe $4016 = 1",
       k,
       {Write(0x4100, 0x0D), Check({.prg = {4, 5, 6, 7}, .ppu = ChrRun(40)}), Write(0x4016, 1)},
       {.prg = {0, 1, 2, 3}, .ppu = ChrRun(8)}},
      {"$5FFF answers too; $8000 and $6000 do not",
       k,
       {Write(0x5FFF, 0x0A), Write(0x8000, 0x07), Write(0x6000, 0x07)},
       {.prg = {4, 5, 6, 7}, .ppu = ChrRun(16)}},
      {"one 16 KB unit, no pattern ROM: strobes leave PpuRam",
       {.mapper = 79, .prg_count = 1, .chr_count = 0},
       {Write(0x4016, 0x0F), Write(0x4016, 0)},
       {.prg = {0, 1, 0, 1}, .ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

TEST(LatchBoards4020, Mapper86) {
  constexpr CartSpec k = {.mapper = 86, .prg_count = 8, .chr_count = 8};
  // $61 splits into bits 4-5 = 2 for the program (banks 8 to 11) and bits 0-1 = 1 plus bit 6 worth
  // 4 for the pattern, 4 + 1 = 5, hence ChrRun(40). With the battery flag the byte must read back
  // from $6000 while both banks stay at power-on.
  const BoardCase cases[] = {
      {"$6000 = $61: third 32 KB, pattern bank 5 (bit 6 is bit 2)",
       k,
       {Write(0x6000, 0x61)},
       {.prg = {8, 9, 10, 11}, .ppu = ChrRun(40)}},
      {"only exactly $6000; $7000 (sound) ignored",
       k,
       {Write(0x6001, 0x61), Write(0x7000, 0x61), Write(0x8000, 0x61)},
       {.prg = {0, 1, 2, 3}, .ppu = kRomChr0}},
      {"battery cartridge: the write only lands in SaveRam",
       {.mapper = 86, .prg_count = 8, .chr_count = 8, .battery = true},
       {Write(0x6000, 0x61), Read(0x6000, 0x61)},
       {.prg = {0, 1, 2, 3}, .ppu = kRomChr0}},
  };
  RunBoardCases(cases);
}

TEST(LatchBoards4020, Mapper87) {
  // Bit 1 alone decides between the two pattern banks here, which is why 1 leaves bank 0 in place.
  // In the 16 KB case $FF has that bit set too, but the only 8 KB pattern unit wraps back to bank
  // 0.
  const BoardCase cases[] = {
      {"$6000 = 1 keeps pattern bank 0, 2 selects bank 1",
       {.mapper = 87, .prg_count = 2, .chr_count = 2},
       {Write(0x6000, 1), Check({.ppu = kRomChr0}), Write(0x6000, 2)},
       {.ppu = ChrRun(8)}},
      {"16 KB image: power-on shows the unit twice",
       {.mapper = 87, .prg_count = 1, .chr_count = 1},
       {Write(0x6000, 0xFF)},
       {.prg = {0, 1, 0, 1}, .ppu = kRomChr0}},
  };
  RunBoardCases(cases);
}

TEST(LatchBoards4020, Mapper91) {
  // Sixteen 8 KB program banks and 128 pattern banks of 1 KB, so program bank 9 and pattern banks
  // 64 and 65 are reached without wrapping.
  constexpr CartSpec k = {.mapper = 91, .prg_count = 8, .chr_count = 16};
  // Pattern registers count in 2 KB: 3 gives 1 KB banks 6 and 7, and $20 gives 64 and 65. $6013 &
  // $F00F is $6003, the window at $1800. With one pattern unit, 5 gives banks 10 and 11, which
  // wrap modulo 8 to 2 and 3. In the last case program bank 3 wraps modulo 2 to 1, showing that
  // the program register still works when the pattern registers are ignored.
  const BoardCase cases[] = {
      {"power-on: last 16 KB twice, first 8 KB pattern, vertical",
       k,
       {},
       {.prg = {14, 15, 14, 15}, .ppu = kRomChr0, .mirror = 1}},
      {"$6002 = 3: 1 KB banks 6 and 7 at $1000-$17FF; $7001 = 9: bank 9 at $A000",
       k,
       {Write(0x6002, 3), Write(0x7001, 9)},
       {.prg = {14, 9, 14, 15}, .ppu = {0, 1, 2, 3, 6, 7, 6, 7}}},
      {"decoded on address & $F00F: $6010 is $6000, $7FF0 is $7000; $6004 nothing",
       k,
       {Write(0x6013, 0x20), Write(0x7FF0, 3), Write(0x6004, 5), Write(0x7002, 5)},
       {.prg = {3, 15, 14, 15}, .ppu = {0, 1, 2, 3, 4, 5, 64, 65}}},
      {"one pattern unit: each 1 KB half wraps on its own",
       {.mapper = 91, .prg_count = 8, .chr_count = 1},
       {Write(0x6000, 5)},
       {.ppu = {2, 3, 2, 3, 4, 5, 6, 7}}},
      {"no pattern ROM: pattern registers ignored",
       {.mapper = 91, .prg_count = 1, .chr_count = 0},
       {Write(0x6000, 5), Write(0x7000, 3)},
       {.prg = {1, 1, 0, 1}, .ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

TEST(LatchBoards4020, Mapper93) {
  constexpr CartSpec k = {.mapper = 93, .prg_count = 8, .chr_count = 1};
  // The 16 KB bank appears at $8000 as two 8 KB banks: twice $83 is $106, of which 8 bits leave 6,
  // so banks 6 and 7 show. $C000 stays on the last 16 KB, banks 14 and 15.
  const BoardCase cases[] = {
      {"$6000 = $83: 16 KB bank 3 (the product keeps 8 bits)",
       k,
       {Write(0x6000, 0x83)},
       {.prg = {6, 7, 14, 15}, .ppu = kRomChr0}},
      {"other addresses do nothing", k, {Write(0x6001, 3), Write(0x8000, 3)},
       {.prg = {0, 1, 14, 15}}},
  };
  RunBoardCases(cases);
}

TEST(LatchBoards4020, Mapper99) {
  constexpr CartSpec k = {.mapper = 99, .prg_count = 2, .chr_count = 2};
  // $03 has bit 2 clear, so it returns to the first pattern half whatever its lower bits say. The
  // write to $4021 comes before the last read of $4020 to prove that the neighbouring address does
  // not alter the held byte.
  const BoardCase cases[] = {
      {"strobe bit 2 picks the 8 KB pattern half",
       k,
       {Write(0x4016, 4), Check({.ppu = ChrRun(8)}), Write(0x4016, 0x03)},
       {.prg = {0, 1, 2, 3}, .ppu = kRomChr0}},
      {"$4020 holds a byte; $4021 reads its high address byte",
       k,
       {Read(0x4020, 0), Write(0x4020, 0x5A), Read(0x4020, 0x5A), Read(0x4021, 0x40),
        Write(0x4021, 0x11), Read(0x4020, 0x5A)},
       {.ppu = kRomChr0}},
      {"one pattern unit: the upper half wraps onto the first",
       {.mapper = 99, .prg_count = 1, .chr_count = 1},
       {Write(0x4016, 4)},
       {.prg = {0, 1, 0, 1}, .ppu = kRomChr0}},
      {"no pattern ROM: strobes leave PpuRam",
       {.mapper = 99, .prg_count = 2, .chr_count = 0},
       {Write(0x4016, 4), Write(0x4016, 0)},
       {.ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

TEST(LatchBoards4020, Mapper101) {
  constexpr CartSpec k = {.mapper = 101, .prg_count = 2, .chr_count = 4};
  // The whole byte is the pattern bank number, wrapped to the image: $FF modulo 4 banks is 3, or
  // ChrRun(24). The second case writes 3 first, so the result of 1 can only come from the $7ABC
  // write.
  const BoardCase cases[] = {
      {"any $8000-$FFFF write", k, {Write(0xC123, 0xFF)}, {.prg = {0, 1, 2, 3}, .ppu = ChrRun(24)}},
      {"any $6000-$7FFF write", k, {Write(0x8000, 3), Write(0x7ABC, 1)}, {.ppu = ChrRun(8)}},
  };
  RunBoardCases(cases);
}

TEST(LatchBoards4020, Mapper113) {
  // The image's shape changes how a value is split. $4A in the 64 KB and 128 KB shape gives
  // program bit 3 = 1 and pattern 2 + 8 = 10, or ChrRun(80). In other shapes the pattern is 2 and
  // the program is $4A >> 3 = 9, which wraps modulo four 32 KB banks to 1. In the 48 KB image, 8
  // KB banks 4 to 7 wrap modulo 6 to 4, 5, 0, 1.
  const BoardCase cases[] = {
      {"64 KB program, 128 KB pattern: $4100 = $4A uses bit 6 as pattern bit 3",
       {.mapper = 113, .prg_count = 4, .chr_count = 16},
       {Write(0x4100, 0x4A)},
       {.prg = {4, 5, 6, 7}, .ppu = ChrRun(80)}},
      {"other shapes: three pattern bits, five program bits",
       {.mapper = 113, .prg_count = 8, .chr_count = 16},
       {Write(0x4120, 0x4A)},
       {.prg = {4, 5, 6, 7}, .ppu = ChrRun(16)}},
      {"$4111, $4900, $8008, $8009 answer; neighbours do not",
       {.mapper = 113, .prg_count = 8, .chr_count = 16},
       {Write(0x4111, 0x09), Check({.prg = {4, 5, 6, 7}, .ppu = ChrRun(8)}),
        Write(0x4900, 0x12), Check({.prg = {8, 9, 10, 11}, .ppu = ChrRun(16)}),
        Write(0x8008, 0x1B), Check({.prg = {12, 13, 14, 15}, .ppu = ChrRun(24)}),
        Write(0x8009, 0x04), Write(0x4101, 0x0F), Write(0x8000, 0x0F), Write(0x800A, 0x0F)},
       {.prg = {0, 1, 2, 3}, .ppu = ChrRun(32)}},
      {"odd size: 32 KB bank 1 of 48 KB wraps window by window",
       {.mapper = 113, .prg_count = 3, .chr_count = 1},
       {Write(0x4100, 0x0F)},
       {.prg = {4, 5, 0, 1}, .ppu = kRomChr0}},
  };
  RunBoardCases(cases);
}

TEST(LatchBoards4020, Mapper122) {
  // Pattern ROM is present, yet it shows only once the latch is written; before that the windows
  // stay on PpuRam.
  constexpr CartSpec k = {.mapper = 122, .prg_count = 2, .chr_count = 2};
  // The low digit picks the 4 KB bank at $0000 and the high digit the one at $1000. For $73 on a
  // single 8 KB unit these are 3 and 7, starting at 1 KB banks 12 and 28, and both wrap modulo 8
  // to 4.
  const BoardCase cases[] = {
      {"power-on leaves the pattern windows on PpuRam", k, {}, {.ppu = kRamPages}},
      {"$6000 = $21: 4 KB bank 1 at $0000, 4 KB bank 2 at $1000",
       k,
       {Write(0x6000, 0x21)},
       {.prg = {0, 1, 2, 3}, .ppu = {4, 5, 6, 7, 8, 9, 10, 11}}},
      {"one pattern unit: 4 KB banks wrap", {.mapper = 122, .prg_count = 2, .chr_count = 1},
       {Write(0x6000, 0x73)},
       {.ppu = {4, 5, 6, 7, 4, 5, 6, 7}}},
  };
  RunBoardCases(cases);
}

TEST(LatchBoards4020, Mapper133) {
  // $07 is bit 2 for program bank 1 and bits 0-1 for pattern bank 3. The zeros written to $4121
  // and $4016 afterwards would select bank 0 of each if those addresses answered. With 16 KB of
  // program, banks 4 to 7 wrap modulo 2 to 0, 1, 0, 1.
  const BoardCase cases[] = {
      {"$4120 = $07: 32 KB bank 1 (bit 2), pattern bank 3",
       {.mapper = 133, .prg_count = 4, .chr_count = 4},
       {Write(0x4120, 0x07), Write(0x4121, 0x00), Write(0x4016, 0x00)},
       {.prg = {4, 5, 6, 7}, .ppu = ChrRun(24)}},
      {"one 16 KB unit: power-on and the switch wrap",
       {.mapper = 133, .prg_count = 1, .chr_count = 1},
       {Check({.prg = {0, 1, 0, 1}}), Write(0x4120, 0x07)},
       {.prg = {0, 1, 0, 1}, .ppu = kRomChr0}},
  };
  RunBoardCases(cases);
}

TEST(LatchBoards4020, Mapper140) {
  constexpr CartSpec k = {.mapper = 140, .prg_count = 8, .chr_count = 8};
  // $27 gives program bank 2 from bits 4-5 and pattern bank 7 from the low bits. The strobe value
  // is decoded the same way, so 1 means program 0 and pattern 1. The intermediate check is needed
  // because the strobe replaces both banks before the final comparison.
  const BoardCase cases[] = {
      {"$6000 = $27: third 32 KB, pattern bank 7; the strobe $4016 = 1 re-banks",
       k,
       {Write(0x6000, 0x27), Check({.prg = {8, 9, 10, 11}, .ppu = ChrRun(56)}), Write(0x4016, 1)},
       {.prg = {0, 1, 2, 3}, .ppu = ChrRun(8)}},
      {"$8000 does not answer", k, {Write(0x8000, 0x27)}, {.prg = {0, 1, 2, 3}, .ppu = kRomChr0}},
  };
  RunBoardCases(cases);
}

}  // namespace
