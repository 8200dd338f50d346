// Mapper 83: the outer-bank program register, the 8 KB registers, the
// pattern registers in 1 KB and 2 KB modes with the pattern quarter, the
// read-back port and the 114-per-line counter.
#include <gtest/gtest.h>

#include "tests/support/board_kit.h"

namespace {

// Drives one bank-switching board through tables of register writes and compares the program
// windows, pattern windows, mirroring and interrupt lines that result. A row holds a cartridge
// size, steps run in order and the state expected at the end, while a Check among the steps pins a
// state on the way. Program entries are 8 KB bank numbers and pattern entries 1 KB bank numbers,
// both already reduced by the ROM size. Rows with odd or absent ROM cover wraparound and windows
// left on PPU RAM.
const std::vector<int> kChr0 = {0, 1, 2, 3, 4, 5, 6, 7};

// 512 KB of program ROM, 256 KB of pattern ROM.
constexpr CartSpec k83Big = {.mapper = 83, .prg_count = 32, .chr_count = 32};
// 128 KB of program ROM, or 16 banks of 8 KB. A board below 256 KB starts with its pattern
// registers disabled, so rows on this cartridge write $8100 before they expect a pattern register
// to act.
constexpr CartSpec k83 = {.mapper = 83, .prg_count = 8, .chr_count = 32};
// 512 KB of pattern ROM (CB 512): the pattern quarter shows in the bank numbers.
constexpr CartSpec k83Wide = {.mapper = 83, .prg_count = 32, .chr_count = 64};

TEST(Board83, ProgramRegisters) {
  // The upper pair comes from the outer bits with the low four bits set: $12 keeps $10 and gives
  // $1F, so 62 and 63. With $22 the lower pair is 68, 69 mod 64 = 4, 5, and the upper pair is $2F,
  // 94, 95 mod 64 = 30, 31, unchanged from before. $8300-$8302 set single 8 KB windows, 21 mod 16
  // giving 5, and $8303 leaves $E000 on bank 15.
  const BoardCase cases[] = {
      {"power-on below 256 KB: first two banks, last 16 KB",
       k83,
       {},
       {.prg = {0, 1, 14, 15}, .ppu = kChr0, .sram = kSaveRamTag}},
      {"power-on 512 KB: $C000 on the last 16 KB of the first 256 KB",
       k83Big,
       {},
       {.prg = {0, 1, 30, 31}, .ppu = kChr0}},
      {"$8000 = $12 on 512 KB: 16 KB bank 18, outer last 16 KB banks 62, 63",
       k83Big,
       {Write(0x8000, 0x12)},
       {.prg = {36, 37, 62, 63}}},
      {"$B000, $B0FF and $B1FF are the same register; $B001 is not",
       k83Big,
       {Write(0xB000, 1), Check({.prg = {2, 3, 30, 31}}), Write(0xB0FF, 0x22),
        Check({.prg = {4, 5, 30, 31}}), Write(0xB1FF, 0x03), Write(0xB001, 0x07)},
       {.prg = {6, 7, 30, 31}}},
      {"$8300-$8302: 8 KB banks, reduced",
       k83,
       {Write(0x8300, 3), Write(0x8301, 4), Write(0x8302, 21), Write(0x8303, 9)},
       {.prg = {3, 4, 5, 15}}},
      {"$8318 combines with the outer bits, its own bits 4-5 adding",
       k83Big,
       {Write(0x8000, 0x10), Write(0x8318, 0x02), Check({.prg = {36, 37, 62, 63}}),
        Write(0x8318, 0x21)},
       // q = $10 | $21 = $31: 8 KB banks 98, 99 mod 64.
       {.prg = {34, 35, 62, 63}}},
      {"odd size: outer bank numbers wrap window by window",
       {.mapper = 83, .prg_count = 3, .chr_count = 1},
       {Check({.prg = {0, 1, 4, 5}}), Write(0x8000, 0x04)},
       // Outer last 16 KB = 8 KB banks 30, 31 mod 6.
       {.prg = {2, 3, 0, 1}}},
  };
  RunBoardCases(cases);
}

TEST(Board83, PatternRegisters) {
  // Bits 4-5 of the program value, shifted left by four, join a pattern register when it is
  // written: $10 with 5 gives $105, and windows not written since keep their bank. On 256 banks
  // $305 wraps to 5. In 2 KB mode v fills a pair with 2v and 2v + 1, and registers share pairs:
  // $8312, $8314 and $8316 drive $1000, while $8313, $8315 and $8317 drive $1800. The latest write
  // wins, so $8317 = 5 leaves 10, 11 after $8315 = 4.
  const BoardCase cases[] = {
      {"512 KB starts in 1 KB mode; quarter $100 combines into each register's bank",
       k83Wide,
       {Write(0x8000, 0x10), Write(0x8312, 5), Write(0x8310, 1), Write(0x8317, 0xFF)},
       {.ppu = {0x101, 1, 0x105, 3, 4, 5, 6, 0x1FF}}},
      {"the quarter wraps mod CB on 256 KB of pattern ROM",
       k83Big,
       {Write(0x8000, 0x30), Write(0x8312, 5)},
       {.ppu = {0, 1, 5, 3, 4, 5, 6, 7}}},
      {"below 256 KB program ROM the pattern registers start disabled (mode 0)",
       k83,
       {Write(0x8310, 9), Write(0x8317, 9)},
       {.ppu = kChr0}},
      {"2 KB mode: $8314 = 3 maps the same pair as $8312 = 3",
       k83,
       {Write(0x8100, 0x10), Write(0x8314, 3), Check({.ppu = {0, 1, 2, 3, 6, 7, 6, 7}}),
        Write(0x8312, 9)},
       {.ppu = {0, 1, 2, 3, 18, 19, 6, 7}}},
      {"2 KB mode pairs: registers 0-3, then 5 and 7 on the last pair",
       k83,
       {Write(0x8100, 0x20), Write(0x8310, 1), Write(0x8311, 2), Write(0x8313, 3),
        Check({.ppu = {2, 3, 4, 5, 4, 5, 6, 7}}), Write(0x8315, 4), Write(0x8317, 5),
        Write(0x8316, 6)},
       {.ppu = {2, 3, 4, 5, 12, 13, 10, 11}}},
      {"$8100 = $30 selects 1 KB windows",
       k83,
       {Write(0x8100, 0x30), Write(0x8310, 9), Write(0x8317, 10)},
       {.ppu = {9, 1, 2, 3, 4, 5, 6, 10}}},
      {"a new prg value does not move the pattern windows",
       k83Big,
       {Write(0x8311, 7), Write(0x8000, 0x20)},
       {.ppu = {0, 7, 2, 3, 4, 5, 6, 7}}},
      {"more than 256 KB of pattern ROM: $8100 keeps the window size",
       {.mapper = 83, .prg_count = 32, .chr_count = 64},
       {Write(0x8100, 0x01), Write(0x8313, 44)},
       {.ppu = {0, 1, 2, 44, 4, 5, 6, 7}, .mirror = 0}},
      {"$8100 arrangements: 0 vertical, 1 horizontal, 2 first page, 3 second page",
       k83,
       {Write(0x8100, 0), Check({.mirror = 1}), Write(0x8100, 1), Check({.mirror = 0}),
        Write(0x8100, 2), Check({.mirror = 3}), Write(0x8100, 3)},
       {.mirror = 2}},
      {"odd pattern ROM (CB 24): 2 KB pairs wrap",
       {.mapper = 83, .prg_count = 2, .chr_count = 3},
       {Write(0x8100, 0x10), Write(0x8310, 13)},
       {.ppu = {2, 3, 2, 3, 4, 5, 6, 7}}},
      {"no pattern ROM: pattern registers ignored",
       {.mapper = 83, .prg_count = 32, .chr_count = 0},
       {Write(0x8310, 3), Write(0x8100, 0x10), Write(0x8314, 3)},
       {.ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

TEST(Board83, PortAndCounter) {
  const BoardCase cases[] = {
      {"$5101 = $A5: reads of $5100 and $5300 give it, $5000 its high byte",
       k83,
       {Write(0x5101, 0xA5), Read(0x5100, 0xA5), Read(0x5300, 0xA5), Read(0x5000, 0x50),
        Write(0x5103, 0x11), Read(0x51FF, 0x11), Write(0x5100, 0x22), Write(0x5104, 0x22),
        Read(0x5100, 0x11)},
       {}},
      {"$8200 = $E4, $8201 = 1: 484 cycles, request on the fifth line, once",
       k83,
       {Write(0x8200, 0xE4), Write(0x8201, 1), Lines(1, 262, 0x00)},
       {.irq_lines = IrqLines({5})}},
      {"$8201 = 0 stops the counter without a request",
       k83,
       {Write(0x8200, 0xE4), Write(0x8201, 1), Lines(0, 2), Write(0x8201, 0), Lines(3, 262)},
       {.irq_lines = IrqLines({})}},
      {"a counter down to exactly 114 requests instead of reaching 0",
       k83,
       {Write(0x8200, 0xC8), Write(0x8201, 1), Lines(0, 262)},
       // 456 = 4 x 114: 342, 228, 114, then the request.
       {.irq_lines = IrqLines({3})}},
  };
  RunBoardCases(cases);
}

}  // namespace
