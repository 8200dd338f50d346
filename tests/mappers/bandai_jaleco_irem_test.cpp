// Mappers 16 (Bandai), 18 (Jaleco SS8806) and 65 (Irem H3001): register
// decode, bank arithmetic, mirroring and the per-line down-counter (114
// cycles a line on the Bandai board, 113 on the others).
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/board_kit.h"

namespace {

// ---- 16 ----------------------------------------------------------------------------
TEST(Bandai, Mapper16Banks) {
  // prg lists the 8 KB banks at $8000, $A000, $C000 and $E000, ppu the eight 1 KB pattern windows;
  // PB and CB count those banks, 2 per program unit and 8 per pattern unit. Value 0x85 = 133 mod
  // 128 gives pattern bank 5. For $x008, 2 * 0x81 = 0x102 is cut to 2 before the modulo, and on 48
  // KB 2 * 4 = 8 mod 6 gives bank 2.
  const BoardCase cases[] = {
      {"power-on: first and last 16 KB, pattern windows left on PpuRam",
       {.mapper = 16, .prg_count = 8, .chr_count = 16},
       {},
       {.prg = {0, 1, 14, 15}, .ppu = kRamPages}},
      {"pattern registers repeat every 16 bytes, also in the $6000 page",
       {.mapper = 16, .prg_count = 8, .chr_count = 16},
       {Write(0x8000, 0x85), Write(0x6013, 3), Write(0xBFF7, 127)},
       {.ppu = {5, Page(1), Page(2), 3, Page(4), Page(5), Page(6), 127}}},
      {"$x008: 16 KB at $8000 from (2v & $FF) mod PB; $C000 stays on the last 16 KB",
       {.mapper = 16, .prg_count = 24, .chr_count = 1},
       {Write(0x8008, 0x81)},
       {.prg = {2, 3, 46, 47}}},
      {"$x008 on 48 KB wraps",
       {.mapper = 16, .prg_count = 3, .chr_count = 1},
       {Write(0xE018, 4)},
       {.prg = {2, 3, 4, 5}}},
      {"$xxxD-$xxxF do nothing",
       {.mapper = 16, .prg_count = 8, .chr_count = 16},
       {Write(0x800D, 3), Write(0x800E, 3), Write(0x800F, 3)},
       {.prg = {0, 1, 14, 15}, .ppu = kRamPages}},
      {"no pattern ROM: pattern registers ignored",
       {.mapper = 16, .prg_count = 8, .chr_count = 0},
       {Write(0x8000, 1), Write(0x8007, 0xFF), Write(0x6005, 9)},
       {.ppu = kRamPages}},
  };
  RunBoardCases(cases);
  // Each pair is a written value and the arrangement expected. Only the low two bits count, so
  // 0xFE acts as 2 and gives 3.
  RunMirrorCases("16", {.mapper = 16}, MirrorValueCases(0x8009, {{0, 1}, {1, 0}, {2, 3}, {3, 2}, {0xFE, 3}}));
}

TEST(Bandai, Mapper16Counter) {
  const CartSpec cart = {.mapper = 16, .prg_count = 8, .chr_count = 16};
  const BoardCase cases[] = {
      {"latch 1000: 886, 772, ..., 88, fires on the ninth line, once",
       cart,
       {Write(0x800B, 0xE8), Write(0x800C, 0x03), Write(0x800A, 1), Lines(10, 200)},
       {.irq_lines = IrqLines({18})}},
      {"$x00A = 1 again reloads the latch and re-arms",
       cart,
       {Write(0x800B, 0xE8), Write(0x800C, 0x03), Write(0x800A, 1), Lines(0, 9),
        Check({.irq_lines = IrqLines({8})}), Write(0x800A, 1), Lines(0, 9)},
       {.irq_lines = IrqLines({8})}},
      {"$x00A = 0 disables",
       cart,
       {Write(0x800B, 0xE8), Write(0x800C, 0x03), Write(0x800A, 1), Lines(0, 4),
        Write(0x800A, 0), Frames(1)},
       {.irq_lines = IrqLines({})}},
      {"114 cycles a line, on every line with rendering off: latch 1140 fires on the tenth",
       cart,
       {Write(0x800B, 0x74), Write(0x800C, 0x04), Write(0x800A, 1), Lines(250, 262, 0)},
       {.irq_lines = IrqLines({259})}},
      {"$600B sets the latch without a battery",
       cart,
       {Write(0x600B, 0xE8), Write(0x600C, 0x03), Write(0x600A, 1), Lines(0, 20)},
       {.irq_lines = IrqLines({8})}},
      {"on a battery cartridge $6000 writes only reach SaveRam: latch stays 0",
       {.mapper = 16, .prg_count = 8, .chr_count = 16, .battery = true},
       {Write(0x600B, 0xE8), Write(0x600C, 0x03), Read(0x600B, 0xE8), Write(0x800A, 1),
        Lines(0, 20)},
       {.irq_lines = IrqLines({0})}},
  };
  RunBoardCases(cases);
}

// ---- 18 ----------------------------------------------------------------------------
TEST(Jaleco, Mapper18Banks) {
  // The even address of a pair sets the low nibble and the odd one the high nibble, and only the
  // low four bits written count: 0xF3 to $8002 gives 3. $15 = 21 mod 16 is bank 5. Pattern pairs
  // run two to a $1000 page, so $B002 belongs to window 3 and $D002/$D003 to window 7. A single
  // nibble write is enough to move a window from PpuRam to pattern ROM.
  const BoardCase cases[] = {
      {"power-on: first and last 16 KB, pattern windows left on PpuRam",
       {.mapper = 18, .prg_count = 8, .chr_count = 32},
       {},
       {.prg = {0, 1, 14, 15}, .ppu = kRamPages}},
      {"program registers by nibbles: $8000 = 5, $8001 = 1 gives $15 mod PB",
       {.mapper = 18, .prg_count = 8, .chr_count = 32},
       {Write(0x8000, 5), Write(0x8001, 1), Write(0x8003, 0), Write(0x8002, 0xF3),
        Write(0x9001, 0), Write(0x9000, 7)},
       {.prg = {5, 3, 7, 15}}},
      {"each nibble write keeps the other nibble",
       {.mapper = 18, .prg_count = 32, .chr_count = 32},
       {Write(0x8000, 5), Write(0x8001, 1), Write(0x8000, 0xA)},
       {.prg = {0x1A, 1, 62, 63}}},
      {"pattern registers by nibbles at $A000-$D003 only",
       {.mapper = 18, .prg_count = 8, .chr_count = 32},
       {Write(0xA000, 5), Write(0xA001, 1), Write(0xB002, 9), Write(0xD003, 0xF),
        Write(0xD002, 2), Write(0xC004, 3), Write(0xC010, 3), Write(0xE004, 7)},
       {.ppu = {0x15, Page(1), Page(2), 9, Page(4), Page(5), Page(6), 0xF2}}},
      {"pattern bank taken mod CB",
       {.mapper = 18, .prg_count = 8, .chr_count = 3},
       {Write(0xC002, 0xF), Write(0xC003, 0xF)},
       {.ppu = {Page(0), Page(1), Page(2), Page(3), Page(4), 0xFF % 24, Page(6), Page(7)}}},
      {"one 16 KB unit",
       {.mapper = 18, .prg_count = 1, .chr_count = 1},
       {Write(0x8000, 0xF), Write(0x9001, 0xF)},
       {.prg = {1, 1, 0, 1}}},
      {"no pattern ROM: pattern registers ignored",
       {.mapper = 18, .prg_count = 8, .chr_count = 0},
       {Write(0xA000, 1), Write(0xD003, 0xF)},
       {.ppu = kRamPages}},
  };
  RunBoardCases(cases);
  RunMirrorCases("18", {.mapper = 18}, MirrorValueCases(0xF002, {{0, 0}, {1, 1}, {2, 3}, {0xFE, 3}}));
  // Value 3 is tried after two different arrangements, here after 2 and next after 1. One start
  // alone could not tell a value that changes nothing from one that selects that arrangement.
  RunMirrorCases("18 (3 leaves the arrangement)", {.mapper = 18},
                 MirrorValueCases(0xF002, {{3, 3}}, {Write(0xF002, 2)}));
  RunMirrorCases("18 (3 leaves the arrangement)", {.mapper = 18},
                 MirrorValueCases(0xF002, {{3, 1}}, {Write(0xF002, 1)}));
}

TEST(Jaleco, Mapper18Counter) {
  const CartSpec cart = {.mapper = 18, .prg_count = 8, .chr_count = 32};
  // Latch $1234 = 4660: 41 steps of 113 leave 27, the 42nd line fires.
  const std::vector<BoardStep> latch1234 = {Write(0xE000, 4), Write(0xE001, 3),
                                            Write(0xE002, 2), Write(0xE003, 1)};
  // Puts the latch writes ahead of a case's own steps, since $F000 = 1 copies the latch as it
  // stands at that moment. It works on a copy, so the shared list stays the same for the next
  // case.
  auto with = [&](std::vector<BoardStep> tail) {
    std::vector<BoardStep> steps = latch1234;
    steps.insert(steps.end(), tail.begin(), tail.end());
    return steps;
  };
  const BoardCase cases[] = {
      {"latch $1234 by nibbles, $F000 = 1 loads it, fires once on the 42nd line",
       cart,
       with({Write(0xF000, 1), Write(0xF001, 1), Lines(0, 239)}),
       {.irq_lines = IrqLines({41})}},
      {"$F000 with bit 0 clear clears the counter: $F001 = 1 fires at the next line",
       cart,
       with({Write(0xF000, 1), Write(0xF000, 2), Write(0xF001, 1), Lines(100, 110)}),
       {.irq_lines = IrqLines({100})}},
      {"$F001 = 0 stops the count; $F001 = 1 goes on from where it stood",
       cart,
       with({Write(0xF000, 1), Write(0xF001, 1), Lines(0, 19), Write(0xF001, 0), Lines(20, 99),
             Write(0xF001, 1), Lines(100, 130)}),
       {.irq_lines = IrqLines({121})}},
  };
  RunBoardCases(cases);
}

// ---- 65 ----------------------------------------------------------------------------
TEST(IremH3001, Mapper65Banks) {
  // Unlike the two boards above, this one starts with its pattern windows on ROM banks 0 to 7, and
  // falls back to PpuRam only without pattern ROM. With PB 16, 0x11 = 17 gives bank 1; with CB 32,
  // 0x7F gives 31 and 0x20 gives 0. On 48 KB, 7 mod 6 is 1 and 255 mod 6 is 3.
  const BoardCase cases[] = {
      {"power-on: first and last 16 KB, first 8 KB of pattern ROM",
       {.mapper = 65, .prg_count = 8, .chr_count = 4},
       {},
       {.prg = {0, 1, 14, 15}, .ppu = {0, 1, 2, 3, 4, 5, 6, 7}}},
      {"$8000 / $A000 / $C000 select 8 KB banks mod PB; other addresses do nothing",
       {.mapper = 65, .prg_count = 8, .chr_count = 4},
       {Write(0x8000, 3), Write(0xA000, 0x11), Write(0xC000, 9), Write(0x8001, 4),
        Write(0xE000, 4)},
       {.prg = {3, 1, 9, 15}}},
      {"$B000-$B007 select 1 KB pattern banks mod CB; $B008 is not one of them",
       {.mapper = 65, .prg_count = 8, .chr_count = 4},
       {Write(0xB000, 9), Write(0xB007, 0x7F), Write(0xB003, 0x20), Write(0xB008, 5)},
       {.ppu = {9, 1, 2, 0, 4, 5, 6, 31}}},
      {"48 KB wraps",
       {.mapper = 65, .prg_count = 3, .chr_count = 1},
       {Write(0x8000, 7), Write(0xC000, 0xFF)},
       {.prg = {1, 1, 3, 5}}},
      {"no pattern ROM: pattern registers ignored",
       {.mapper = 65, .prg_count = 8, .chr_count = 0},
       {Write(0xB000, 1), Write(0xB007, 0xFF)},
       {.ppu = kRamPages}},
  };
  RunBoardCases(cases);
  // Bit 6 alone decides: 0xBF has every other bit set and still gives 0.
  RunMirrorCases("65", {.mapper = 65}, MirrorValueCases(0x9000, {{0x40, 1}, {0x00, 0}, {0xBF, 0}, {0xFF, 1}}));
}

TEST(IremH3001, Mapper65Counter) {
  const CartSpec cart = {.mapper = 65, .prg_count = 8, .chr_count = 4};
  // The board keeps its counter state across loads; every case sets it up.
  const std::vector<BoardStep> arm500 = {Write(0x9003, 0), Write(0x9005, 0x01),
                                         Write(0x9006, 0xF4), Write(0x9004, 0),
                                         Write(0x9003, 0x80)};
  // arm500 must come first and in its order: it disables the counter, sets the latch high byte
  // then low byte (0x01F4 = 500), loads it through $9004, and only then enables counting. A load
  // before the latch writes would take the value left by an earlier case.
  auto with = [&](std::vector<BoardStep> tail) {
    std::vector<BoardStep> steps = arm500;
    steps.insert(steps.end(), tail.begin(), tail.end());
    return steps;
  };
  // Four lines leave 500 - 4 * 113 = 48, so the fifth fires. Firing also stops the count, so a
  // case wanting a second interrupt must enable again. From $FFFF, 579 lines leave 65535 - 65427 =
  // 108 and the 580th fires. Interrupt lines add up over the steps, hence {4, 14} after the
  // reload, but a Check starts the list afresh. $7F follows the $80 of arm500, so it turns off a
  // counter already enabled.
  const BoardCase cases[] = {
      {"latch 500: 387, 274, 161, 48, fires on the fifth line, once",
       cart,
       with({Lines(0, 200)}),
       {.irq_lines = IrqLines({4})}},
      {"after firing the counter is $FFFF: re-enabling alone fires 580 lines later",
       cart,
       with({Lines(0, 4), Check({.irq_lines = IrqLines({4})}), Write(0x9003, 0xFF),
             Frames(3)}),
       // The 580th line: line 53 of the third frame.
       {.irq_lines = IrqLines({53})}},
      {"$9004 reloads the latch after firing",
       cart,
       with({Lines(0, 4), Write(0x9004, 0), Write(0x9003, 0x80), Lines(10, 30)}),
       {.irq_lines = IrqLines({4, 14})}},
      {"$9003 enables on bit 7 only",
       cart,
       with({Write(0x9003, 0x7F), Frames(1)}),
       {.irq_lines = IrqLines({})}},
  };
  RunBoardCases(cases);
}

}  // namespace
