// Mappers 9 (MMC2) and 10 (MMC4): program banking, the four pattern
// registers and the two latches tripped by drawn tiles $FD and $FE.
#include <gtest/gtest.h>

#include "tests/support/board_kit.h"

namespace {

// Pattern addresses as the renderer announces them: table, tile, fine row.
constexpr u16 Tile(int table, int tile, int row = 0) { return u16(table * 0x1000 + tile * 16 + row * 2); }

// Expected .prg values are 8 KB bank numbers for $8000, $A000, $C000 and $E000, so a cartridge of
// 8 units has banks 0-15. Mapper 9 switches one 8 KB window, while mapper 10 switches 16 KB and
// fills two windows from one value.
TEST(Mmc2, ProgramWindows) {
  // Wrapping goes by the unit switched. Mapper 9 takes 17 modulo 16 banks to 1. Mapper 10 takes 9
  // modulo 8 units to unit 1, banks 2 and 3. With 48 KB, 5 modulo 3 is unit 2, which is also the
  // fixed last unit, so 4 and 5 show twice. With one unit, the third bank from the end is 2 - 3 =
  // -1, which wraps to 1.
  const BoardCase cases[] = {
      {"mapper 9 power-on, 128 KB: bank 0 and the last three",
       {.mapper = 9, .prg_count = 8, .chr_count = 16},
       {},
       {.prg = {0, 13, 14, 15}, .ppu = {0, 1, 2, 3, 4, 5, 6, 7}}},
      {"mapper 9: $A000 switches $8000 only, wrapping",
       {.mapper = 9, .prg_count = 8, .chr_count = 16},
       {Write(0xA000, 3), Check({.prg = {3, 13, 14, 15}}), Write(0xAFFF, 17)},
       {.prg = {1, 13, 14, 15}}},
      {"mapper 9 on one 16 KB unit: the bank below the last two wraps",
       {.mapper = 9, .prg_count = 1, .chr_count = 1},
       {},
       {.prg = {0, 1, 0, 1}}},
      {"mapper 10 power-on: first and last 16 KB",
       {.mapper = 10, .prg_count = 8, .chr_count = 16},
       {},
       {.prg = {0, 1, 14, 15}, .ppu = {0, 1, 2, 3, 4, 5, 6, 7}}},
      {"mapper 10: $A000 = 3 maps 16 KB bank 3, 9 wraps to 1",
       {.mapper = 10, .prg_count = 8, .chr_count = 16},
       {Write(0xA000, 3), Check({.prg = {6, 7, 14, 15}}), Write(0xA000, 9)},
       {.prg = {2, 3, 14, 15}}},
      {"mapper 10, odd size (48 KB)",
       {.mapper = 10, .prg_count = 3, .chr_count = 1},
       {Write(0xA000, 5)},
       {.prg = {4, 5, 4, 5}}},
  };
  RunBoardCases(cases);
}

TEST(Mmc2, RegistersMirroringAndDecode) {
  // Both boards are held to the same pattern and mirroring results. The second program window
  // differs between them (13 on mapper 9, 1 on mapper 10), which is why the decode case leaves it
  // as kAny.
  for (int mapper : {9, 10}) {
    const CartSpec cart = {.mapper = mapper, .prg_count = 8, .chr_count = 16};
    // A 4 KB pattern bank n shows as the 1 KB pages 4n to 4n + 3, so $C000 = 5 gives 20-23. With 6
    // banks, 7 wraps to 1 (pages 4-7) and $FF = 255 wraps to 3 (pages 12-15).
    const BoardCase cases[] = {
        {"$FE registers switch at once, twice in a row",
         cart,
         {Write(0xC000, 1), Check({.ppu = {4, 5, 6, 7, 4, 5, 6, 7}}), Write(0xC000, 5),
          Write(0xE000, 2)},
         {.ppu = {20, 21, 22, 23, 8, 9, 10, 11}}},
        {"$FD registers are only stored while the latches hold $FE",
         cart,
         {Write(0xB000, 2), Write(0xD000, 3)},
         {.ppu = {0, 1, 2, 3, 4, 5, 6, 7}}},
        {"$F000 bit 0: vertical, then horizontal",
         cart,
         {Write(0xF000, 0xFE), Check({.mirror = 1}), Write(0xFFFF, 1)},
         {.mirror = 0}},
        {"$8000 and $9000 are ignored; decode on address & $F000",
         cart,
         {Write(0x8000, 5), Write(0x9FFF, 5), Write(0xCABC, 7)},
         {.prg = {0, kAny, 14, 15}, .ppu = {28, 29, 30, 31, 4, 5, 6, 7}}},
        {"values wrap on the 4 KB bank count (24 KB: 6 banks)",
         {.mapper = mapper, .prg_count = 2, .chr_count = 3},
         {Write(0xC000, 7), Check({.ppu = {4, 5, 6, 7}}), Write(0xE000, 0xFF)},
         {.ppu = {4, 5, 6, 7, 12, 13, 14, 15}}},
    };
    SCOPED_TRACE(mapper);
    RunBoardCases(cases);
  }
}

TEST(Mmc2, LatchTrips) {
  for (int mapper : {9, 10}) {
    const CartSpec cart = {.mapper = mapper, .prg_count = 8, .chr_count = 16};
    // Four different values make the visible pages tell which register is in use: 8-11 is $B000,
    // 4-7 is $C000, 12-15 is $D000 and 16-19 is $E000. Before a trip both latches hold $FE, so the
    // pages are 4-7 and 16-19.
    const std::vector<BoardStep> regs = {Write(0xB000, 2), Write(0xC000, 1), Write(0xD000, 3),
                                         Write(0xE000, 4)};
    // Appends to a copy, so regs stays the same starting point for the next case.
    auto with = [&](std::vector<BoardStep> more) {
      std::vector<BoardStep> all = regs;
      all.insert(all.end(), more.begin(), more.end());
      return all;
    };
    // The tiles that must not trip include $FC and $FF beside the pair, and $ED and $7D, which
    // differ from $FD in one bit, so a decode that ignores bit 4 or bit 7 fails here.
    const BoardCase cases[] = {
        {"tile $FD of table $0000 trips the low latch, any fine row",
         cart,
         with({Fetch(Tile(0, 0xFD, 5))}),
         {.ppu = {8, 9, 10, 11, 16, 17, 18, 19}}},
        {"tile $FD of table $1000 trips the high latch, not the low one",
         cart,
         with({Fetch(Tile(1, 0xFD))}),
         {.ppu = {4, 5, 6, 7, 12, 13, 14, 15}}},
        {"$FE trips back; a repeated trip keeps the bank",
         cart,
         with({Fetch(Tile(0, 0xFD)), Fetch(Tile(1, 0xFD)), Fetch(Tile(0, 0xFE)),
               Fetch(Tile(0, 0xFE, 7)), Fetch(Tile(1, 0xFE))}),
         {.ppu = {4, 5, 6, 7, 16, 17, 18, 19}}},
        {"with the latch at $FD, $B000 writes switch at once and $C000 writes only store",
         cart,
         with({Fetch(Tile(0, 0xFD)), Write(0xB000, 6), Write(0xC000, 7)}),
         {.ppu = {24, 25, 26, 27, 16, 17, 18, 19}}},
        {"other tiles leave the latches alone",
         cart,
         with({Fetch(Tile(0, 0xFC)), Fetch(Tile(0, 0xFF)), Fetch(Tile(0, 0xED)),
               Fetch(Tile(1, 0x7D))}),
         {.ppu = {4, 5, 6, 7, 16, 17, 18, 19}}},
        {"no pattern ROM: writes and trips move no window",
         {.mapper = mapper, .prg_count = 2, .chr_count = 0},
         with({Fetch(Tile(0, 0xFD)), Fetch(Tile(1, 0xFD)), Fetch(Tile(0, 0xFE)),
               Write(0xB000, 1)}),
         {.ppu = kRamPages}},
    };
    // The case names are the same for both boards; the trace adds the mapper number to a failure.
    SCOPED_TRACE(mapper);
    RunBoardCases(cases);
  }
}

}  // namespace
