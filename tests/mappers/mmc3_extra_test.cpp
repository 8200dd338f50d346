// Boards 187 (program-mode register, preset select, readable port, one-shot
// counter) and 251 (four outer registers confining the banks to a block).
#include <gtest/gtest.h>

#include "tests/mappers/mmc3_steps.h"
#include "tests/support/board_kit.h"

namespace {

using namespace mmc3_steps;

// 256 KB of program ROM, 512 KB of pattern ROM (banks $100 and up exist).
constexpr CartSpec k187 = {.mapper = 187, .prg_count = 16, .chr_count = 64};

// There are 32 program banks here, so PB - 4 is 28. The pattern windows stay on PpuRam until the
// first bank write, which lays out the whole set; registers not yet loaded then show bank 0.
TEST(Mapper187, Banks) {
  // The 2 KB values drop bit 0 and gain $100: $05 gives $104 and $105. For $5000, $AE has low bits
  // $0E, halved to page 7, banks 28-31, while $85 puts 16 KB unit 5, banks 10 and 11, at $C000.
  // Preset $2E still selects register 6 by its low three bits, so the 7 is stored in P0 and
  // appears once $5000 = 0 lays the windows out again.
  const BoardCase cases[] = {
      {"power-on: the last 32 KB; pattern windows untouched until written",
       k187,
       {},
       {.prg = {28, 29, 30, 31}, .ppu = kRamPages}},
      {"2 KB banks from the upper 256 KB at $1000; 1 KB banks at $0000",
       k187,
       Join({Bank(0, 0x05), Bank(1, 0x10), Bank(2, 7), Bank(5, 9)}),
       {.ppu = {7, 0, 0, 9, 0x104, 0x105, 0x110, 0x111}}},
      {"select 6 and 7 load P0 and P1; the layout bits mean nothing",
       k187,
       Join({Bank(0x46, 3), Bank(0xC7, 4)}),
       {.prg = {3, 4, 30, 31}}},
      {"$5000 = $A1 locks P0 against $8001; $5000 = 0 then shows the stored value",
       k187,
       Join({{Write(0x5000, 0xA1), Check({.prg = {0, 1, 2, 3}})},
             Bank(6, 9),
             {Check({.prg = {0, 1, 2, 3}}), Write(0x5000, 0x00)}}),
       {.prg = {9, 0, 30, 31}}},
      {"$5000 with bits 7 and 5: a 32 KB page; bit 7 alone: 16 KB at $C000",
       k187,
       Join({Bank(6, 2),
             {Write(0x5000, 0xAE), Check({.prg = {28, 29, 30, 31}}), Write(0x5000, 0x00),
              Write(0x5000, 0x85)}}),
       {.prg = {2, 0, 10, 11}}},
      {"$8003 = $28 then $8001: bank $17 at $C000",
       k187,
       {Write(0x8003, 0x28), Write(0x8001, 0x55)},
       {.prg = {28, 29, 0x17, 31}}},
      {"$8003 = $2A then $8001: bank $0F at $A000; the preset data is still stored",
       k187,
       {Write(0x8003, 0x2A), Write(0x8001, 0x06), Check({.prg = {28, 15, 30, 31}}),
        Write(0x8003, 0x2E), Write(0x8001, 0x07), Check({.prg = {28, 15, 30, 31}}),
        Write(0x5000, 0x00)},
       {.prg = {7, 0, 30, 31}}},
      {"$8003 with bits 4-7 clear puts PB - 2 back at $C000; $8000 leaves preset mode",
       k187,
       {Write(0x8003, 0x28), Write(0x8001, 0), Check({.prg = {28, 29, 0x17, 31}}),
        Write(0x8003, 0x06), Check({.prg = {28, 29, 30, 31}}), Write(0x8000, 0x28),
        Write(0x8001, 4)},
       {.prg = {28, 29, 30, 31}, .ppu = {kAny, kAny, kAny, kAny, 0x104, 0x105, 0, 0}}},
      {"$A000 ignores the four-screen flag",
       {.mapper = 187, .prg_count = 16, .chr_count = 64, .four_screen = true},
       {Write(0xA000, 0), Check({.mirror = 1}), Write(0xA000, 1)},
       {.mirror = 0}},
      {"one 16 KB unit: PB - 4 and PB - 3 wrap",
       {.mapper = 187, .prg_count = 1, .chr_count = 1},
       {Write(0x8003, 0x06)},
       {.prg = {0, 1, 0, 1}}},
      {"no pattern ROM: pattern writes ignored",
       {.mapper = 187, .prg_count = 2, .chr_count = 0},
       Join({Bank(0, 0x05), Bank(3, 7)}),
       {.ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

// The answer depends on the low two bits of the last byte written, whichever of these addresses
// took it: $0E at $4100 has low bits 2 and reads back $42, as 2 at $8000 does.
TEST(Mapper187, ReadPortFollowsTheLastByte) {
  const BoardCase cases[] = {
      {"2 gives $42, 3 gives $00, the pad strobe 1 gives $83",
       k187,
       {Write(0x8000, 2), Read(0x5000, 0x42), Read(0x5FFF, 0x42), Read(0x4020, 0x42),
        Write(0xC000, 3), Read(0x5000, 0x00), Write(0x4016, 1), Read(0x5000, 0x83),
        Write(0x4100, 0x0E), Read(0x5800, 0x42)},
       {}},
      {"power-on: $83", k187, {Read(0x5000, 0x83)}, {}},
  };
  RunBoardCases(cases);
}

TEST(Mapper187, OneShotCounter) {
  const BoardCase cases[] = {
      {"counter 0 enabled: pending from the next counted line, every line until a write",
       k187,
       {Write(0xC000, 0), Write(0xE001, 0), Lines(10, 12),
        Check({.irq_lines = IrqLines({10, 11, 12})}), Write(0xC001, 0), Lines(13, 239)},
       {.irq_lines = IrqLines({})}},
      {"counter 2: the third counted line; rendering off and vertical blank not counted",
       k187,
       {Write(0xC000, 2), Write(0xE003, 0), Lines(0, 0), Lines(1, 5, 0x00), Lines(240, 262),
        Lines(6, 7)},
       {.irq_lines = IrqLines({7})}},
      {"$E000 and $E002 disable",
       k187,
       {Write(0xC000, 1), Write(0xE001, 0), Write(0xE002, 0), Lines(0, 5), Write(0xE003, 0),
        Write(0xE000, 0), Lines(6, 10)},
       {.irq_lines = IrqLines({})}},
  };
  RunBoardCases(cases);
}

// 64 program banks of 8 KB and 256 pattern banks of 1 KB, so the values the outer registers
// produce here are in range and show the masking itself.
constexpr CartSpec k251 = {.mapper = 251, .prg_count = 32, .chr_count = 32};

// The outer values arrive as a group of four writes after $A001 with bit 7 set. The banks already
// loaded are worked out again when the fourth arrives; until then the old block stays in force.
TEST(Mapper251, OuterBlock) {
  // The group $00, $01, $03, $30 keeps the low 4 bits of a program value and ORs in 1: $13 gives
  // 3, $14 gives 4 | 1 = 5. Pattern banks start at 16, so 5 shows as 21. In the decode case $6001
  // is odd and does not count as one of the four. On 48 KB, Q3 = 63 wraps modulo 6 to 3, but Q2 =
  // 63 & 5 = 5, so the two fixed windows differ.
  const BoardCase cases[] = {
      {"power-on: standard layout, vertical, pattern windows untouched",
       k251,
       {},
       {.prg = {0, 1, 62, 63}, .ppu = kRamPages, .mirror = 1}},
      {"outer registers 0: m = $3F, PW3 = bank $3F, pattern values masked to 4 bits",
       k251,
       Join({Bank(6, 0x2A), Bank(7, 0x7B), Bank(0, 0x25)}),
       {.prg = {0x2A, 0x3B, 63, 63}, .ppu = {5, 6, 0, 1, 0, 0, 0, 0}}},
      {"four outer values confine program and pattern banks",
       k251,
       Join({Bank(6, 0x13),
             Bank(7, 0x14),
             Bank(2, 5),
             {Write(0xA001, 0x80), Write(0x6000, {0x00, 0x01, 0x03, 0x30})}}),
       {.prg = {3, 5, 15, 15}, .ppu = {16, 17, 16, 17, 21, 16, 16, 16}}},
      {"the values take effect only after the fourth write",
       k251,
       Join({Bank(6, 0x13), {Write(0xA001, 0x80), Write(0x6000, {0x00, 0x01, 0x03})}}),
       {.prg = {0x13, 0, 63, 63}}},
      {"$A001 with bit 7 restarts the group; without it the writes are ignored",
       k251,
       Join({Bank(6, 0x13),
             {Write(0xA001, 0x80), Write(0x6000, {0x07, 0x07}), Write(0xA001, 0x80),
              Write(0x6000, {0x00, 0x01, 0x03, 0x30}), Write(0xA001, 0x00),
              Write(0x6000, {0x09, 0x09, 0x09, 0x09})}}),
       {.prg = {3, 1, 15, 15}}},
      {"outer writes decode on address & $E001",
       k251,
       Join({Bank(6, 0x13),
             {Write(0xA001, 0x80), Write(0x6001, 0x3F), Write(0x7000, 0x00), Write(0x6002, 0x01),
              Write(0x7FFE, 0x03), Write(0x6000, 0x30)}}),
       {.prg = {3, 1, 15, 15}}},
      {"select bit 6 and bit 7 swap as in the MMC3 layout",
       k251,
       Join({Bank(6, 4), Bank(0x02, 9), {Write(0x8000, 0xC0)}}),
       {.prg = {63, 0, 4, 63}, .ppu = {9, 0, 0, 0, 0, 1, 0, 1}}},
      {"a 48 KB image: Q2 = Q3 & (PB - 1) and every window wraps",
       {.mapper = 251, .prg_count = 3, .chr_count = 1},
       Bank(6, 0x0B),
       {.prg = {5, 0, 5, 3}}},
      {"no pattern ROM: the pattern windows stay in PpuRam",
       {.mapper = 251, .prg_count = 2, .chr_count = 0},
       Join({Bank(0, 3), Bank(3, 9)}),
       {.ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

}  // namespace
