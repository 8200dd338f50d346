// Mappers 32 (Irem G-101), 33 (Taito TC0190) and 48 (Taito TC0690): program
// and pattern registers with their address decode, mirroring, and the two
// Taito line interrupts.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/board_kit.h"

namespace {

// ---- 32 ------------------------------------------------------------------------------
TEST(IremG101, Mapper32) {
  const CartSpec cart = {.mapper = 32, .prg_count = 8, .chr_count = 16};
  // $9000 only changes where later $8000 writes go, so bank 3 stays at $8000 when bit 1 is set and
  // 5 then lands at $C000. Clearing the bit likewise leaves 5 at $C000 while 6 goes to $8000. The
  // $A000 window is unaffected, and $E000 keeps the last bank. $17 mod 16 gives 7. In the pattern
  // row $BFF9 AND 7 is 1, so its value 20 reaches the second window.
  const BoardCase cases[] = {
      {"power-on: first and last 16 KB, first 8 KB of pattern ROM",
       cart,
       {},
       {.prg = {0, 1, 14, 15}, .ppu = kRomChr0}},
      {"$8000-$8FFF and $A000-$AFFF select the two program windows",
       cart,
       {Write(0x8FFF, 5), Write(0xA123, 0x17)},
       {.prg = {5, 7, 14, 15}}},
      {"$9000 bit 1 redirects later $8000 writes to $C000; the windows stay put",
       cart,
       {Write(0x8000, 3), Write(0x9000, 0x02), Check({.prg = {3, 1, 14, 15}}),
        Write(0x8000, 5)},
       {.prg = {3, 1, 5, 15}}},
      {"clearing bit 1 sends $8000 writes back to $8000",
       cart,
       {Write(0x9000, 0x02), Write(0x8000, 5), Write(0x9000, 0), Write(0x8000, 6)},
       {.prg = {6, 1, 5, 15}}},
      {"$B000-$BFFF: PpuBank[address & 7] = v mod CB",
       cart,
       {Write(0xB000, 9), Write(0xBFF9, 20), Write(0xB007, 0xFF)},
       {.ppu = {9, 20, 2, 3, 4, 5, 6, 127}}},
      {"$C000-$FFFF do nothing",
       cart,
       {Write(0xC000, 3), Write(0xD000, 3), Write(0xE000, 3), Write(0xF000, 3)},
       {.prg = {0, 1, 14, 15}, .ppu = kRomChr0}},
      {"48 KB wraps",
       {.mapper = 32, .prg_count = 3, .chr_count = 1},
       {Write(0x8000, 0xFF), Write(0xA000, 7)},
       {.prg = {3, 1, 4, 5}}},
      {"no pattern ROM: pattern registers ignored",
       {.mapper = 32, .prg_count = 8, .chr_count = 0},
       {Write(0xB000, 1), Write(0xB007, 0xFF)},
       {.ppu = kRamPages}},
  };
  RunBoardCases(cases);
  RunMirrorCases("32", cart,
                 {{{Write(0x9000, 0)}, 0},
                  {{Write(0x9FFF, 1)}, 1},
                  {{Write(0x9000, 3)}, 1},
                  {{Write(0x9000, 0xFE)}, 0}});
}

// ---- 33 ------------------------------------------------------------------------------
TEST(TaitoTc0190, Mapper33Banks) {
  const CartSpec cart = {.mapper = 33, .prg_count = 8, .chr_count = 16};
  // The 2 KB registers double their value in eight bits: $81 becomes $102, truncated to 2, so
  // banks 2 and 3 appear. $7F doubles to 254 and 255, which fit and wrap on 24 banks to 14 and 15.
  // The 1 KB registers at $A000-$A003 are not doubled, so $FF gives 127 on 128 banks. Writes of 9
  // go to neighbouring addresses to show that none of them reaches a register.
  const BoardCase cases[] = {
      {"power-on: first and last 16 KB, first 8 KB of pattern ROM",
       cart,
       {},
       {.prg = {0, 1, 14, 15}, .ppu = kRomChr0}},
      {"$8000 / $8001: 8 KB banks mod PB; only the exact addresses answer",
       cart,
       {Write(0x8000, 0x12), Write(0x8001, 3), Write(0x8100, 9), Write(0x8004, 9),
        Write(0x9000, 9)},
       {.prg = {2, 3, 14, 15}}},
      {"$8002 = $81 maps banks 2 and 3 ((2 x $81) & $FF); $8003, $A000-$A003",
       cart,
       {Write(0x8002, 0x81), Write(0x8003, 5), Write(0xA000, 20), Write(0xA001, 21),
        Write(0xA002, 22), Write(0xA003, 0xFF), Write(0xA004, 9)},
       {.ppu = {2, 3, 10, 11, 20, 21, 22, 127}}},
      {"pattern banks wrap on 24 banks",
       {.mapper = 33, .prg_count = 8, .chr_count = 3},
       {Write(0x8003, 0x7F), Write(0xA000, 0xFF)},
       {.ppu = {0, 1, 254 % 24, 255 % 24, 255 % 24}}},
      {"no pattern ROM: pattern registers ignored",
       {.mapper = 33, .prg_count = 8, .chr_count = 0},
       {Write(0x8002, 1), Write(0xA003, 0xFF)},
       {.ppu = kRamPages}},
  };
  RunBoardCases(cases);
  // Bit 6 of $E000 alone decides: $40 gives horizontal and $BF, with every other bit set, gives
  // vertical. The last case writes 0 to $E001 and $E003, which must leave the horizontal setting
  // in place.
  RunMirrorCases("33", cart,
                 {{{Write(0xE000, 0x40)}, 0},
                  {{Write(0xE000, 0xBF)}, 1},
                  {{Write(0xE000, 0x40), Write(0xE001, 0), Write(0xE003, 0)}, 0}});
}

TEST(TaitoTc0190, Mapper33Interrupt) {
  const CartSpec cart = {.mapper = 33, .prg_count = 8, .chr_count = 16};
  const BoardCase cases[] = {
      {"latch $10, $C001 = $10: line compare, fires on line $EF once",
       cart,
       {Write(0xC000, 0x10), Write(0xC001, 0x10), Frames(2)},
       {.irq_lines = IrqLines({0xEF})}},
      {"latch $F0, $C001 = 1: the latch reaches $FF after 15 lines, the 16th fires",
       cart,
       {Write(0xC000, 0xF0), Write(0xC001, 1), Lines(0, 100)},
       {.irq_lines = IrqLines({15})}},
      {"counting runs on every line, rendering off too ($E001)",
       cart,
       {Write(0xC000, 0xF8), Write(0xE001, 1), Lines(250, 262, 0)},
       {.irq_lines = IrqLines({257})}},
      {"$C002 and $E002 set the mode too; mode 0 is off",
       cart,
       {Write(0xC000, 0x20), Write(0xE002, 0x20), Lines(0, 239), Write(0xC000, 0xFE),
        Write(0xC002, 0), Frames(1)},
       {.irq_lines = IrqLines({0xDF})}},
      {"firing clears latch and mode: a new mode write counts from 0",
       cart,
       {Write(0xC000, 0xFE), Write(0xC001, 1), Lines(0, 2), Write(0xC001, 1), Frames(1)},
       {.irq_lines = IrqLines({1, 255})}},
  };
  RunBoardCases(cases);
}

// ---- 48 ------------------------------------------------------------------------------
TEST(TaitoTc0690, Mapper48Banks) {
  const CartSpec cart = {.mapper = 48, .prg_count = 8, .chr_count = 16};
  // The 2 KB registers here keep all nine bits of the doubled value: $81 gives 258 and 259, which
  // are 18 and 19 mod 24, where truncation to eight bits would have given 2 and 3. $A001 and $A003
  // set single banks at $1400 and $1C00. With one 16 KB unit the program values reduce to their
  // lowest bit, so $FF gives 1 and $FE gives 0.
  const BoardCase cases[] = {
      {"power-on: first and last 16 KB, first 8 KB of pattern ROM",
       cart,
       {},
       {.prg = {0, 1, 14, 15}, .ppu = kRomChr0}},
      {"$8000 / $8001 program banks mod PB",
       cart,
       {Write(0x8000, 0x45), Write(0x8001, 0x16), Write(0x8100, 9)},
       {.prg = {5, 6, 14, 15}}},
      {"$8002 / $8003: 2 KB as 2v, 2v + 1 mod CB (not truncated); $A001 = 5 maps bank 5",
       {.mapper = 48, .prg_count = 8, .chr_count = 3},
       {Write(0x8002, 0x81), Write(0x8003, 5), Write(0xA001, 5), Write(0xA003, 0xFF),
        Write(0xA004, 9)},
       {.ppu = {258 % 24, 259 % 24, 10, 11, 4, 5, 6, 255 % 24}}},
      {"no pattern ROM: pattern registers ignored",
       {.mapper = 48, .prg_count = 8, .chr_count = 0},
       {Write(0x8002, 1), Write(0xA003, 0xFF)},
       {.ppu = kRamPages}},
      {"one 16 KB unit",
       {.mapper = 48, .prg_count = 1, .chr_count = 1},
       {Write(0x8000, 0xFF), Write(0x8001, 0xFE)},
       {.prg = {1, 0, 0, 1}}},
  };
  RunBoardCases(cases);
  // Bit 6 of $8000 sets the mirroring only until $E000 is first written, although $8000 goes on
  // selecting program banks. The last two cases therefore write opposite values to the two
  // registers, and the one from $E000 has to stand.
  RunMirrorCases("48", cart,
                 {{{Write(0x8000, 0x40)}, 0},
                  {{Write(0x8000, 0x05)}, 1},
                  {{Write(0xE000, 0x40)}, 0},
                  {{Write(0xE000, 0x00)}, 1},
                  // After a $E000 write, $8000 no longer changes the name tables.
                  {{Write(0xE000, 0x40), Write(0x8000, 0x05)}, 0},
                  {{Write(0xE000, 0x00), Write(0x8000, 0x45)}, 1}});
}

TEST(TaitoTc0690, Mapper48Interrupt) {
  const CartSpec cart = {.mapper = 48, .prg_count = 8, .chr_count = 16};
  const BoardCase cases[] = {
      {"$C000 = $F0, enabled, rendering on: fires on the 16th counted line, once",
       cart,
       {Write(0xC000, 0xF0), Write(0xC001, 1), Frames(2)},
       {.irq_lines = IrqLines({15})}},
      {"counts only visible lines with rendering on",
       cart,
       {Write(0xC000, 0xF0), Write(0xC001, 1), Lines(240, 262), Lines(0, 239, 0),
        Lines(0, 20, 0x10)},
       {.irq_lines = IrqLines({15})}},
      {"$C001 = 0 stops it; re-enabling goes on from the count reached",
       cart,
       {Write(0xC000, 0xF0), Write(0xC001, 1), Lines(0, 9), Write(0xC001, 0xFE),
        Lines(10, 100), Write(0xC001, 1), Lines(101, 120)},
       {.irq_lines = IrqLines({106})}},
  };
  RunBoardCases(cases);
}

}  // namespace
