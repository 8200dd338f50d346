// Latch boards written at $8000-$FFFF (70, 71, 72, 77, 78, 89, 92, 94, 97,
// 107, 108): which bits and addresses reach the latch, which window moves,
// the power-on layouts, and odd sizes where each window wraps on its own.
#include <gtest/gtest.h>

#include "cpu/bus.h"
#include "tests/support/board_kit.h"

namespace {

// One byte carries three fields: bits 4-6 pick the 16 KB program bank at $8000, the low four bits
// the pattern bank, bit 7 the one-screen page. $9A gives 1, 10 and the second page; $7F written
// after it gives 7, 15 and the first page, so a later write replaces all three.
TEST(LatchBoards8000, Mapper70) {
  // Sizes are in 16 KB program units and 8 KB pattern units, but expected .prg numbers are 8 KB
  // banks and .ppu numbers 1 KB banks. Eight program units therefore end in banks 14 and 15, and
  // pattern bank 10 starts at 10 x 8 = 80.
  constexpr CartSpec k = {.mapper = 70, .prg_count = 8, .chr_count = 16};
  const BoardCase cases[] = {
      {"power-on: standard layout, pattern windows left on PpuRam",
       k,
       {},
       {.prg = {0, 1, 14, 15}, .ppu = kRamPages}},
      {"$9A: 16 KB bank 1, pattern bank 10, one screen on the second page",
       k,
       {Write(0x8000, 0x9A)},
       {.prg = {2, 3, 14, 15}, .ppu = ChrRun(80), .mirror = 2}},
      {"bit 7 clear: one screen on the first page",
       k,
       {Write(0xFFFF, 0x9A), Write(0xC000, 0x7F)},
       {.prg = {14, 15, 14, 15}, .ppu = ChrRun(120), .mirror = 3}},
      {"no pattern ROM: the pattern field is ignored",
       {.mapper = 70, .prg_count = 8, .chr_count = 0},
       {Write(0x8000, 0x9A)},
       {.prg = {2, 3, 14, 15}, .ppu = kRamPages, .mirror = 2}},
  };
  RunBoardCases(cases);
}

// The 48 KB row needs a size that is not a power of two: 260 mod 6 is 2, while a number cut to 8
// bits would be 4 and show banks 4 and 5. With 16 banks both would land on 4 and the difference
// would vanish.
TEST(LatchBoards8000, Mapper71) {
  constexpr CartSpec k = {.mapper = 71, .prg_count = 8, .chr_count = 0};
  // The ignored $15 writes have bit 4 set, so a mirroring decode that reached as far as $A000
  // would show up as a change from 0.
  const BoardCase cases[] = {
      {"writes to $8000-$8FFF and $A000-$BFFF do nothing",
       k,
       {Write(0x8000, 5), Write(0xA000, 0x15), Write(0xBFFF, 0x15)},
       {.prg = {0, 1, 14, 15}, .mirror = 0}},
      {"$C000 = 5 maps 16 KB bank 5 at $8000",
       k,
       {Write(0xC000, 5)},
       {.prg = {10, 11, 14, 15}}},
      {"$9000 bit 4 picks the one-screen page",
       k,
       {Write(0x9000, 0x10), Check({.mirror = 2}), Write(0x9FFF, 0x0F)},
       {.prg = {0, 1, 14, 15}, .mirror = 3}},
      {"the bank is not cut to 8 bits: 2 x $82 = 260 mod 6 on a 48 KB image",
       {.mapper = 71, .prg_count = 3, .chr_count = 0},
       {Write(0xFFFF, 0x82)},
       {.prg = {2, 3, 4, 5}}},
  };
  RunBoardCases(cases);
}

// Bits 7 and 6 choose which window takes the low bits. $C5 and $45 both carry 5: the first gives
// program banks 10 and 11, the second pattern banks from 40.
TEST(LatchBoards8000, Mapper72) {
  constexpr CartSpec k = {.mapper = 72, .prg_count = 8, .chr_count = 8};
  const BoardCase cases[] = {
      {"power-on", k, {}, {.prg = {0, 1, 14, 15}, .ppu = kRomChr0}},
      {"$C5: bit 7 wins, only the program moves",
       k,
       {Write(0x8000, 0xC5)},
       {.prg = {10, 11, 14, 15}, .ppu = kRomChr0}},
      {"$45: only the pattern moves",
       k,
       {Write(0x8000, 0x45)},
       {.prg = {0, 1, 14, 15}, .ppu = ChrRun(40)}},
      {"neither bit: nothing",
       k,
       {Write(0x8000, 0x3F)},
       {.prg = {0, 1, 14, 15}, .ppu = kRomChr0}},
      {"no pattern ROM", {.mapper = 72, .prg_count = 8, .chr_count = 0},
       {Write(0x8000, 0x45)},
       {.ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

// The low nibble picks 32 KB of program and the high nibble 2 KB of pattern ROM, so $31 shows 1 KB
// banks 6 and 7 at $0000. On the odd image $F1 asks for pattern banks 30 and 31, which wrap mod 8
// to 6 and 7, and for program banks 4-7, which wrap mod 6 to 4, 5, 0, 1.
TEST(LatchBoards8000, Mapper77) {
  const BoardCase cases[] = {
      {"power-on: first 32 KB, all pattern windows on PpuRam",
       {.mapper = 77, .prg_count = 8, .chr_count = 2},
       {},
       {.prg = {0, 1, 2, 3}, .ppu = kRamPages}},
      {"$31: 32 KB bank 1, 2 KB pattern bank 3 at $0000, RAM above",
       {.mapper = 77, .prg_count = 8, .chr_count = 2},
       {Write(0x8000, 0x31)},
       {.prg = {4, 5, 6, 7},
        .ppu = {6, 7, Page(2), Page(3), Page(4), Page(5), Page(6), Page(7)}}},
      {"odd size: 32 KB bank 1 of 48 KB wraps window by window, pattern bank wraps",
       {.mapper = 77, .prg_count = 3, .chr_count = 1},
       {Write(0x8000, 0xF1)},
       {.prg = {4, 5, 0, 1}, .ppu = {6, 7, Page(2)}}},
      {"no pattern ROM: $0000-$07FF stays RAM",
       {.mapper = 77, .prg_count = 8, .chr_count = 0},
       {Write(0x8000, 0x31)},
       {.prg = {4, 5, 6, 7}, .ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

// $0800-$1FFF is pattern RAM on board 77, so the data port writes there even
// though the image carries pattern ROM.
TEST(LatchBoards8000, Mapper77PatternRamTakesDataPortWrites) {
  // A failed load has to end the test here, since the bus writes below need a running board.
  ASSERT_EQ(LoadCart(MakeCart({.mapper = 77, .prg_count = 2, .chr_count = 2})), 0);
  EXPECT_EQ(HasChrRam, 1);
  // The address port takes the high byte first, so $08 then $00 points at $0800, the first byte
  // above the 2 KB ROM window.
  BusWrite(0x2006, 0x08);
  BusWrite(0x2006, 0x00);
  BusWrite(0x2007, 0x5A);
  EXPECT_EQ(PpuRam[0x0800], 0x5A);
}

// Bit 3 serves twice: it is the top bit of the program bank and, at $FDFF and below, the
// one-screen choice. So 8 gives bank 8 (8 KB banks 16 and 17) with the second page, and $F7 gives
// bank 7 with the first page.
TEST(LatchBoards8000, Mapper78) {
  constexpr CartSpec k = {.mapper = 78, .prg_count = 16, .chr_count = 16};
  const BoardCase cases[] = {
      {"power-on", k, {}, {.prg = {0, 1, 30, 31}, .ppu = kRomChr0, .mirror = 0}},
      {"$FE00 = 8 switches banks but not the name tables",
       k,
       {Write(0xFE00, 0x08)},
       {.prg = {16, 17, 30, 31}, .ppu = kRomChr0, .mirror = 0}},
      {"$8000 = 8 also selects the second page",
       k,
       {Write(0x8000, 0x08)},
       {.prg = {16, 17, 30, 31}, .mirror = 2}},
      {"$FDFF answers the mirroring; bit 3 clear selects the first page",
       k,
       {Write(0x8000, 0x08), Write(0xFDFF, 0xF7)},
       {.prg = {14, 15, 30, 31}, .ppu = ChrRun(120), .mirror = 3}},
  };
  RunBoardCases(cases);
}

// The pattern bank is split: the low three bits plus bit 7 as its fourth bit. $9B gives 3 + 8 =
// 11, so 11 x 8 = 88; its bits 4-6 give program bank 1 and its bit 3 the second page.
TEST(LatchBoards8000, Mapper89) {
  constexpr CartSpec k = {.mapper = 89, .prg_count = 8, .chr_count = 16};
  const BoardCase cases[] = {
      {"$C000 = $9B: 16 KB bank 1, pattern bank 11 (bit 7 is bit 3), second page",
       k,
       {Write(0xC000, 0x9B)},
       {.prg = {2, 3, 14, 15}, .ppu = ChrRun(88), .mirror = 2}},
      {"only $C000-$C0FF answers",
       k,
       {Write(0xC100, 0x9B), Write(0x8000, 0x9B), Write(0xD000, 0x9B)},
       {.prg = {0, 1, 14, 15}, .ppu = kRomChr0, .mirror = 0}},
      {"$C0FF = $07: pattern bank 7, first page",
       k,
       {Write(0xC0FF, 0x07)},
       {.prg = {0, 1, 14, 15}, .ppu = ChrRun(56), .mirror = 3}},
  };
  RunBoardCases(cases);
}

// The address alone decides: its low nibble is the bank, and the nibble above it, together with
// the top of the address, says what moves. Each Check after an ignored write proves that nothing
// moved: had $9072 been decoded, the windows would start at 2 x 8 = 16 instead of 40.
TEST(LatchBoards8000, Mapper92) {
  constexpr CartSpec k = {.mapper = 92, .prg_count = 8, .chr_count = 16};
  const BoardCase cases[] = {
      {"$80B3 (any value) maps 16 KB bank 3 at $C000",
       k,
       {Write(0x80B3, 0x00)},
       {.prg = {0, 1, 6, 7}, .ppu = kRomChr0}},
      {"$90B3 does nothing; $90D3 maps the program",
       k,
       {Write(0x90B3, 0xFF), Check({.prg = {0, 1, 14, 15}}), Write(0x90D3, 0xFF)},
       {.prg = {0, 1, 6, 7}}},
      {"$8075 and $F0E5 map 8 KB pattern bank 5; $9075 does nothing",
       k,
       {Write(0x8075, 0), Check({.ppu = ChrRun(40)}), Write(0x9072, 0),
        Check({.ppu = ChrRun(40)}), Write(0xF0E6, 0)},
       {.ppu = ChrRun(48)}},
      {"other nibbles do nothing",
       k,
       {Write(0x80D3, 0), Write(0x80E3, 0), Write(0xC0B3, 0), Write(0xC073, 0)},
       {.prg = {0, 1, 14, 15}, .ppu = kRomChr0}},
  };
  RunBoardCases(cases);
}

// The bank sits above bit 1, so $0C gives 3 and $1C gives 7. The $04 sent to $FF10 would select
// bank 1 and show banks 2 and 3 if the address range were too wide.
TEST(LatchBoards8000, Mapper94) {
  constexpr CartSpec k = {.mapper = 94, .prg_count = 8, .chr_count = 0};
  const BoardCase cases[] = {
      {"$8000 = $0C does nothing", k, {Write(0x8000, 0x0C)}, {.prg = {0, 1, 14, 15}}},
      {"$FF00 = $0C maps 16 KB bank 3", k, {Write(0xFF00, 0x0C)}, {.prg = {6, 7, 14, 15}}},
      {"$FF0F answers, $FF10 does not",
       k,
       {Write(0xFF0F, 0x1C), Write(0xFF10, 0x04)},
       {.prg = {14, 15, 14, 15}}},
  };
  RunBoardCases(cases);
}

// The layout is turned round: $8000 is fixed on the last 16 KB and $C000 switches. Bit 7 sets the
// arrangement, and the $05 row starts from a vertical header to prove that the write overrides it.
TEST(LatchBoards8000, Mapper97) {
  constexpr CartSpec k = {.mapper = 97, .prg_count = 8, .chr_count = 1};
  const BoardCase cases[] = {
      {"power-on: last 16 KB at $8000, first at $C000",
       k,
       {},
       {.prg = {14, 15, 0, 1}, .ppu = kRomChr0}},
      {"$8000 = $83: 16 KB bank 3 at $C000, vertical",
       k,
       {Write(0x8000, 0x83)},
       {.prg = {14, 15, 6, 7}, .mirror = 1}},
      {"writes at $C000 and above do nothing",
       k,
       {Write(0xC000, 0x83), Write(0xFFFF, 0x85)},
       {.prg = {14, 15, 0, 1}, .mirror = 0}},
      {"$BFFF = $05: horizontal",
       {.mapper = 97, .prg_count = 8, .chr_count = 1, .vertical = true},
       {Write(0xBFFF, 0x05)},
       {.prg = {14, 15, 10, 11}, .mirror = 0}},
      {"one 16 KB unit", {.mapper = 97, .prg_count = 1, .chr_count = 1},
       {Write(0x8000, 0x0F)},
       {.prg = {0, 1, 0, 1}}},
  };
  RunBoardCases(cases);
}

// The two fields overlap: the whole value picks the pattern bank and the value shifted right by
// one the 32 KB program bank. $03 gives 3 and 1; $02 gives 2 and 1.
TEST(LatchBoards8000, Mapper107) {
  const BoardCase cases[] = {
      {"$03: the second 32 KB and pattern bank 3",
       {.mapper = 107, .prg_count = 8, .chr_count = 4},
       {Write(0x8000, 0x03)},
       {.prg = {4, 5, 6, 7}, .ppu = ChrRun(24)}},
      {"odd size: each window wraps on its own",
       {.mapper = 107, .prg_count = 3, .chr_count = 3},
       {Write(0x8000, 0x02)},
       {.prg = {4, 5, 0, 1}, .ppu = ChrRun(16)}},
      {"no pattern ROM", {.mapper = 107, .prg_count = 8, .chr_count = 0},
       {Write(0x8000, 0x03)},
       {.prg = {4, 5, 6, 7}, .ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

// The expected bytes at $6000-$7FFF equal the number of the 8 KB bank shown there. With six banks,
// 12-15 wrap to 0-3 and a latch of 9 wraps to 3.
TEST(LatchBoards8000, Mapper108) {
  const BoardCase cases[] = {
      {"power-on: banks 12-15 fixed, $6000 reads 8 KB bank 0",
       {.mapper = 108, .prg_count = 8, .chr_count = 0},
       {Read(0x6000, 0)},
       {.prg = {12, 13, 14, 15}, .sram = 0}},
      {"a write of 2 anywhere moves only the $6000 read window",
       {.mapper = 108, .prg_count = 8, .chr_count = 0},
       {Write(0xA123, 2), Read(0x7FFF, 2)},
       {.prg = {12, 13, 14, 15}, .sram = 2}},
      {"small image: the fixed banks and the latch wrap",
       {.mapper = 108, .prg_count = 3, .chr_count = 0},
       {Write(0x8000, 9)},
       {.prg = {0, 1, 2, 3}, .sram = 3}},
  };
  RunBoardCases(cases);
}

}  // namespace
