// Mappers 183, 222 and 252: a register per window, pattern banks in nibbles
// (183, 252) or whole bytes (222), and the counters of 183 and 252.
#include <gtest/gtest.h>

#include "tests/support/board_kit.h"

namespace {

const std::vector<int> kFirstChr = {0, 1, 2, 3, 4, 5, 6, 7};

// prg_count is in 16 KB units and chr_count in 8 KB units, while the expectations count 8 KB
// program banks and 1 KB pattern banks. The defaults therefore give program banks 0-15 and pattern
// banks 0-255, and a board that fixes its last two program banks shows 14 and 15.
constexpr CartSpec Cart(int mapper, int prg = 8, int chr = 32) {
  return {.mapper = mapper, .prg_count = prg, .chr_count = chr};
}

// Low nibble i, high nibble 1 into every register: banks $10-$17.
std::vector<BoardStep> AllNibbleRegisters() {
  const u16 base[8] = {0xB000, 0xB008, 0xC000, 0xC008, 0xD000, 0xD008, 0xE000, 0xE008};
  std::vector<BoardStep> steps;
  for (int i = 0; i < 8; i++) {
    // The value carries $F in its upper half to show that the register takes only the low four
    // bits. For i = 3, $F3 goes to $C008 and 1 to $C00C, four addresses up, which makes bank $13.
    steps.push_back(Write(base[i], u8(0xF0 | i)));
    steps.push_back(Write(u16(base[i] + 4), 0x01));
  }
  return steps;
}
const std::vector<int> kNibbleBanks = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};

TEST(PerWindow, PowerOn) {
  for (int mapper : {183, 222, 252}) {
    // All three boards get the same header, yet 222 is expected in mode 1 (vertical) and the other
    // two in mode 0.
    RunBoardCase({"mapper " + std::to_string(mapper),
                  Cart(mapper),
                  {},
                  {.prg = {0, 1, 14, 15}, .ppu = kFirstChr, .sram = kSaveRamTag,
                   .mirror = mapper == 222 ? 1 : 0}});
    RunBoardCase({"mapper " + std::to_string(mapper) + ", one 16 KB unit, no pattern ROM",
                  Cart(mapper, 1, 0),
                  {},
                  {.prg = {0, 1, 0, 1}, .ppu = kRamPages}});
  }
}

TEST(Mapper183, Registers) {
  // The $A000 register moves the window at $C000, and $A800 the one at $A000, so writes of 3, 4, 5
  // to $8800, $A800, $A000 read back in window order. The writes of 9 go to near-miss addresses
  // and must leave no trace. On the 24 KB pattern ROM, $FF wraps to 255 mod 24 = 15, and on six
  // program banks to 255 mod 6 = 3.
  const BoardCase cases[] = {
      {"program windows at $8800, $A800, $A000 exactly; $E000 keeps the last bank",
       Cart(183),
       {Write(0x8800, 3), Write(0xA800, 4), Write(0xA000, 5), Write(0x8000, 9), Write(0x8801, 9),
        Write(0xA810, 9)},
       {.prg = {3, 4, 5, 15}}},
      {"every nibble register",
       Cart(183),
       AllNibbleRegisters(),
       {.ppu = kNibbleBanks}},
      {"$E008 = 5, $E00C = $A: bank $A5 at $1C00; $B000 changes only the low half",
       Cart(183),
       {Write(0xE008, 5), Write(0xE00C, 0xA), Write(0xB004, 3), Write(0xB000, 5),
        Write(0xB001, 9), Write(0xB010, 9)},
       {.ppu = {0x35, 1, 2, 3, 4, 5, 6, 0xA5}}},
      {"$9008 = 1 restores the power-on banks; other values do nothing",
       Cart(183),
       {Write(0x8800, 3), Write(0xA000, 5), Write(0xE008, 9), Write(0x9008, 2),
        Check({.prg = {3, 1, 5, 15}, .ppu = {0, 1, 2, 3, 4, 5, 6, 9}}), Write(0x9008, 1),
        Check({.prg = {0, 1, 14, 15}, .ppu = kFirstChr}), Write(0xB004, 2)},
       {.ppu = {0x20, 1, 2, 3, 4, 5, 6, 7}}},
      {"odd pattern ROM (24 KB) wraps",
       Cart(183, 3, 3),
       {Write(0xB004, 0xF), Write(0xB000, 0xF), Write(0xA800, 0xFF)},
       {.prg = {0, 3, 4, 5}, .ppu = {15, 1, 2, 3, 4, 5, 6, 7}}},
      {"no pattern ROM: the windows stay on PpuRam",
       Cart(183, 2, 0),
       {Write(0xB000, 5), Write(0xE00C, 0xF), Write(0x9008, 1)},
       {.ppu = kRamPages}},
  };
  RunBoardCases(cases);

  struct Row {
    u8 value;
    int mode;
  };
  // Each row starts from a one-screen arrangement other than the one it
  // sets; values from 4 on leave the second page (2) in place.
  for (Row r : {Row{0, 1}, Row{1, 0}, Row{2, 2}, Row{3, 3}, Row{4, 2}, Row{0xFF, 2}}) {
    RunBoardCase({"$9800 = " + std::to_string(r.value),
                  Cart(183),
                  {Write(0x9800, r.value == 2 ? 3 : 2), Write(0x9800, r.value)},
                  {.mirror = r.mode}});
  }
}

TEST(Mapper183, CycleCounter) {
  const BoardCase cases[] = {
      {"counter $0200, control 2: first request on the fifth line, then every line",
       Cart(183),
       {Write(0xF000, 0x00), Write(0xF004, 0x02), Write(0xF008, 2), Lines(1, 7),
        Check({.irq_lines = IrqLines({5, 6, 7})}), Write(0xF008, 0), Lines(8, 20)},
       {.irq_lines = IrqLines({})}},
      {"reloading the high byte restarts the count",
       Cart(183),
       {Write(0xF000, 0x00), Write(0xF004, 0x00), Write(0xF008, 0xFF), Line(1),
        Check({.irq_lines = IrqLines({1})}), Write(0xF004, 0x01), Lines(2, 5)},
       {.irq_lines = IrqLines({4, 5})}},
      {"exactly 113 runs out on the first line; 114 on the second",
       Cart(183),
       {Write(0xF004, 0), Write(0xF000, 113), Write(0xF008, 2), Line(1),
        Check({.irq_lines = IrqLines({1})}), Write(0xF000, 114), Lines(2, 3)},
       {.irq_lines = IrqLines({3})}},
      {"control without bit 1 does not count",
       Cart(183),
       {Write(0xF004, 0), Write(0xF000, 1), Write(0xF008, 0xFD), Frames(1)},
       {.irq_lines = IrqLines({})}},
  };
  RunBoardCases(cases);
}

TEST(Mapper222, Registers) {
  // Addresses are masked before decoding, so $8FFC acts as $8000 and $EFFE as $E002. A bank of $FF
  // on 24 pattern banks wraps to 15.
  const BoardCase cases[] = {
      {"whole-byte registers on address & $F003",
       Cart(222),
       {Write(0x8FFC, 3), Write(0xA000, 4), Write(0xB000, 10), Write(0xB002, 11),
        Write(0xC000, 12), Write(0xC002, 13), Write(0xD000, 14), Write(0xD002, 15),
        Write(0xE000, 16), Write(0xEFFE, 17)},
       {.prg = {3, 4, 14, 15}, .ppu = {10, 11, 12, 13, 14, 15, 16, 17}}},
      {"$B001, $B003 and $C000-$FFFF program writes do nothing; no mirroring register",
       Cart(222),
       {Write(0xB001, 9), Write(0xB003, 9), Write(0xC001, 9), Write(0xF000, 9), Write(0x9000, 0),
        Write(0x9000, 1)},
       {.prg = {0, 1, 14, 15}, .ppu = kFirstChr, .mirror = 1}},
      {"odd pattern ROM (24 KB) wraps",
       Cart(222, 2, 3),
       {Write(0xE002, 0xFF)},
       {.ppu = {0, 1, 2, 3, 4, 5, 6, 15}}},
  };
  RunBoardCases(cases);
}

TEST(Mapper252, Registers) {
  std::vector<BoardStep> aliased = AllNibbleRegisters();
  // The OR sets exactly the address bits that the decode drops: $B004 becomes $BFF7, and $BFF7 &
  // $F00C is $B004 again. The banks must therefore match the unaliased case.
  for (BoardStep& s : aliased) s.address |= 0x0FF3;  // decoded on address & $F00C
  const BoardCase cases[] = {
      {"program windows anywhere in $8000-$8FFF and $A000-$AFFF",
       Cart(252),
       {Write(0x8FFF, 3), Write(0xA123, 4), Write(0x9000, 1), Write(0xF000, 9)},
       {.prg = {3, 4, 14, 15}, .ppu = kFirstChr, .mirror = 0}},
      {"every nibble register", Cart(252), AllNibbleRegisters(), {.ppu = kNibbleBanks}},
      {"nibble registers decoded on address & $F00C", Cart(252), aliased, {.ppu = kNibbleBanks}},
      {"no pattern ROM: the windows stay on PpuRam",
       Cart(252, 2, 0),
       AllNibbleRegisters(),
       {.ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

TEST(Mapper252, LineCounter) {
  const BoardCase cases[] = {
      {"latch $FE, $F008 = 2: request two lines later, counter stopped, pending until a write",
       Cart(252),
       {Write(0xF000, 0xE), Write(0xF004, 0xF), Write(0xF008, 2), Lines(1, 4),
        Check({.irq_lines = IrqLines({2, 3, 4})}), Write(0xF00C, 0), Lines(5, 600)},
       {.irq_lines = IrqLines({})}},
      {"$F008 = 3: restarts from the latch after each request; $F00C keeps it running",
       Cart(252),
       {Write(0xF000, 0xE), Write(0xF004, 0xF), Write(0xF008, 3), Lines(1, 2),
        Check({.irq_lines = IrqLines({2})}), Write(0xF00C, 0), Lines(3, 4),
        Check({.irq_lines = IrqLines({4})}), Write(0xF000, 0xE), Line(5)},
       {.irq_lines = IrqLines({})}},
      {"counts all 263 lines, rendering off",
       Cart(252),
       {Write(0xF000, 0), Write(0xF004, 0), Write(0xF008, 2), Frames(1, 0x00)},
       {.irq_lines = IrqLines({255, 256, 257, 258, 259, 260, 261, 262})}},
      {"$F008 without bit 1 does not load or count",
       Cart(252),
       {Write(0xF000, 0xF), Write(0xF004, 0xF), Write(0xF008, 1), Frames(2)},
       {.irq_lines = IrqLines({})}},
  };
  RunBoardCases(cases);
}

}  // namespace
