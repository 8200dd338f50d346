// Mappers 80 (X1-005) and 82 (X1-017): the register file at $7EF0-$7EFF,
// the exact-address decode, the swap bit of 82 and the wrap of a 2 KB
// register's second half at the end of the pattern ROM.
#include <gtest/gtest.h>

#include "tests/support/board_kit.h"

namespace {

const std::vector<int> kChr0 = {0, 1, 2, 3, 4, 5, 6, 7};

constexpr CartSpec k80 = {.mapper = 80, .prg_count = 8, .chr_count = 32};       // CB 256
// CB is the number of 1 KB pattern banks, chr_count * 8. The size matters to the cases: $85
// written to $7EF1 must give bank 5, and only with 256 banks does that prove bit 7 is masked,
// since 133 mod 128 is 5 as well.
constexpr CartSpec k80Chr128 = {.mapper = 80, .prg_count = 8, .chr_count = 16};  // CB 128
constexpr CartSpec k82 = {.mapper = 82, .prg_count = 8, .chr_count = 16};

TEST(X1005, Mapper80) {
  // The 2 KB registers take any start bank, and the second half is start + 1 reduced on its own:
  // 127 is followed by 128 mod 128 = 0, and on eight banks 7 is followed by 0. Program registers
  // pair up as $7EFA/$7EFB, $7EFC/$7EFD and $7EFE/$7EFF, either address moving the same window,
  // and 17 wraps to 1 on 16 banks. With a battery the same addresses are plain save memory, so 9
  // reads back but no window moves.
  const BoardCase cases[] = {
      {"power-on: first two banks, last two banks, first 8 KB of pattern ROM",
       k80,
       {},
       {.prg = {0, 1, 14, 15}, .ppu = kChr0, .sram = kSaveRamTag}},
      {"$7EF0 = $05: banks 5 and 6 at $0000 (odd start kept)",
       k80,
       {Write(0x7EF0, 0x05)},
       {.ppu = {5, 6, 2, 3, 4, 5, 6, 7}}},
      {"$7EF1 masks bit 7",
       k80,
       {Write(0x7EF1, 0x85)},
       {.ppu = {0, 1, 5, 6, 4, 5, 6, 7}}},
      {"the second half wraps past the last bank",
       k80Chr128,
       {Write(0x7EF1, 0xFF)},
       {.ppu = {0, 1, 127, 0, 4, 5, 6, 7}}},
      {"second half wraps on the smallest pattern ROM (CB 8)",
       {.mapper = 80, .prg_count = 2, .chr_count = 1},
       {Write(0x7EF0, 7)},
       {.ppu = {7, 0, 2, 3, 4, 5, 6, 7}}},
      {"$7EF2-$7EF5: one 1 KB window each, reduced",
       k80Chr128,
       {Write(0x7EF2, 10), Write(0x7EF3, 11), Write(0x7EF4, 12), Write(0x7EF5, 128 + 13)},
       {.ppu = {0, 1, 2, 3, 10, 11, 12, 13}}},
      {"$7EF6 picks the arrangement and moves no program window",
       k80,
       {Write(0x7EF6, 1), Check({.prg = {0, 1, 14, 15}, .mirror = 1}), Write(0x7EF6, 0xFE)},
       {.prg = {0, 1, 14, 15}, .mirror = 0}},
      {"program registers answer in pairs; $E000 stays on the last bank",
       k80,
       {Write(0x7EFB, 3), Check({.prg = {3, 1, 14, 15}}), Write(0x7EFA, 4), Write(0x7EFD, 5),
        Write(0x7EFC, 6), Write(0x7EFF, 7), Check({.prg = {4, 6, 7, 15}}), Write(0x7EFE, 17)},
       {.prg = {4, 6, 1, 15}}},
      {"$7EF7-$7EF9 and other save-area addresses do nothing",
       k80,
       {Write(0x7EF7, 3), Write(0x7EF8, 3), Write(0x7EF9, 3), Write(0x7FF0, 3), Write(0x6EF0, 3)},
       {.prg = {0, 1, 14, 15}, .ppu = kChr0, .mirror = 0}},
      {"every register write also lands in SaveRam",
       k80,
       {Write(0x7EFA, 2), Read(0x7EFA, 2)},
       {.prg = {2, 1, 14, 15}, .sram = kSaveRamTag}},
      {"battery cartridge: the registers never respond",
       {.mapper = 80, .prg_count = 8, .chr_count = 16, .battery = true},
       {Write(0x7EF0, 9), Write(0x7EFA, 5), Read(0x7EF0, 9)},
       {.prg = {0, 1, 14, 15}, .ppu = kChr0}},
      {"no pattern ROM: pattern writes ignored",
       {.mapper = 80, .prg_count = 2, .chr_count = 0},
       {Write(0x7EF0, 1), Write(0x7EF1, 2), Write(0x7EF2, 3), Write(0x7EF5, 4)},
       {.prg = {0, 1, 2, 3}, .ppu = kRamPages}},
      {"one 16 KB unit: power-on and writes wrap",
       {.mapper = 80, .prg_count = 1, .chr_count = 1},
       {Check({.prg = {0, 1, 0, 1}}), Write(0x7EFA, 5)},
       {.prg = {1, 1, 0, 1}}},
  };
  RunBoardCases(cases);
}

// In $7EF6, bit 0 picks the arrangement and bit 1 is the swap, which is consulted only when a
// pattern register is written. Banks 10 and 11 thus stay at $0000 after the swap changes. Unlike
// on 80, 2 KB registers drop bit 0: 5 gives banks 4 and 5, and $FF becomes 254, which wraps to 126
// and 127. Program registers drop the two low bits, so $14 selects bank 5.
TEST(X1017, Mapper82) {
  // Swap survives loads: every case sets it first.
  const BoardCase cases[] = {
      {"power-on: vertical whatever the header",
       k82,
       {},
       {.prg = {0, 1, 14, 15}, .ppu = kChr0, .mirror = 1}},
      {"swap clear: $7EF0 clears bit 0, 2 KB windows below $1000",
       k82,
       {Write(0x7EF6, 0), Write(0x7EF0, 5), Write(0x7EF1, 0xFF), Write(0x7EF2, 20),
        Write(0x7EF5, 23)},
       {.ppu = {4, 5, 126, 127, 20, 5, 6, 23}, .mirror = 0}},
      {"$7EF6 = 2 then $7EF0 = 4: banks 4, 5 at $1000; $0000 keeps its banks",
       k82,
       {Write(0x7EF6, 2), Write(0x7EF0, 4)},
       {.ppu = {0, 1, 2, 3, 4, 5, 6, 7}, .mirror = 0}},
      {"swap set: 2 KB registers above $1000, 1 KB registers below",
       k82,
       {Write(0x7EF6, 3), Write(0x7EF1, 8), Write(0x7EF2, 30), Write(0x7EF3, 31), Write(0x7EF4, 32),
        Write(0x7EF5, 33)},
       {.ppu = {30, 31, 32, 33, 4, 5, 8, 9}, .mirror = 1}},
      {"a change of swap alone moves no window",
       k82,
       {Write(0x7EF6, 0), Write(0x7EF0, 10), Write(0x7EF6, 2)},
       {.ppu = {10, 11, 2, 3, 4, 5, 6, 7}}},
      {"program registers: value >> 2, one address each; $7EFD-$7EFF do nothing",
       k82,
       {Write(0x7EFA, 0x0C), Write(0x7EFB, 0x10), Write(0x7EFC, 0x14), Write(0x7EFD, 0x20),
        Write(0x7EFE, 0x20), Write(0x7EFF, 0x20)},
       {.prg = {3, 4, 5, 15}}},
      {"program bank reduced: $FC >> 2 = 63 mod 16",
       k82,
       {Write(0x7EFA, 0xFC)},
       {.prg = {15, 1, 14, 15}}},
      {"no pattern ROM: pattern writes ignored in both swap states",
       {.mapper = 82, .prg_count = 2, .chr_count = 0},
       {Write(0x7EF6, 0), Write(0x7EF0, 6), Write(0x7EF2, 6), Write(0x7EF6, 2), Write(0x7EF1, 6),
        Write(0x7EF5, 6)},
       {.ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

TEST(X1017, SwapSurvivesReload) {
  // Both cases belong in one test and in this order, because the second relies on the swap bit
  // left by the first and does not write $7EF6 itself. Bank 12 at window 4 rather than window 0
  // shows that the bit survived, while the arrangement went back to 1 on the load.
  RunBoardCase({"set swap", k82, {Write(0x7EF6, 2)}, {.mirror = 0}});
  // A fresh load keeps the chip's swap bit.
  RunBoardCase({"after reload $7EF0 still lands above $1000",
                k82,
                {Write(0x7EF0, 12)},
                {.ppu = {0, 1, 2, 3, 12, 13, 6, 7}, .mirror = 1}});
}

}  // namespace
