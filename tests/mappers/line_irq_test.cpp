// Mappers 117 and 160: one register per bank window at exact addresses,
// 117's line-match interrupt, 160's up-counter and its fixed pattern tables
// applied on fixed lines.
#include <gtest/gtest.h>

#include "tests/support/board_kit.h"

namespace {

const std::vector<int> kChr0 = {0, 1, 2, 3, 4, 5, 6, 7};

// The same four 1 KB banks in both pattern tables, $0000-$0FFF and $1000-$1FFF.
std::vector<int> Twice(int first) {
  return {first, first + 1, first + 2, first + 3, first, first + 1, first + 2, first + 3};
}
// Joins the lists for the two pattern tables. Each should hold four banks, so that the result
// covers the eight windows in order. The lists are taken by value, so extending low leaves the
// caller's copy alone.
std::vector<int> Halves(std::vector<int> low, std::vector<int> high) {
  low.insert(low.end(), high.begin(), high.end());
  return low;
}

// Gives 16 program banks of 8 KB and 128 pattern banks of 1 KB, the moduli behind the reduced
// values below.
constexpr CartSpec k117 = {.mapper = 117, .prg_count = 8, .chr_count = 16};

// Bank 23 reduces to 23 - 16 = 7, and 128 + 17 to 17. The $E000 window has no register and keeps
// the last bank. In the 16 KB image bank 3 reduces to 1, while the other windows keep their
// wrapped power-on banks.
TEST(Board117, Banks) {
  const BoardCase cases[] = {
      {"power-on: first two banks, last 16 KB, first 8 KB of pattern ROM",
       k117,
       {},
       {.prg = {0, 1, 14, 15}, .ppu = kChr0}},
      {"$8000-$8002: 8 KB banks, reduced; $8003 does nothing",
       k117,
       {Write(0x8000, 5), Write(0x8001, 6), Write(0x8002, 23), Write(0x8003, 9)},
       {.prg = {5, 6, 7, 15}}},
      {"$A000-$A007: one 1 KB window each, reduced; $A008 and $A800 do nothing",
       k117,
       {Write(0xA000, 10), Write(0xA003, 13), Write(0xA007, 128 + 17), Write(0xA008, 50),
        Write(0xA800, 50)},
       {.ppu = {10, 1, 2, 13, 4, 5, 6, 17}}},
      {"no pattern ROM: pattern writes ignored",
       {.mapper = 117, .prg_count = 1, .chr_count = 0},
       {Write(0xA000, 3), Write(0x8000, 3)},
       {.prg = {1, 1, 0, 1}, .ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

TEST(Board117, LineInterrupt) {
  const BoardCase cases[] = {
      {"$C001 = 100: one request on line 100, not again until rewritten",
       k117,
       {Write(0xC001, 100), Frames(2), Check({.irq_lines = IrqLines({100})}), Write(0xC002, 7),
        Frames(1)},
       {.irq_lines = IrqLines({7})}},
      {"with $E000 = 0 the line passes and the board stays armed",
       k117,
       {Write(0xE000, 0), Write(0xC003, 100), Frames(1), Check({.irq_lines = IrqLines({})}),
        Write(0xE000, 0xFF), Frames(1)},
       {.irq_lines = IrqLines({100})}},
      {"a value of 0 disarms without a request",
       k117,
       {Write(0xC001, 50), Write(0xC001, 0), Frames(1)},
       {.irq_lines = IrqLines({})}},
      {"any line 0-262 matches, rendering off; $C000 is no register",
       k117,
       {Write(0xC001, 250), Write(0xC000, 20), Lines(0, 262, 0x00)},
       {.irq_lines = IrqLines({250})}},
  };
  RunBoardCases(cases);
}

constexpr CartSpec k160 = {.mapper = 160, .prg_count = 8, .chr_count = 32};  // CB 256

TEST(Board160, RegistersAndTables) {
  const BoardCase cases[] = {
      {"power-on: program layout; pattern windows left on PpuRam",
       k160,
       {},
       {.prg = {0, 1, 14, 15}, .ppu = kRamPages}},
      {"$8000-$8002 and $9000-$9007, reduced",
       k160,
       {Write(0x8000, 2), Write(0x8001, 3), Write(0x8002, 20), Write(0x9000, 1),
        Write(0x9001, 2), Write(0x9002, 3), Write(0x9003, 4), Write(0x9004, 5), Write(0x9005, 6),
        Write(0x9006, 7), Write(0x9007, 8)},
       {.prg = {2, 3, 4, 15}, .ppu = {1, 2, 3, 4, 5, 6, 7, 8}}},
      {"$9000 = $2B: bank $2B at $0000, then banks 88-91 twice from the next line 0",
       k160,
       {Write(0x9000, 0x2B), Write(0x9004, 9), Check({.ppu = {0x2B}}), Lines(1, 238),
        Check({.ppu = {0x2B, kAny, kAny, kAny, 9}}), Line(239), Check({.ppu = Twice(88)}),
        Write(0x9001, 3), Line(0)},
       {.ppu = Twice(88)}},
      {"state 2: $9002 = $E8 keeps it, another value clears it",
       k160,
       {Write(0x9000, 0xA8), Write(0x9002, 0xE8), Line(0), Check({.ppu = Twice(120)}),
        Write(0x9002, 0x01), Write(0x9005, 0x30), Line(0)},
       {.ppu = {120, 121, 1, 123, 120, 0x30, 122, 123}}},
      {"state 3: banks 124-127 twice",
       k160,
       {Write(0x9000, 0x1F), Line(239)},
       {.ppu = Twice(124)}},
      {"state 4: lines 0/239 leave the windows; 64 and 128 change $0000-$0FFF",
       k160,
       {Write(0x9000, 0x7C), Write(0x9004, 9), Line(0), Line(239),
        Check({.ppu = {0x7C, kAny, kAny, kAny, 9}}), Line(64),
        Check({.ppu = {108, 109, 110, 111, 9}}), Line(128)},
       {.ppu = {104, 105, 106, 107, 9}}},
      {"state 5: 112-115 / 116-119 on line 0, both halves 116-119 on line 128",
       k160,
       {Write(0x9000, 0x18), Line(0),
        Check({.ppu = Halves({112, 113, 114, 115}, {116, 117, 118, 119})}),
        Line(64), Line(128)},
       {.ppu = Twice(116)}},
      {"state 6: 92-95 / 124-127 on line 0; 96, 97, 94, 95 / 124-127 on line 160",
       k160,
       {Write(0x9000, 0x60), Line(0),
        Check({.ppu = Halves({92, 93, 94, 95}, {124, 125, 126, 127})}),
        Write(0x9004, 1), Line(160)},
       {.ppu = Halves({96, 97, 94, 95}, {124, 125, 126, 127})}},
      {"any other $9000 value returns to state 0",
       k160,
       {Write(0x9000, 0x2B), Write(0x9000, 0x2C), Write(0x9001, 5), Line(0), Line(239)},
       {.ppu = {0x2C, 5}}},
      {"table banks wrap on the smallest pattern ROM",
       {.mapper = 160, .prg_count = 2, .chr_count = 1},
       {Write(0x9000, 0x2B), Check({.ppu = {3}}), Line(0)},
       {.ppu = Twice(0)}},
      {"no pattern ROM: registers and tables map nothing",
       {.mapper = 160, .prg_count = 1, .chr_count = 0},
       {Write(0x9000, 0x18), Write(0x9003, 1), Line(0), Line(128), Write(0x8000, 3)},
       {.prg = {1, 1, 0, 1}, .ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

TEST(Board160, LineCounter) {
  const BoardCase cases[] = {
      {"$C001 = 250, $C000: the request on the sixth line, once",
       k160,
       {Write(0xC001, 250), Write(0xC000, 0), Lines(0, 262, 0x00)},
       {.irq_lines = IrqLines({5})}},
      {"latch 0 leaves the counter stopped",
       k160,
       {Write(0xC001, 0), Write(0xC003, 250), Write(0xC000, 0), Frames(1)},
       {.irq_lines = IrqLines({})}},
      {"$C003 sets the running counter; $C002 stops it",
       k160,
       {Write(0xC001, 1), Write(0xC000, 0), Line(0), Write(0xC003, 253), Lines(1, 10),
        Check({.irq_lines = IrqLines({3})}), Write(0xC000, 0), Write(0xC002, 0), Frames(2)},
       {.irq_lines = IrqLines({})}},
  };
  RunBoardCases(cases);
}

}  // namespace
