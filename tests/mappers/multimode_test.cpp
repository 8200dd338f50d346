// Mapper 90: the four program modes (with the bank at $6000), the four
// pattern modes from 16-bit bank numbers, name tables from pattern ROM, the
// multiplier and the line counter. The mode fields survive loads, so every
// case writes $D000 before it relies on a mode.
#include <gtest/gtest.h>

#include "cpu/bus.h"
#include "tests/support/board_kit.h"

namespace {

// Runs mapper 90 through scripted register writes and compares the program, pattern and name-table
// windows, the arrangement, the multiplier and the interrupt lines. The tests build step lists,
// partly from shared fragments, and pass them to RunBoardCase or RunBoardCases; the data-port test
// goes to the bus directly to inspect pattern ROM. Steps run in order, and a register write may
// take effect only under a mode set before or after it. The last test depends on state carried
// from one load to the next. The list here is the power-on pattern state, each slot on the bank of
// its own number.
const std::vector<int> kChr0 = {0, 1, 2, 3, 4, 5, 6, 7};

// Sixteen 8 KB program banks and 128 pattern banks of 1 KB, so the last 32 KB are banks 12-15.
constexpr CartSpec k90 = {.mapper = 90, .prg_count = 8, .chr_count = 16};
// 512 pattern banks of 1 KB, needed because bank numbers above 255 would wrap on the smaller cart
// and hide a lost high byte.
constexpr CartSpec k90Big = {.mapper = 90, .prg_count = 8, .chr_count = 64};  // 512 KB

// Program registers 0-3 loaded with 1, 2, 3, 4.
const std::vector<BoardStep> kPrgRegs = {Write(0x8000, 1), Write(0x8001, 2), Write(0x8002, 3),
                                         Write(0x8003, 4)};

// Joins fragments in the order given, which is the order they are played. That lets a case put the
// mode write before or after kPrgRegs.
std::vector<BoardStep> Steps(std::initializer_list<std::vector<BoardStep>> parts) {
  std::vector<BoardStep> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// PpuBank 0-11 with the name tables given.
std::vector<int> WithNameTables(std::vector<int> pattern, std::vector<int> nt) {
  // The pattern list must hold exactly eight entries, or the name tables would not land at indexes
  // 8-11. It is taken by value, so kChr0 itself is not extended.
  pattern.insert(pattern.end(), nt.begin(), nt.end());
  return pattern;
}

TEST(Board90, ProgramModes) {
  // Bits 0-1 of $D000 choose the program mode, bit 2 frees the last window and bit 7 puts register
  // 3 at $6000. Thus $82 is mode 2 plus the $6000 bank, and clearing bit 7 later leaves bank 5
  // there. Mode 1 counts in 16 KB units: register 1 = 2 gives banks 4 and 5, and register 0 has no
  // effect.
  const BoardCase cases[] = {
      {"power-on: last 32 KB, first 8 KB of pattern ROM, registers not applied",
       k90,
       {},
       {.prg = {12, 13, 14, 15}, .ppu = kChr0, .sram = kSaveRamTag}},
      {"one 16 KB unit: the last four banks wrap at power-on and in mode 0",
       {.mapper = 90, .prg_count = 1, .chr_count = 1},
       {Check({.prg = {0, 1, 0, 1}}), Write(0xD000, 0), Write(0x8000, 1)},
       {.prg = {0, 1, 0, 1}}},
      {"mode 0: the last 32 KB whatever the registers hold",
       k90,
       Steps({{Write(0xD000, 0)}, kPrgRegs}),
       {.prg = {12, 13, 14, 15}}},
      {"mode 1: 16 KB from register 1, last 16 KB fixed",
       k90,
       {Write(0xD000, 1), Write(0x8001, 2), Write(0x8000, 7)},
       {.prg = {4, 5, 14, 15}}},
      {"mode 2: registers 0-2, last bank fixed; $6000 untouched without bit 7",
       k90,
       Steps({{Write(0xD000, 2)}, kPrgRegs}),
       {.prg = {1, 2, 3, 15}, .sram = kSaveRamTag}},
      {"mode 2 with bit 2: all four registers",
       k90,
       Steps({{Write(0xD000, 6)}, kPrgRegs}),
       {.prg = {1, 2, 3, 4}}},
      {"mode 3: the registers in reverse",
       k90,
       Steps({kPrgRegs, {Write(0xD000, 3)}}),
       {.prg = {4, 3, 2, 1}}},
      {"register values reduced mod PB (odd size)",
       {.mapper = 90, .prg_count = 3, .chr_count = 1},
       {Write(0xD000, 6), Write(0x8000, 7), Write(0x8001, 0xFF), Write(0xD000, 1)},
       {.prg = {0, 1, 4, 5}}},
      {"$D000 = $82 with register 3 = 5: $6000 reads bank 5, also after $D000 = 0",
       k90,
       {Write(0x8003, 5), Write(0xD000, 0x82), Check({.sram = 5}), Read(0x6000, 5),
        Write(0xD000, 0)},
       {.prg = {12, 13, 14, 15}, .sram = 5}},
      {"$C000, $C001 and $C006 are ignored",
       k90,
       {Write(0xD000, 6), Write(0xC000, 1), Write(0xC001, 1), Write(0xC006, 1), Write(0x8004, 1)},
       {.prg = {12, 13, 14, 15}}},
  };
  // With 6 banks, register 1 = $FF in mode 1 means 255 x 2 = 510, which wraps to 0, so banks 0 and
  // 1 show. In the last case the registers still hold their power-on values 12-15, so mode 2 with
  // bit 2 shows the same windows as power-on; the $8004 write changes nothing, so it does not act
  // as $8000.
  RunBoardCases(cases);
}

TEST(Board90, PatternModes) {
  // Bits 3-4 of $D000 choose the pattern mode: $00, $08, $10 and $18 for 8, 4, 2 and 1 KB. The
  // register is multiplied by the window size in KB, so 3 gives bank 12 in 4 KB mode and 2 gives
  // bank 16 in 8 KB mode. $9000+n and $A000+n hold the low and high byte of register n: $10 and 1
  // make 256 + 16 = 272.
  const BoardCase cases[] = {
      {"8 KB: register 0 x 8",
       k90,
       {Write(0xD000, 0x00), Write(0x9000, 2)},
       {.ppu = {16, 17, 18, 19, 20, 21, 22, 23}}},
      {"4 KB: registers 0 and 4",
       k90,
       {Write(0xD000, 0x08), Write(0x9000, 3), Write(0x9004, 5), Write(0x9001, 9)},
       {.ppu = {12, 13, 14, 15, 20, 21, 22, 23}}},
      {"2 KB: registers 0, 2, 4, 6; odd registers unused",
       k90,
       {Write(0xD000, 0x10), Write(0x9000, 1), Write(0x9001, 9), Write(0x9002, 2),
        Write(0x9004, 3), Write(0x9006, 4)},
       {.ppu = {2, 3, 4, 5, 6, 7, 8, 9}}},
      {"1 KB with a high byte: $9000 = $10, $A000 = 1 -> bank 272 on 512 KB",
       k90Big,
       {Write(0xD000, 0x18), Write(0x9000, 0x10), Write(0xA000, 1)},
       {.ppu = {272, 1, 2, 3, 4, 5, 6, 7}}},
      {"16-bit bank numbers wrap on an odd pattern ROM (CB 24)",
       {.mapper = 90, .prg_count = 2, .chr_count = 3},
       {Write(0xD000, 0x18), Write(0x9000, 30), Check({.ppu = {6, 1, 2, 3, 4, 5, 6, 7}}),
        Write(0xA004, 1), Write(0xD000, 0x08)},
       // 4 KB: 30 x 4 = 120 -> 0; (256 + 4) x 4 = 1040 -> 8.
       {.ppu = {0, 1, 2, 3, 8, 9, 10, 11}}},
      {"no pattern ROM: pattern updates do nothing",
       {.mapper = 90, .prg_count = 2, .chr_count = 0},
       {Write(0xD000, 0x18), Write(0x9000, 5), Write(0xA000, 1), Write(0xD000, 0x00)},
       {.ppu = kRamPages}},
  };
  // In the 24-bank case, writing only $A004 keeps the low byte of register 4 at its power-on 4, so
  // the number becomes 256 + 4 = 260.
  RunBoardCases(cases);
}

TEST(Board90, NameTables) {
  // Bit 5 of $D000 turns on name tables from pattern ROM, but a single register $B000+n holding n
  // turns them off again. At power-on the registers hold such numbers, so cases that want ROM name
  // tables load all four first. In the 512 KB case they become 260, 5, 6 and 7, none equal to its
  // own index.
  const BoardCase cases[] = {
      {"$D001 arrangements with ROM name tables off",
       k90,
       {Write(0xD000, 0), Write(0xD001, 0), Check({.mirror = 1}), Write(0xD001, 1),
        Check({.mirror = 0}), Write(0xD001, 2), Check({.mirror = 3}), Write(0xD001, 3)},
       {.mirror = 3}},
      {"$D000 = $20 with a register holding its own number: switched off at once",
       {.mapper = 90, .prg_count = 8, .chr_count = 16, .vertical = true},
       {Write(0xD000, 0x20), Check({.mirror = 1}), Write(0xD001, 1)},
       {.ppu = WithNameTables(kChr0, {Page(8), Page(8), Page(9), Page(9)}), .mirror = 0}},
      {"ROM name tables from 16-bit bank numbers; $D001 then leaves them",
       k90Big,
       {Write(0xD000, 0), Write(0xB000, 4), Write(0xB001, 5), Write(0xB002, 6), Write(0xB003, 7),
        Write(0xB004, 1), Write(0xD000, 0x20), Write(0xD001, 0)},
       {.ppu = WithNameTables(kChr0, {260, 5, 6, 7})}},
      {"a register rewritten to its own number switches ROM name tables off",
       k90,
       {Write(0xD000, 0), Write(0xB000, 9), Write(0xB001, 9), Write(0xB002, 9), Write(0xB003, 9),
        Write(0xD000, 0x20), Write(0xB002, 2), Check({.ppu = WithNameTables(kChr0, {9, 9, 9, 9})}),
        Write(0xD001, 1)},
       {.ppu = WithNameTables(kChr0, {Page(8), Page(8), Page(9), Page(9)}), .mirror = 0}},
      {"ROM name-table banks wrap mod CB",
       {.mapper = 90, .prg_count = 2, .chr_count = 1},
       {Write(0xD000, 0), Write(0xB000, 9), Write(0xB001, 10), Write(0xB002, 11), Write(0xB003, 12),
        Write(0xD000, 0x20)},
       {.ppu = WithNameTables(kChr0, {1, 2, 3, 4})}},
      {"no pattern ROM: name tables keep the arrangement",
       {.mapper = 90, .prg_count = 2, .chr_count = 0},
       {Write(0xD000, 0), Write(0xD001, 1), Write(0xB000, 9), Write(0xB001, 10), Write(0xB002, 11),
        Write(0xB003, 12), Write(0xD000, 0x20)},
       {.ppu = WithNameTables(kRamPages, {Page(8), Page(8), Page(9), Page(9)}), .mirror = 0}},
  };
  // Switching ROM name tables off does not move the windows at once: after $B002 = 2 all four
  // still show bank 9, and the $D001 write then brings back the PpuRam pages. With 8 pattern
  // banks, 9-12 wrap to 1-4.
  RunBoardCases(cases);
}

TEST(Board90, DataPortLeavesRomNameTablesAlone) {
  ASSERT_EQ(LoadCart(MakeCart(k90)), 0);
  // Bank 9 goes into all four registers because one left at its own index would switch ROM name
  // tables off.
  for (u16 a = 0xB000; a <= 0xB003; a++) BusWrite(a, 9);
  BusWrite(0xD000, 0x20);
  // Fatal on purpose: if the window were not on pattern ROM, the final check would pass without
  // testing anything.
  ASSERT_EQ(PpuBank[8], ChrRom + 9 * 0x400);
  // $2006 takes the high byte first, giving address $2005, offset 5 in the first name table.
  BusWrite(0x2006, 0x20);
  BusWrite(0x2006, 0x05);
  BusWrite(0x2007, 0xEE);
  // The generated pattern ROM holds its bank number in its bytes, so 9 is the untouched value and
  // $EE would mean the write got through.
  EXPECT_EQ(ChrRom[9 * 0x400 + 5], 9) << "pattern ROM behind a name table stays as loaded";
}

TEST(Board90, MultiplierAndExpansionReads) {
  // 12 x 34 = 408 = $198, of which $5000 returns only the low byte $98. $5001 takes the second
  // factor but reads as $50, the high byte of its address. 255 x 255 = $FE01 reads as $01.
  RunBoardCase({"$5000 = 12, $5001 = 34: $5000 reads $98, others the high byte",
                k90,
                {Write(0x5000, 12), Write(0x5001, 34), Read(0x5000, 0x98), Read(0x5001, 0x50),
                 Read(0x4800, 0x48), Write(0x5002, 1), Read(0x5000, 0x98), Write(0x5001, 255),
                 Write(0x5000, 255), Read(0x5000, 0x01)},
                {}});
}

TEST(Board90, LineCounter) {
  const BoardCase cases[] = {
      {"$C005 = 3, $C004: one request on the fourth counted line",
       k90,
       {Write(0xC005, 3), Write(0xC004, 0), Lines(0, 239)},
       {.irq_lines = IrqLines({3})}},
      {"counts only visible lines with rendering on",
       k90,
       {Write(0xC005, 1), Write(0xC003, 0), Lines(0, 20, 0x00), Lines(240, 262),
        Check({.irq_lines = IrqLines({})}), Lines(10, 12, 0x08)},
       {.irq_lines = IrqLines({11})}},
      {"$C002 disarms; the counter still runs",
       k90,
       {Write(0xC005, 2), Write(0xC004, 0), Write(0xC002, 0), Lines(0, 239)},
       {.irq_lines = IrqLines({})}},
      {"arming again while armed does not reload the counter",
       k90,
       {Write(0xC005, 5), Write(0xC004, 0), Lines(0, 1), Write(0xC003, 0), Lines(2, 239)},
       {.irq_lines = IrqLines({5})}},
      {"a new request needs $C005 and re-arming",
       k90,
       {Write(0xC005, 0), Write(0xC004, 0), Lines(0, 0), Check({.irq_lines = IrqLines({0})}),
        Write(0xC005, 2), Lines(1, 100), Check({.irq_lines = IrqLines({})}), Write(0xC005, 2),
        Write(0xC004, 0), Lines(101, 239)},
       {.irq_lines = IrqLines({103})}},
  };
  RunBoardCases(cases);
}

// The two cases must stay in this order, since the second gets mode 3 from the first. Its
// registers are back at 12-15; writing 1 to register 0 and showing them in reverse gives 15, 14,
// 13, 1. In power-on order the same write would give 1, 13, 14, 15.
TEST(Board90, ModesSurviveReloadButWindowsDoNot) {
  RunBoardCase({"select mode 3 and a ROM bank at $6000",
                k90,
                {Write(0x8003, 5), Write(0xD000, 0x82), Write(0xD000, 3)},
                {.sram = 5}});
  // Init restores the windows and registers; the next program write uses mode 3.
  RunBoardCase({"after reload",
                k90,
                {Check({.prg = {12, 13, 14, 15}, .sram = kSaveRamTag}), Write(0x8000, 1)},
                {.prg = {15, 14, 13, 1}, .sram = kSaveRamTag}});
}

}  // namespace
