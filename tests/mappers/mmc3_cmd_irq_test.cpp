// Command/data boards with scanline counters: 182, 189, 245, 248 and 249.
#include <gtest/gtest.h>

#include "tests/mappers/mmc3_steps.h"
#include "tests/support/board_kit.h"

namespace {

using namespace mmc3_steps;

// The defaults give 16 program banks of 8 KB, so the last two are 14 and 15, and 64 pattern banks
// of 1 KB, so values up to 63 need no wrap.
CartSpec Cart(int mapper, int prg = 8, int chr = 8) {
  return {.mapper = mapper, .prg_count = prg, .chr_count = chr};
}

// The select numbers do not follow the MMC3 order: 0 and 2 set the 2 KB pairs at $0000 and $0800,
// 6, 1, 7 and 3 set the 1 KB windows from $1000 up, and 4 and 5 set $8000 and $A000.
TEST(Mapper182, Registers) {
  // Select $0D counts as 5 because the low three bits decide, and a pair drops bit 0, so $0B gives
  // 10 and 11. In the decode case $A004 masks to $A000 and $8005 to $8001, but $DFFC masks to
  // $D000 and is ignored, which leaves bank 7 in place. On one pattern unit $0F becomes 14, then
  // 14 modulo 8 = 6.
  const BoardCase cases[] = {
      {"power-on: standard layout, first 8 KB",
       Cart(182),
       {},
       {.prg = {0, 1, 14, 15}, .ppu = ChrRun(0)}},
      {"select at $A000, data at $C000, all eight targets",
       Cart(182),
       Join({Bank(0, 0x0B, 0xA000, 0xC000), Bank(1, 0x21, 0xA000, 0xC000),
             Bank(2, 0x15, 0xA000, 0xC000), Bank(3, 0x31, 0xA000, 0xC000),
             Bank(6, 0x22, 0xA000, 0xC000), Bank(7, 0x23, 0xA000, 0xC000),
             Bank(4, 5, 0xA000, 0xC000), Bank(0x0D, 6, 0xA000, 0xC000)}),
       {.prg = {5, 6, 14, 15}, .ppu = {10, 11, 20, 21, 34, 33, 35, 49}}},
      {"decoded on address & $F003",
       {.mapper = 182, .prg_count = 8, .chr_count = 8, .vertical = true},
       {Write(0xA004, 4), Write(0xC000, 7), Write(0xDFFC, 9), Write(0xC001, 3), Write(0xC002, 3),
        Write(0x8005, 1), Write(0x8000, 0)},
       {.prg = {7, 1, 14, 15}, .mirror = 0}},
      {"$8001: bit 0 set horizontal, clear vertical",
       Cart(182),
       {Write(0x8001, 1), Check({.mirror = 0}), Write(0x8001, 0)},
       {.mirror = 1}},
      {"no pattern ROM: pattern targets ignored",
       Cart(182, 2, 0),
       Join({Bank(0, 6, 0xA000, 0xC000), Bank(3, 6, 0xA000, 0xC000)}),
       {.ppu = kRamPages}},
      {"one 16 KB unit and one pattern unit wrap",
       Cart(182, 1, 1),
       Join({Bank(4, 7, 0xA000, 0xC000), Bank(0, 0x0F, 0xA000, 0xC000)}),
       {.prg = {1, 1, 0, 1}, .ppu = {6, 7, 2, 3, 4, 5, 6, 7}}},
  };
  RunBoardCases(cases);
}

TEST(Mapper182, OneShotCounter) {
  const BoardCase cases[] = {
      {"$E003 = 5: one request on the fifth counted line, then none",
       Cart(182),
       {Write(0xE003, 5), Lines(0, 239), Check({.irq_lines = IrqLines({4})}), Frames(1)},
       {.irq_lines = IrqLines({})}},
      {"line 240 is still counted; rendering off is not",
       Cart(182),
       {Write(0xE003, 3), Lines(238, 238), Lines(239, 239, 0x00), Lines(239, 262)},
       {.irq_lines = IrqLines({240})}},
      {"$E003 = 0 disables; a new write restarts",
       Cart(182),
       {Write(0xE003, 2), Line(0), Write(0xE003, 0), Lines(1, 9),
        Check({.irq_lines = IrqLines({})}), Write(0xE007, 1), Line(10)},
       {.irq_lines = IrqLines({10})}},
  };
  RunBoardCases(cases);
}

TEST(Mapper189, Registers) {
  // The 32 KB page is (value >> 4) & 3: $20 gives page 2, banks 8-11, and $F0 gives page 3. Pairs
  // keep bit 0 here, so $0B shows 11 and 12. Select $46 places its bank at $C000 and $47 at $A000,
  // hence 6 before 7 in the expected list.
  const BoardCase cases[] = {
      {"$4100-$41FF: a 32 KB page from bits 4-5",
       Cart(189),
       {Write(0x4100, 0x20), Check({.prg = {8, 9, 10, 11}}), Write(0x41FF, 0xF0),
        Check({.prg = {12, 13, 14, 15}}), Write(0x4200, 0x10), Write(0x40FF, 0x10)},
       {.prg = {12, 13, 14, 15}}},
      {"data by the whole select byte; pairs take v and v + 1",
       Cart(189),
       Join({Bank(0x40, 0x0B), Bank(0x41, 0x20), Bank(0x42, 30), Bank(0x45, 31), Bank(0x46, 7),
             Bank(0x47, 6)}),
       {.prg = {0, 6, 7, 15}, .ppu = {11, 12, 0x20, 0x21, 30, 5, 6, 31}}},
      {"select $07 (no bit 6) and other values change nothing; exact addresses only",
       Cart(189),
       Join({Bank(0x07, 3), Bank(0x06, 3), Bank(0xC0, 3), {Write(0x8000, 0x46), Write(0x8003, 3)}}),
       {.prg = {0, 1, 14, 15}, .ppu = ChrRun(0)}},
      {"no pattern ROM: pattern targets ignored",
       Cart(189, 2, 0),
       Join({Bank(0x40, 6), Bank(0x43, 6)}),
       {.ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

// The request is decided on the value read before the decrement, so a counter loaded with n fires
// on the nth counted line, one line earlier than the counters of 245 and 249.
TEST(Mapper189, Counter) {
  const BoardCase cases[] = {
      {"fires on a read value of 1 and reloads from the latch",
       Cart(189),
       {Write(0xC001, 3), Write(0xC000, 2), Write(0xE001, 0), Lines(0, 6)},
       {.irq_lines = IrqLines({1, 4})}},
      {"counter 0 at a counted line becomes 255 without a request",
       Cart(189),
       {Write(0xC000, 0), Write(0xC001, 0), Write(0xE001, 0), Lines(0, 239)},
       {.irq_lines = IrqLines({})}},
      {"$E000 disables; vertical blank lines are not counted",
       Cart(189),
       {Write(0xC000, 2), Write(0xE001, 0), Lines(239, 262), Line(0),
        Check({.irq_lines = IrqLines({0})}), Write(0xC000, 1), Write(0xE000, 0), Lines(1, 5)},
       {.irq_lines = IrqLines({})}},
  };
  RunBoardCases(cases);
}

// Bit 1 of the value written to select 0 supplies bit 6 of the program bank, so one write moves
// the four program windows at once and leaves the pattern windows alone.
TEST(Mapper245, OuterFromPatternRegister) {
  const CartSpec k245 = Cart(245, 64, 8);  // 128 program banks
  // With the outer bit set, 5 and 9 become $45 and $49 and the fixed banks are $7E and $7F. With
  // it clear they are $3E and $3F, although power-on shows 126 and 127 until that first write. On
  // 48 KB there are 6 banks: $40 = 64 wraps to 4, 126 to 0 and 127 to 1.
  const BoardCase cases[] = {
      {"power-on: standard layout", k245, {}, {.prg = {0, 1, 126, 127}, .ppu = ChrRun(0)}},
      {"select 0, $02: P8(126) at $C000, P8($7F) at $E000, PW0/PW1 in the upper half",
       k245,
       Bank(0, 0x02),
       {.prg = {0x40, 0x41, 126, 127}, .ppu = ChrRun(0)}},
      {"R6, R7 and the outer bank combine; outer 0 gives 62 and $3F",
       k245,
       Join({Bank(6, 5),
             Bank(7, 9),
             {Check({.prg = {5, 9, 126, 127}})},
             Bank(0, 0xFF),
             {Check({.prg = {0x45, 0x49, 126, 127}})},
             Bank(0, 0)}),
       {.prg = {5, 9, 62, 63}}},
      {"decoded on address & $F7FF",
       k245,
       {Write(0x8800, 6), Write(0x8801, 7), Write(0x8002, 0), Write(0x8803, 9)},
       {.prg = {7, 1, 126, 127}}},
      {"$A000 mirroring, skipped on four-screen cartridges",
       {.mapper = 245, .prg_count = 8, .chr_count = 8, .four_screen = true},
       {Write(0xA000, 1)},
       {.mirror = 4}},
      {"a 48 KB image: fixed banks wrap",
       Cart(245, 3, 0),
       Bank(0, 0x02),
       {.prg = {4, 5, 0, 1}, .ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

// The held counter of 245 and 249: no line counts while a request is
// pending; line 0 takes one extra decrement.
TEST(HeldCounter, Mappers245And249) {
  for (int mapper : {245, 249}) {
    const BoardCase cases[] = {
        {"latch 3: raised every line until acknowledged, next on the fourth counted line",
         Cart(mapper),
         {Write(0xC001, 3), Write(0xC000, 3), Write(0xE001, 0), Lines(10, 15),
          Check({.irq_lines = IrqLines({13, 14, 15})}), Write(0xE001, 0), Lines(16, 19)},
         {.irq_lines = IrqLines({19})}},
        {"line 0 takes one extra decrement",
         Cart(mapper),
         {Write(0xC000, 3), Write(0xE001, 0), Lines(0, 2)},
         {.irq_lines = IrqLines({2})}},
        {"rendering off and vertical blank are not counted; $E000 acknowledges and stops",
         Cart(mapper),
         {Write(0xC000, 1), Write(0xE001, 0), Lines(239, 262), Lines(1, 3, 0x00), Line(4),
          Check({.irq_lines = IrqLines({4})}), Write(0xE000, 0), Lines(5, 9)},
         {.irq_lines = IrqLines({})}},
    };
    SCOPED_TRACE(mapper);
    RunBoardCases(cases);
  }
}

TEST(Mapper248, Registers) {
  const CartSpec k248 = Cart(248, 32, 8);
  // A value v written to $6000, $4016 or $5123 puts banks 2v and 2v + 1 at $8000 and $A000, so 3
  // gives 6 and 7. On a 48 KB image 5 asks for 10 and 11, which wrap modulo 6 to 4 and 5, the same
  // banks as the fixed half.
  const BoardCase cases[] = {
      {"power-on from the registers", k248, {}, {.prg = {0, 1, 62, 63}, .ppu = ChrRun(0)}},
      {"MMC3 bank registers and layouts",
       k248,
       Join({Bank(6, 5), Bank(7, 6), Bank(2, 0x21), Bank(1, 0x0F), {Write(0x8000, 0xC0)}}),
       {.prg = {62, 6, 5, 63}, .ppu = {0x21, 5, 6, 7, 0, 1, 14, 15}}},
      {"$6000 = 3 without battery: P8(6), P8(7) at $8000",
       k248,
       {Write(0x6000, 3)},
       {.prg = {6, 7, 62, 63}}},
      {"the pad strobe $4016 = 1 maps P8(2), P8(3); $5123 too",
       k248,
       {Write(0x4016, 1), Check({.prg = {2, 3, 62, 63}}), Write(0x5123, 4)},
       {.prg = {8, 9, 62, 63}}},
      {"battery cartridge: $6000 only reaches SaveRam",
       {.mapper = 248, .prg_count = 32, .chr_count = 8, .battery = true},
       {Write(0x6000, 3)},
       {.prg = {0, 1, 62, 63}}},
      {"$A000 mirroring", k248, {Write(0xA000, 0)}, {.mirror = 1}},
      {"no pattern ROM: pattern writes leave PpuRam",
       Cart(248, 2, 0),
       Join({Bank(0, 6), {Write(0x8000, 0x80)}}),
       {.ppu = kRamPages}},
      {"a 48 KB image wraps $6000 banks",
       Cart(248, 3, 1),
       {Write(0x6000, 5)},
       {.prg = {4, 5, 4, 5}}},
  };
  RunBoardCases(cases);
}

// The period is built in: the counter starts from 190 and fires on the counted line that finds it
// at 0, which makes 191 lines.
TEST(Mapper248, FixedPeriodCounter) {
  const BoardCase cases[] = {
      {"after $C001: the 191st counted line, then every 191 counted lines",
       Cart(248),
       {Write(0xC001, 0), Lines(0, 239), Check({.irq_lines = IrqLines({190})}), Lines(240, 262),
        Lines(0, 239)},
       {.irq_lines = IrqLines({141})}},
      {"$C000 disables and reloads; $E001 and $A001 do nothing",
       Cart(248),
       {Write(0xC001, 0), Lines(0, 100), Write(0xC000, 0), Write(0xE001, 0), Write(0xA001, 0),
        Frames(2)},
       {.irq_lines = IrqLines({})}},
      {"$C000 then $C001 in the frame: counted from 190 again",
       Cart(248),
       {Write(0xC001, 0), Lines(0, 100), Write(0xC001, 0), Lines(101, 239)},
       {.irq_lines = IrqLines({})}},
  };
  RunBoardCases(cases);
}

TEST(Mapper249, Registers) {
  // With 256 pattern banks an 8-bit value is in range before and after the permutation, so the
  // expected numbers show the moved bits without a wrap on top.
  const CartSpec k249 = Cart(249, 32, 32);  // 64 program banks, 256 pattern banks
  // The permutation moves bits of the written value: program $10 becomes 2 as bit 4 lands on bit
  // 1, and pattern $80 becomes $08. For a pair, bit 0 is dropped afterwards, so $41 ends as $10
  // and $11. The $5000 = 0 case loads R6 again before checking, so it tests a new write and not
  // the bank already shown.
  const BoardCase cases[] = {
      {"without the permutation: MMC3-style targets",
       k249,
       Join({Bank(0, 0x15), Bank(1, 0x20), Bank(2, 40), Bank(5, 43), Bank(6, 9), Bank(7, 10)}),
       {.prg = {9, 10, 62, 63}, .ppu = {0x14, 0x15, 0x20, 0x21, 40, 5, 6, 43}}},
      {"permuted program banks: $20 gives P8(0), $10 P8(2), $0C P8(20), $21 P8(1)",
       k249,
       Join({{Write(0x5000, 2)},
             Bank(6, 0x20),
             {Check({.prg = {0}})},
             Bank(6, 0x10),
             {Check({.prg = {2}})},
             Bank(6, 0x0C),
             {Check({.prg = {20}})},
             Bank(7, 0x21)}),
       {.prg = {20, 1, 62, 63}}},
      {"permuted pattern banks",
       k249,
       Join({{Write(0x5000, 2)}, Bank(2, 0x80), Bank(3, 0x24), Bank(4, 0x12), Bank(0, 0x41)}),
       {.ppu = {0x10, 0x11, 2, 3, 0x08, 0xA0, 0x42, 7}}},
      {"$5000: 0 clears, 2 sets, other values and addresses leave it",
       k249,
       Join({{Write(0x5000, 2), Write(0x5000, 1), Write(0x5001, 0)},
             Bank(6, 0x10),
             {Check({.prg = {2}}), Write(0x5000, 0)},
             Bank(6, 0x10)}),
       {.prg = {0x10}}},
      {"registers answer at $x000/$x001 with the low address bits ignored, and at $x800/$x801",
       k249,
       {Write(0x80FE, 6), Write(0x80FF, 5), Check({.prg = {5}}), Write(0x8800, 7), Write(0x8801, 9),
        Write(0xA800, 0)},
       {.prg = {5, 9}, .mirror = 1}},
      {"no pattern ROM: pattern writes ignored",
       Cart(249, 2, 0),
       Join({Bank(0, 6), Bank(3, 6)}),
       {.ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

}  // namespace
