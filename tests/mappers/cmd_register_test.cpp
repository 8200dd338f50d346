// Mappers 76 and 88: the command/data pair at exactly $8000/$8001, the
// pattern windows each command loads, and board 88's one-screen register.
#include <gtest/gtest.h>

#include "tests/support/board_kit.h"

namespace {

// Tables of register writes are run against two boards that select a window with a command at
// $8000 and load it with data at $8001. Each case gives a cartridge shape, the steps in order and
// the windows expected afterwards; fields left out are not compared. Step order matters because a
// data write acts on the command written last.
const std::vector<int> kChr0 = {0, 1, 2, 3, 4, 5, 6, 7};

// Eight 16 KB units make sixteen 8 KB program banks, so the last 16 KB is banks 14 and 15, and a
// data value of 18 wraps to bank 2.
constexpr CartSpec k76 = {.mapper = 76, .prg_count = 8, .chr_count = 16};
// 128 KB of pattern ROM: the upper 64 KB starts at 1 KB bank 64.
constexpr CartSpec k88 = {.mapper = 88, .prg_count = 8, .chr_count = 16};

TEST(CommandBoard, Mapper76) {
  // Pattern data counts 2 KB banks, so value 5 shows 1 KB banks 10 and 11. Command $FC reduces to
  // 4 and data $83 to 3, giving banks 6 and 7 in the third pair. On 24 banks, value 13 starts at
  // 26 mod 24 = 2. In the mirrors case command 6 must survive the writes to $8003, $8002, $9000
  // and $A001, or the last $8001 write would not reach the first program window.
  const BoardCase cases[] = {
      {"power-on: first two banks, last 16 KB, first 8 KB of pattern ROM",
       k76,
       {},
       {.prg = {0, 1, 14, 15}, .ppu = kChr0}},
      {"commands 2-5 load the four 2 KB windows",
       k76,
       {Write(0x8000, 2), Write(0x8001, 5), Write(0x8000, 3), Write(0x8001, 6), Write(0x8000, 4),
        Write(0x8001, 3), Write(0x8000, 5), Write(0x8001, 0x7F)},
       {.ppu = {10, 11, 12, 13, 6, 7, 126, 127}}},
      {"only the low three command bits and the low seven data bits count",
       k76,
       {Write(0x8000, 0xFC), Write(0x8001, 0x83)},
       {.ppu = {0, 1, 2, 3, 6, 7, 6, 7}}},
      {"commands 0 and 1 change nothing",
       k76,
       {Write(0x8000, 1), Write(0x8001, 3), Write(0x8000, 0), Write(0x8001, 3)},
       {.prg = {0, 1, 14, 15}, .ppu = kChr0}},
      {"commands 6 and 7: 8 KB program banks, reduced",
       k76,
       {Write(0x8000, 6), Write(0x8001, 5), Write(0x8000, 7), Write(0x8001, 18)},
       {.prg = {5, 2, 14, 15}}},
      {"mirrors of the registers do nothing",
       k76,
       {Write(0x8000, 6), Write(0x8003, 3), Write(0x8002, 3), Write(0x9000, 3), Write(0xA001, 3),
        Write(0x8001, 4), Write(0x8002, 7), Write(0x8001, 5)},
       {.prg = {5, 1, 14, 15}}},
      {"pattern banks wrap on an odd pattern ROM (CB 24)",
       {.mapper = 76, .prg_count = 3, .chr_count = 3},
       {Write(0x8000, 2), Write(0x8001, 13)},
       {.prg = {0, 1, 4, 5}, .ppu = {2, 3, 2, 3, 4, 5, 6, 7}}},
      {"no pattern ROM: pattern commands ignored, program still switches",
       {.mapper = 76, .prg_count = 1, .chr_count = 0},
       {Write(0x8000, 2), Write(0x8001, 3), Write(0x8000, 6), Write(0x8001, 1)},
       {.prg = {1, 1, 0, 1}, .ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

TEST(CommandBoard, Mapper88) {
  // Commands 2-5 add 64 before wrapping: 63 becomes 127, and 70 becomes 134 mod 128 = 6. On the 8
  // KB image 3 becomes 67 mod 8 = 3. Commands 0 and 1 add nothing, so $FF gives $FE and $FF, which
  // wrap to 6 and 7. Command $0E acts as 6, since its low three bits are what select.
  const BoardCase cases[] = {
      {"power-on", k88, {}, {.prg = {0, 1, 14, 15}, .ppu = kChr0}},
      {"command 2, $8001 = 1: bank 65 at $1000",
       k88,
       {Write(0x8000, 2), Write(0x8001, 1)},
       {.ppu = {0, 1, 2, 3, 65, 5, 6, 7}}},
      {"commands 0 and 1: 2 KB windows from v & $FE and v | 1",
       k88,
       {Write(0x8000, 0), Write(0x8001, 5), Write(0x8000, 1), Write(0x8001, 8)},
       {.ppu = {4, 5, 8, 9, 4, 5, 6, 7}}},
      {"commands 3-5 and the upper-64 KB offset wrapping mod CB",
       k88,
       {Write(0x8000, 3), Write(0x8001, 2), Write(0x8000, 4), Write(0x8001, 63), Write(0x8000, 5),
        Write(0x8001, 70)},
       {.ppu = {0, 1, 2, 3, 4, 66, 127, 6}}},
      {"commands 6 and 7: program banks",
       k88,
       {Write(0x8000, 0x0E), Write(0x8001, 9), Write(0x8000, 7), Write(0x8001, 10)},
       {.prg = {9, 10, 14, 15}}},
      {"$C000: non-zero -> second page, 0 -> first page; $C001 does nothing",
       k88,
       {Write(0xC000, 0x80), Check({.mirror = 2}), Write(0xC000, 0), Check({.mirror = 3}),
        Write(0xC001, 1)},
       {.mirror = 3}},
      {"smallest pattern ROM: the upper offset wraps into the 8 KB",
       {.mapper = 88, .prg_count = 2, .chr_count = 1},
       {Write(0x8000, 2), Write(0x8001, 3), Write(0x8000, 0), Write(0x8001, 0xFF)},
       {.ppu = {6, 7, 2, 3, 3, 5, 6, 7}}},
      {"no pattern ROM: pattern commands ignored",
       {.mapper = 88, .prg_count = 2, .chr_count = 0},
       {Write(0x8000, 0), Write(0x8001, 3), Write(0x8000, 4), Write(0x8001, 3)},
       {.ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

}  // namespace
