// Multi-game boards with data registers (226, 230, 232, 233, 234, 236, 241,
// 244): register decoding, 16/32 KB page modes, mapper 230's alternating
// starts and mapper 234's write-once register.
#include <gtest/gtest.h>

#include "tests/support/board_kit.h"

namespace {

// The expected .prg values are 8 KB bank numbers for the windows $8000, $A000, $C000 and $E000, so
// 16 KB unit n shows as 2n and 2n+1. $21 has bit 5 set: unit 1 appears twice as 2, 3, and R1 = 1
// adds 64 units, giving unit 65 and banks 130, 131. $DE has bit 5 clear: its low five bits give
// 30, bit 7 adds 32, and units 62 and 63 fill all four windows.
TEST(DataRegisterMultiGame, Mapper226) {
  const BoardCase cases[] = {
      {"$8000 = $21: 16 KB unit 1 twice, horizontal; then R1 = 1 moves it 64 units up",
       {.mapper = 226, .prg_count = 128, .chr_count = 0},
       {Write(0x8000, 0x21), Check({.prg = {2, 3, 2, 3}, .mirror = 0}), Write(0x8001, 1)},
       {.prg = {130, 131, 130, 131}, .mirror = 0}},
      {"R0 bit 7 is page bit 4; bit 6 vertical",
       {.mapper = 226, .prg_count = 64, .chr_count = 0},
       {Write(0xFFFE, 0xDE)},
       {.prg = {124, 125, 126, 127}, .mirror = 1}},
  };
  RunBoardCases(cases);
}

// Mapper 230 alternates between its two boards with every cartridge start;
// which one a start uses depends on how many starts came before in this
// process, so the test reads it from the power-on windows.
constexpr CartSpec k230 = {.mapper = 230, .prg_count = 16, .chr_count = 0};

// Loads the cartridge and reads the mode from the windows. Each call is itself a start and so
// flips the alternation. Returns 1 or 0 for the mode, or -1 when loading fails or the layout is
// neither of the two.
int Mapper230StartMode() {
  if (LoadCart(MakeCart(k230)) != 0) return -1;
  const int w[4] = {PrgBankOf(PrgWindow[0]), PrgBankOf(PrgWindow[1]), PrgBankOf(PrgWindow[2]),
                    PrgBankOf(PrgWindow[3])};
  if (w[0] == 0 && w[1] == 1 && w[2] == 14 && w[3] == 15) return 1;
  // Mode 0 is the same layout moved up by 128 KB, which is 16 banks: 0 becomes 16 and 14 becomes
  // 30.
  if (w[0] == 16 && w[1] == 17 && w[2] == 30 && w[3] == 31) return 0;
  return -1;
}

TEST(DataRegisterMultiGame, Mapper230AlternatesWithEveryStart) {
  const int first = Mapper230StartMode();
  // The first mode may be either one, but -1 has to stop the test here, because 1 - first would
  // then be 2.
  ASSERT_TRUE(first == 0 || first == 1);
  EXPECT_EQ(Mapper230StartMode(), 1 - first);
  EXPECT_EQ(Mapper230StartMode(), first);
}

TEST(DataRegisterMultiGame, Mapper230Modes) {
  // $45 selects unit 5 from its low three bits, giving banks 10 and 11. Bit 6 is set too, yet the
  // name tables stay horizontal in this mode.
  const BoardCase mode1 = {
      "mode 1: banks 0, 1, 14, 15; a write moves $8000 only",
      k230,
      {Write(0x8000, 0x45)},
      {.prg = {10, 11, 14, 15}, .mirror = 0}};
  // $25 has bit 5 set, so unit 5 appears twice: 16 + 10 = 26. $46 has it clear, so units 6 and 7
  // fill 32 KB from 16 + 12 = 28, and its bit 6 selects vertical.
  const BoardCase mode0 = {
      "mode 0: pages counted from the second 128 KB",
      k230,
      {Check({.prg = {16, 17, 30, 31}}), Write(0xC000, 0x25),
       Check({.prg = {26, 27, 26, 27}, .mirror = 0}), Write(0x8000, 0x46)},
      {.prg = {28, 29, 30, 31}, .mirror = 1}};
  // Each case is one more start: run them in the order the flag gives.
  const int next = 1 - Mapper230StartMode();
  // The probe used up one start, so the next one has the opposite mode. A failed probe gives 1 -
  // (-1) = 2 and stops here.
  ASSERT_TRUE(next == 0 || next == 1);
  RunBoardCase(next == 1 ? mode1 : mode0);
  RunBoardCase(next == 1 ? mode0 : mode1);
}

TEST(DataRegisterMultiGame, Mapper230SmallImageWrapsInBothModes) {
  // The power-on banks 14-17 lie past a 32 KB image; both starts wrap them.
  for (int start = 0; start < 2; start++) {
    // Two units hold banks 0-3. Mode 1 wraps 14 to 2, and mode 0 wraps 16 to 0 and 30 to 2, so the
    // same expectations fit both starts and the flag on entry does not matter.
    ASSERT_EQ(LoadCart(MakeCart({.mapper = 230, .prg_count = 2, .chr_count = 0})), 0);
    EXPECT_EQ(WindowFault(), "");
    EXPECT_EQ(PrgBankOf(PrgWindow[0]), 0);
    EXPECT_EQ(PrgBankOf(PrgWindow[2]), 2);
  }
}

// Block and page add up in 16 KB units, and $C000 shows the last unit of the block. With block 12,
// page 2 gives unit 14 (banks 28, 29) beside unit 15 (30, 31). The write to $8000 drops its data
// but replaces the power-on layout with units 12 and 15. $08 then selects block 4, so units 4 and
// 7 appear as 8, 9, 14, 15.
TEST(DataRegisterMultiGame, Mapper232) {
  constexpr CartSpec k = {.mapper = 232, .prg_count = 16, .chr_count = 0};
  const BoardCase cases[] = {
      {"power-on: standard layout, although the block starts at 12", k, {},
       {.prg = {0, 1, 30, 31}}},
      {"$9000 = $18 sets block 12; $C000 = 2 maps units 14 and 15",
       k,
       {Write(0x9000, 0x18), Write(0xC000, 2)},
       {.prg = {28, 29, 30, 31}}},
      {"a write elsewhere changes no register but applies them",
       k,
       {Write(0x8000, 0xFF), Check({.prg = {24, 25, 30, 31}}), Write(0x9000, 0x08),
        Write(0x9001, 0x18)},
       {.prg = {8, 9, 14, 15}}},
  };
  RunBoardCases(cases);
}

// Bits 6-7 pick the name tables and bit 5 picks 16 KB mode. In 32 KB mode bit 0 of the unit is
// dropped: $9F holds unit 31, which maps page 15 from bank 60. $E3 keeps its full unit number 3,
// giving banks 6 and 7 twice.
TEST(DataRegisterMultiGame, Mapper233) {
  constexpr CartSpec k = {.mapper = 233, .prg_count = 32, .chr_count = 0};
  const BoardCase cases[] = {
      {"$00: page 0, three tables on the first page", k, {Write(0x8000, 0x00)},
       {.prg = {0, 1, 2, 3}, .mirror = 5}},
      {"$4E: page 7, vertical", k, {Write(0x8000, 0x4E)}, {.prg = {28, 29, 30, 31}, .mirror = 1}},
      {"$9F: page 15, horizontal", k, {Write(0xA000, 0x9F)},
       {.prg = {60, 61, 62, 63}, .mirror = 0}},
      {"$E3: 16 KB unit 3 twice, one screen on the second page", k, {Write(0xFFFF, 0xE3)},
       {.prg = {6, 7, 6, 7}, .mirror = 2}},
  };
  RunBoardCases(cases);
}

// R0 answers at $FF80-$FF9F and locks once it holds a nonzero value; R1 answers at $FFE8-$FFF7.
// With R0 = $03 the pattern bank is 3 x 4 = 12 and R1 = $21 adds 2 from bits 4-5, so 14 x 8 = 112.
// With R0 = $C6, R1 = $71 turns program page 6 into 7 and pattern bank 24 into 24 + 7 = 31, which
// starts at 248.
TEST(DataRegisterMultiGame, Mapper234) {
  constexpr CartSpec k = {.mapper = 234, .prg_count = 16, .chr_count = 32};
  const BoardCase cases[] = {
      {"power-on: first 32 KB, pattern windows not set", k, {},
       {.prg = {0, 1, 2, 3}, .ppu = kRamPages}},
      {"R0 = $03 then R1 = $21; further R0 writes are ignored",
       k,
       {Write(0xFF80, 0x03), Check({.prg = {12, 13, 14, 15}, .ppu = ChrRun(96), .mirror = 1}),
        Write(0xFF9F, 0xC6), Check({.prg = {12, 13, 14, 15}, .ppu = ChrRun(96)}),
        Write(0xFFE8, 0x21)},
       {.prg = {12, 13, 14, 15}, .ppu = ChrRun(112), .mirror = 1}},
      {"R0 bit 6: R1 bit 0 and bits 4-6 take part; bit 7 horizontal",
       k,
       {Write(0xFF9F, 0xC6), Check({.prg = {24, 25, 26, 27}, .ppu = ChrRun(192), .mirror = 0}),
        Write(0xFFF7, 0x71)},
       {.prg = {28, 29, 30, 31}, .ppu = ChrRun(248), .mirror = 0}},
      {"R0 = 0 is accepted (and runs the update); R0 stays open",
       k,
       {Write(0xFF80, 0x00), Check({.ppu = kRomChr0}), Write(0xFF80, 0x01)},
       {.prg = {4, 5, 6, 7}, .ppu = ChrRun(32)}},
      {"addresses beside the registers do nothing",
       k,
       {Write(0xFF7F, 0x03), Write(0xFFA0, 0x03), Write(0xFFE7, 0x21), Write(0xFFF8, 0x21)},
       {.prg = {0, 1, 2, 3}, .ppu = kRamPages}},
      {"no pattern ROM", {.mapper = 234, .prg_count = 16, .chr_count = 0},
       {Write(0xFF80, 0x03), Write(0xFFE8, 0x21)},
       {.prg = {12, 13, 14, 15}, .ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

// Only the address counts, so the data is 0 throughout. Address bits 4-5 are the mode. $8003
// raises the outer part by 3 x 16 = 48 units, moving units 8 and 15 to 56 and 63. $C025 then
// selects 56 + 5 = 61, rounded down to the pair 60, 61 (banks 120-123), and $C036 selects unit 62
// twice.
TEST(DataRegisterMultiGame, Mapper236) {
  constexpr CartSpec k = {.mapper = 236, .prg_count = 64, .chr_count = 0};
  const BoardCase cases[] = {
      {"power-on: standard layout", k, {}, {.prg = {0, 1, 126, 127}}},
      {"$C010 (mode $10) maps unit 55 at both halves",
       k,
       {Write(0xC010, 0)},
       {.prg = {110, 111, 110, 111}, .mirror = 1}},
      {"unit 55 reduced by a 256 KB image", {.mapper = 236, .prg_count = 16, .chr_count = 0},
       {Write(0xC010, 0)},
       {.prg = {14, 15, 14, 15}}},
      {"mode $00, then the outer bits from $8000-$BFFF",
       k,
       {Write(0xC000, 0), Check({.prg = {16, 17, 30, 31}, .mirror = 1}), Write(0x8003, 0)},
       {.prg = {112, 113, 126, 127}}},
      {"mode $20: 32 KB; mode $30: 16 KB twice; bit 5 horizontal",
       k,
       {Write(0x8003, 0), Write(0xC025, 0), Check({.prg = {120, 121, 122, 123}, .mirror = 0}),
        Write(0xC036, 0)},
       {.prg = {124, 125, 124, 125}, .mirror = 0}},
  };
  RunBoardCases(cases);
}

// For 244 the page comes from the address: $80A5 counts as 0, so $80AC, seven further on, maps
// page 7 from bank 28. The last case moves to page 7 first, so a stray write that was accepted
// would show.
TEST(DataRegisterMultiGame, Mappers241And244) {
  const BoardCase cases[] = {
      {"241: $8000 = 3 maps page 3; $8001 does nothing",
       {.mapper = 241, .prg_count = 8, .chr_count = 1},
       {Write(0x8000, 3), Write(0x8001, 1)},
       {.prg = {12, 13, 14, 15}, .ppu = kRomChr0}},
      {"244: $8066 maps page 1, $80A5 page 0, $80AC page 7",
       {.mapper = 244, .prg_count = 16, .chr_count = 0},
       {Write(0x8066, 0xFF), Check({.prg = {4, 5, 6, 7}}), Write(0x80A5, 0xFF),
        Check({.prg = {0, 1, 2, 3}}), Write(0x80AC, 0)},
       {.prg = {28, 29, 30, 31}}},
      {"244: addresses outside the two ranges do nothing",
       {.mapper = 244, .prg_count = 16, .chr_count = 0},
       {Write(0x80AC, 0), Write(0x8064, 0), Write(0x80E5, 0), Write(0x9066, 0)},
       {.prg = {28, 29, 30, 31}}},
  };
  RunBoardCases(cases);
}

}  // namespace
