// The Sunsoft boards 67 (Sunsoft-3), 68 (Sunsoft-4) and 69 (FME-7): bank
// registers and their address decode, mirroring, Sunsoft-4's name tables
// from pattern ROM, and the two interrupt counters.
#include <gtest/gtest.h>

#include <vector>

#include "cpu/bus.h"
#include "tests/support/board_kit.h"

namespace {

// PpuBank 0-15 with only the name tables checked.
std::vector<int> NameTables(int a, int b, int c, int d) {
  // The first eight entries are the pattern windows, which kAny leaves out of the comparison; the
  // last four are the name tables from $2000 upwards.
  return {kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, a, b, c, d};
}

// The arrangement field shared by the three boards: 0 vertical, 1 horizontal,
// 2 and 3 one screen on the first / second page; the other bits are not part
// of it ($EE keeps Sunsoft-4's source bit 4 clear).
std::vector<MirrorCase> SunsoftMirroring(u16 address, const std::vector<BoardStep>& before = {}) {
  // The second number of each pair is the expected mirror code: 1 vertical, 0 horizontal, 3 the
  // first page, 2 the second. $EE ends in binary 10, so it has to match the result for 2. Writes
  // that must come first, such as selecting a command, go in before.
  return MirrorValueCases(address, {{0, 1}, {1, 0}, {2, 3}, {3, 2}, {0xEE, 3}}, before);
}

// ---- 67 ------------------------------------------------------------------------------
TEST(Sunsoft3, Mapper67Banks) {
  const CartSpec cart = {.mapper = 67, .prg_count = 8, .chr_count = 4};
  // In the 2 KB row $85 loses its top bit and gives 5, banks 10 and 11, while $10 gives bank 32,
  // which wraps to 0 on 32 banks. The row for unanswered addresses writes 3 throughout, which
  // would show as banks 6 and 7 if any of those addresses reached a bank register. On 48 KB,
  // program value 4 starts at bank 8 and wraps to 2, and pattern value $0C starts at 24 and wraps
  // to 0.
  const BoardCase cases[] = {
      {"power-on: first and last 16 KB, first and last 4 KB of pattern ROM",
       cart,
       {},
       {.prg = {0, 1, 14, 15}, .ppu = {0, 1, 2, 3, 28, 29, 30, 31}}},
      {"no pattern ROM: power-on and pattern registers leave PpuRam alone",
       {.mapper = 67, .prg_count = 8, .chr_count = 0},
       {Write(0x8800, 3), Write(0xB800, 0x7F)},
       {.ppu = kRamPages}},
      {"2 KB registers in the upper 2 KB of each 4 KB: bank 2 x (v & $7F) mod CB",
       cart,
       {Write(0x8FFF, 3), Write(0x9800, 0x85), Write(0xA800, 0x0F), Write(0xB800, 0x10)},
       {.ppu = {6, 7, 10, 11, 30, 31, 0, 1}}},
      {"the lower 2 KB of each 4 KB does not answer",
       cart,
       {Write(0x8000, 3), Write(0x87FF, 3), Write(0x9000, 3), Write(0xA000, 3),
        Write(0xB7FF, 3), Write(0xF000, 3), Write(0xC000, 3)},
       {.prg = {0, 1, 14, 15}, .ppu = {0, 1, 2, 3, 28, 29, 30, 31}}},
      {"$F800: 16 KB at $8000 from (2 x (v & $7F)) mod PB",
       cart,
       {Write(0xF800, 0x83)},
       {.prg = {6, 7, 14, 15}}},
      {"48 KB: program bank wraps",
       {.mapper = 67, .prg_count = 3, .chr_count = 3},
       {Write(0xF800, 4), Write(0xB800, 0x0C)},
       {.prg = {2, 3, 4, 5}, .ppu = {0, 1, 2, 3, 20, 21, 0, 1}}},
  };
  RunBoardCases(cases);
  RunMirrorCases("67", cart, SunsoftMirroring(0xE800));
}

TEST(Sunsoft3, Mapper67Counter) {
  const CartSpec cart = {.mapper = 67, .prg_count = 8, .chr_count = 4};
  // Counter $20, reload $FF: $20 down through 0 to $F6 takes 42 counted
  // lines, then every 9.
  const std::vector<BoardStep> arm = {Write(0xC800, 0x20), Write(0xC800, 0xFF),
                                      Write(0xD800, 0x10)};
  // Works on a copy of the arming writes, so every row starts from the same counter and reload
  // values.
  auto with = [&](std::vector<BoardStep> tail) {
    std::vector<BoardStep> steps = arm;
    steps.insert(steps.end(), tail.begin(), tail.end());
    return steps;
  };
  const BoardCase cases[] = {
      {"two $C800 writes: counter $20, reload $FF; requests at $F6, then every 9 lines",
       cart,
       with({Lines(0, 60)}),
       {.irq_lines = IrqLines({41, 50, 59})}},
      {"counts only visible lines with rendering on",
       cart,
       with({Lines(0, 239, 0), Lines(240, 262), Lines(0, 41, 0x08)}),
       {.irq_lines = IrqLines({41})}},
      {"$D800 with bit 4 clear disables",
       cart,
       with({Write(0xD800, 0xEF), Frames(1)}),
       {.irq_lines = IrqLines({})}},
  };
  RunBoardCases(cases);
}

// ---- 68 ------------------------------------------------------------------------------
TEST(Sunsoft4, Mapper68Banks) {
  const CartSpec cart = {.mapper = 68, .prg_count = 8, .chr_count = 32};
  // A register's bank k fills 1 KB banks 2k and 2k + 1. $FF reduces to 127 and gives 254, 255,
  // while $80 reduces to 0. On 512 KB the modulus would leave $85 as it is, and only the seven-bit
  // mask brings it to 5. Each window stays on PpuRam until its own register is written, hence
  // Page(2) and Page(3) beside 10, 11. $8001 and $A800 carry 7, which would show as banks 14 and
  // 15.
  const BoardCase cases[] = {
      {"power-on: first and last 16 KB, pattern windows left on PpuRam",
       {.mapper = 68, .prg_count = 8, .chr_count = 32, .vertical = true},
       {},
       {.prg = {0, 1, 14, 15}, .ppu = kRamPages, .mirror = 1}},
      {"2 KB registers at $8000-$B000: k = (v mod 4 x chr_count) & $7F",
       cart,
       {Write(0x8000, 5), Write(0x9000, 0xFF), Write(0xA000, 1), Write(0xB000, 0x80),
        Write(0x8001, 7), Write(0xA800, 7)},
       {.ppu = {10, 11, 254, 255, 2, 3, 0, 1}}},
      {"only 7 bits of the 2 KB bank are used",
       {.mapper = 68, .prg_count = 8, .chr_count = 64},
       {Write(0x8000, 0x85)},
       {.ppu = {10, 11, Page(2), Page(3)}}},
      {"$F000: 16 KB bank v mod prg_count at $8000",
       cart,
       {Write(0xF000, 3), Write(0xF001, 5)},
       {.prg = {6, 7, 14, 15}}},
      {"48 KB: 16 KB bank wraps",
       {.mapper = 68, .prg_count = 3, .chr_count = 1},
       {Write(0xF000, 5)},
       {.prg = {4, 5, 4, 5}}},
      {"no pattern ROM: pattern registers ignored",
       {.mapper = 68, .prg_count = 8, .chr_count = 0},
       {Write(0x8000, 1), Write(0xB000, 0xFF)},
       {.ppu = kRamPages}},
  };
  RunBoardCases(cases);
  RunMirrorCases("68", cart, SunsoftMirroring(0xE000));
}

TEST(Sunsoft4, Mapper68NameTables) {
  const CartSpec cart = {.mapper = 68, .prg_count = 8, .chr_count = 32};
  // Both registers are loaded while the name tables still come from PpuRam, so the rows also show
  // that the values are kept until $E000 switches to pattern ROM.
  const std::vector<BoardStep> regs = {Write(0xC000, 5), Write(0xD000, 6)};
  auto with = [&](std::vector<BoardStep> tail) {
    std::vector<BoardStep> steps = regs;
    steps.insert(steps.end(), tail.begin(), tail.end());
    return steps;
  };
  // Bits 0-1 of $E000 pick the arrangement for both sources and bit 4 picks the source, so $11 and
  // $01 lay out their pages alike. The row ending in $01 turns ROM tables on first to test the way
  // back to PpuRam. On 8 KB of pattern ROM, 133 and 134 mod 8 give 5 and 6. Without pattern ROM
  // there is nothing to map, so $11 shows PpuRam pages despite bit 4.
  const BoardCase cases[] = {
      {"$E000 = $10: ROM banks 128 + register, arranged 0, 1, 0, 1",
       cart, with({Write(0xE000, 0x10)}), {.ppu = NameTables(133, 134, 133, 134)}},
      {"$E000 = $11: 0, 0, 1, 1", cart, with({Write(0xE000, 0x11)}),
       {.ppu = NameTables(133, 133, 134, 134)}},
      {"$E000 = $12: all register 0", cart, with({Write(0xE000, 0x12)}),
       {.ppu = NameTables(133, 133, 133, 133)}},
      {"$E000 = $13: all register 1", cart, with({Write(0xE000, 0x13)}),
       {.ppu = NameTables(134, 134, 134, 134)}},
      {"register writes while ROM name tables are on take effect at once",
       cart,
       with({Write(0xE000, 0x10), Write(0xD000, 9)}),
       {.ppu = NameTables(133, 137, 133, 137)}},
      {"$E000 = $01 with the flag clear: PpuRam pages, horizontal",
       cart,
       with({Write(0xE000, 0x10), Write(0xE000, 0x01)}),
       {.ppu = NameTables(Page(8), Page(8), Page(9), Page(9)), .mirror = 0}},
      {"$E000 = $00: vertical",
       cart,
       with({Write(0xE000, 0x00)}),
       {.ppu = NameTables(Page(8), Page(9), Page(8), Page(9)), .mirror = 1}},
      {"pattern ROM smaller than 256 KB: the bank wraps into the ROM",
       {.mapper = 68, .prg_count = 8, .chr_count = 1},
       with({Write(0xE000, 0x10)}),
       {.ppu = NameTables(5, 6, 5, 6)}},
      {"no pattern ROM: the flag falls back to the PpuRam arrangement",
       {.mapper = 68, .prg_count = 8, .chr_count = 0},
       with({Write(0xE000, 0x11)}),
       {.ppu = NameTables(Page(8), Page(8), Page(9), Page(9)), .mirror = 0}},
  };
  RunBoardCases(cases);
}

// Writes through $2007 to name tables shown from pattern ROM do not change
// the ROM; the name table reads back the ROM byte.
TEST(Sunsoft4, Mapper68RomNameTablesAreReadOnly) {
  ASSERT_EQ(LoadCart(MakeCart({.mapper = 68, .prg_count = 8, .chr_count = 32})), 0);
  BusWrite(0xC000, 5);
  BusWrite(0xD000, 6);
  BusWrite(0xE000, 0x10);
  // Reading $2002 resets the write toggle of $2006, so the next write there is taken as the high
  // address byte.
  BusRead(0x2002);
  // $2410 lies in the second name table. Arrangement 0, 1, 0, 1 gives that table to the $D000
  // register, so it shows bank 128 + 6 = 134 at offset $10.
  BusWrite(0x2006, 0x24);
  BusWrite(0x2006, 0x10);
  BusWrite(0x2007, 0xAA);
  // The test image holds the bank number 134 at this offset, so a write that got through would
  // leave $AA instead.
  EXPECT_EQ(ChrRom[134 * 0x400 + 0x10], 134);
  // The write to $2007 moved the address on, so it has to be set again before the same byte can be
  // read back.
  BusWrite(0x2006, 0x24);
  BusWrite(0x2006, 0x10);
  BusRead(0x2007);  // the buffered read
  EXPECT_EQ(BusRead(0x2007), 134);
}

// ---- 69 ------------------------------------------------------------------------------
std::vector<BoardStep> Fme7(u8 command, u8 value) {
  // The command goes first because $A000 stores into whichever command is selected at that moment.
  // The selection stays until $8000 is written again.
  return {Write(0x8000, command), Write(0xA000, value)};
}

TEST(Fme7, Mapper69Banks) {
  const CartSpec cart = {.mapper = 69, .prg_count = 8, .chr_count = 16};
  // Commands 9 to 11 set the windows at $8000, $A000 and $C000, while $E000 stays on the last
  // bank. $1A selects command 10, and its value $24 = 36 mod 16 gives 4. In the exact-address row
  // the write of 10 to $8001 must not replace command 9, so the final 6 lands at $8000 rather than
  // $A000. With one 16 KB unit, $FF is odd and gives bank 1.
  const BoardCase cases[] = {
      {"power-on: first and last 16 KB, first 8 KB of pattern ROM, SaveRam at $6000",
       cart,
       {},
       {.prg = {0, 1, 14, 15}, .ppu = {0, 1, 2, 3, 4, 5, 6, 7}, .sram = kSaveRamTag}},
      {"commands 0-7 and 9-11 (command is the low nibble)",
       cart,
       Join({Fme7(0, 9), Fme7(7, 0xFF), Fme7(9, 3), Fme7(0x1A, 0x24), Fme7(11, 5)}),
       {.prg = {3, 4, 5, 15}, .ppu = {9, 1, 2, 3, 4, 5, 6, 127}}},
      {"command 8 and the sound port do nothing",
       cart,
       Join({Fme7(8, 3), {Write(0xC000, 9), Write(0xE000, 5)}, Fme7(8, 0xFF)}),
       {.prg = {0, 1, 14, 15}, .ppu = {0, 1, 2, 3, 4, 5, 6, 7}, .sram = kSaveRamTag}},
      {"only $8000 and $A000 answer",
       cart,
       {Write(0x8000, 9), Write(0x8001, 10), Write(0xA001, 7), Write(0xBFFF, 7),
        Write(0xA000, 6)},
       {.prg = {6, 1, 14, 15}}},
      {"one 16 KB unit, pattern ROM of 24 banks",
       {.mapper = 69, .prg_count = 1, .chr_count = 3},
       Join({Fme7(9, 0xFF), Fme7(3, 0xFF)}),
       {.prg = {1, 1, 0, 1}, .ppu = {0, 1, 2, 255 % 24}}},
      {"no pattern ROM: pattern commands ignored",
       {.mapper = 69, .prg_count = 8, .chr_count = 0},
       Join({Fme7(0, 1), Fme7(7, 0xFF)}),
       {.ppu = kRamPages}},
  };
  RunBoardCases(cases);
  // Command 12 must be selected before the mirroring value reaches $A000, so it is passed as the
  // step that precedes each write.
  RunMirrorCases("69", cart, SunsoftMirroring(0xA000, {Write(0x8000, 12)}));
}

TEST(Fme7, Mapper69Counter) {
  const CartSpec cart = {.mapper = 69, .prg_count = 8, .chr_count = 16};
  const BoardCase cases[] = {
      {"counter 200: 87 after one line, then a request on every line, rendering or not",
       cart,
       Join({Fme7(14, 200), Fme7(15, 0), Fme7(13, 1), {Lines(100, 102, 0), Lines(240, 241)}}),
       {.irq_lines = IrqLines({101, 102, 240, 241})}},
      {"command 13 = 0 stops the requests",
       cart,
       Join({Fme7(14, 200), Fme7(15, 0), Fme7(13, 1), {Lines(0, 2)}, Fme7(13, 0),
             {Frames(1)}}),
       {.irq_lines = IrqLines({1, 2})}},
      {"reloading the counter (high byte 2: 512) runs down again first",
       cart,
       Join({Fme7(14, 0), Fme7(15, 0), Fme7(13, 0x80), {Lines(0, 1)}, Fme7(15, 2),
             {Lines(10, 16)}}),
       {.irq_lines = IrqLines({0, 1, 14, 15, 16})}},
  };
  RunBoardCases(cases);
}

}  // namespace
