// Mappers 6 and 17: the $42FE / $42FF name-table registers, the $4501-$4503
// counters, mapper 17's bank registers at $4504-$4517, and mapper 6's latch
// with its own 32 KB of pattern RAM.
#include <gtest/gtest.h>

#include <cstdio>
#include <span>
#include <vector>

#include "cpu/bus.h"
#include "mappers/board_ram.h"
#include "tests/support/board_kit.h"

namespace {

// Two boards with registers in the $4xxx area are checked through case tables for banks, mirroring
// and line counters, and mapper 6's pattern RAM is also driven through the PPU ports. This
// initializer runs before the tests and registers that RAM for mapper 6, without which the window
// check would reject pattern windows pointing into it. Both boards run the same mirroring table.
const bool kRegistered =
    AllowBoardMemory(6, Mapper6PatternRam().data(), Mapper6PatternRam().size());


// The name-table registers both boards share.
const std::vector<MirrorCase> kExpansionMirroring = {
    {{Write(0x42FE, 0x10)}, 2, "$42FE = $10"}, {{Write(0x42FE, 0xEF)}, 3, "$42FE = $EF"},
    {{Write(0x42FF, 0x00)}, 1, "$42FF = $00"}, {{Write(0x42FF, 0x10)}, 0, "$42FF = $10"},
    {{Write(0x42FF, 0xEF)}, 1, "$42FF = $EF"},
};

// Which 8 KB unit of mapper 6's RAM the pattern tables show, -1 when they
// are not the eight consecutive pages of one unit.
int Mapper6Unit() {
  // Pages are compared by address, so they must also be in order: page 3 of unit 2 has to sit at
  // offset $4C00. A mix of units matches none of the four.
  const u8* ram = Mapper6PatternRam().data();
  for (int unit = 0; unit < 4; unit++) {
    bool all = true;
    for (int i = 0; i < 8; i++) all = all && PpuBank[i] == ram + unit * 0x2000 + i * 0x400;
    if (all) return unit;
  }
  return -1;
}

// ---- 6 ---------------------------------------------------------------------------
TEST(ExpansionPort, Mapper6Banks) {
  ASSERT_TRUE(kRegistered);
  const CartSpec cart = {.mapper = 6, .prg_count = 8, .chr_count = 1};
  // In the latch, the bits above the low two pick the 16 KB bank: $06 holds 1 there, giving 8 KB
  // banks 2 and 3, and $FF gives 15 mod 8 = 7, banks 14 and 15. The fixed pair 14 and 15 wraps to
  // 2 and 3 both with four banks and with six.
  const BoardCase cases[] = {
      {"power-on: banks 0, 1, 14, 15 and the first 8 KB of pattern ROM",
       cart,
       {},
       {.prg = {0, 1, 14, 15}, .ppu = kRomChr0, .sram = kSaveRamTag}},
      {"banks 14 and 15 are fixed, not the last two, on a larger ROM",
       {.mapper = 6, .prg_count = 16, .chr_count = 1},
       {},
       {.prg = {0, 1, 14, 15}}},
      {"banks 14 and 15 wrap into a 32 KB ROM: its last two",
       {.mapper = 6, .prg_count = 2, .chr_count = 0},
       {},
       {.prg = {0, 1, 2, 3}}},
      {"... into 48 KB: banks 2 and 3",
       {.mapper = 6, .prg_count = 3, .chr_count = 0},
       {},
       {.prg = {0, 1, 2, 3}}},
      {"... into 16 KB",
       {.mapper = 6, .prg_count = 1, .chr_count = 0},
       {},
       {.prg = {0, 1, 0, 1}}},
      {"latch $06: 8 KB banks 2 and 3 at $8000, board RAM as the pattern tables",
       cart,
       {Write(0x8000, 0x06)},
       {.prg = {2, 3, 14, 15},
        .ppu = std::vector<int>(8, kBoardMemoryTag)}},
      {"latch $FF: 16 KB bank 15 mod 8 at $8000",
       cart,
       {Write(0xFFFF, 0xFF)},
       {.prg = {14, 15, 14, 15}}},
      {"expansion addresses other than its registers do nothing",
       cart,
       {Write(0x4504, 3), Write(0x4510, 3), Write(0x42FD, 0x10), Write(0x4500, 1),
        Read(0x4501, 0x45), Read(0x42FE, 0x42)},
       {.prg = {0, 1, 14, 15}, .ppu = kRomChr0, .mirror = 0}},
  };
  RunBoardCases(cases);
  // In this table only bit 4 of the value counts, which $EF shows by setting all the others; the
  // address decides between one-screen and two-screen modes.
  RunMirrorCases("mapper " + std::to_string(cart.mapper), cart, kExpansionMirroring);
}

// The latch's two low bits pick the RAM unit; without pattern ROM the
// tables start on unit 0 and $2007 writes land in the selected unit.
TEST(ExpansionPort, Mapper6PatternRamUnits) {
  ASSERT_EQ(LoadCart(MakeCart({.mapper = 6, .prg_count = 8, .chr_count = 0})), 0);
  EXPECT_EQ(Mapper6Unit(), 0);
  // Reading $2002 resets the PPU's write toggle, so the two $2006 writes are taken as high then
  // low byte and set address $0010, inside the first pattern window.
  auto poke = [](u8 value) {
    BusRead(0x2002);
    BusWrite(0x2006, 0x00);
    BusWrite(0x2006, 0x10);
    BusWrite(0x2007, value);
  };
  // A $2007 read below the palette returns the previously buffered byte, so the first read only
  // fetches $0010 and the second one returns it.
  auto peek = [] {
    BusRead(0x2002);
    BusWrite(0x2006, 0x00);
    BusWrite(0x2006, 0x10);
    BusRead(0x2007);
    return BusRead(0x2007);
  };
  BusWrite(0x8000, 0x02);
  EXPECT_EQ(Mapper6Unit(), 2);
  poke(0x5A);
  EXPECT_EQ(Mapper6PatternRam()[2 * 0x2000 + 0x10], 0x5A);
  BusWrite(0x8000, 0x03);
  EXPECT_EQ(Mapper6Unit(), 3);
  poke(0xA5);
  // Both units now hold a different byte at PPU address $0010, so reading $5A and then $A5 shows
  // that they have separate storage and that switching keeps the contents.
  BusWrite(0x8000, 0x02);
  EXPECT_EQ(peek(), 0x5A);
  BusWrite(0x8000, 0x03);
  EXPECT_EQ(peek(), 0xA5);
  EXPECT_EQ(PatternCacheFault(), "");

  // With pattern ROM the latch still switches to the RAM units.
  ASSERT_EQ(LoadCart(MakeCart({.mapper = 6, .prg_count = 8, .chr_count = 2})), 0);
  EXPECT_EQ(ChrBankOf(PpuBank[0]), 0);
  BusWrite(0x8000, 0x01);
  EXPECT_EQ(Mapper6Unit(), 1);
}

TEST(ExpansionPort, Mapper6Counter) {
  const CartSpec cart = {.mapper = 6, .prg_count = 8, .chr_count = 1};
  const BoardCase cases[] = {
      {"$4502 = 0, $4503 = $FF: $FF85 after one line, the second fires; "
       "then every 493 lines",
       cart,
       {Write(0x4502, 0x00), Write(0x4503, 0xFF), Lines(0, 262, 0), Lines(0, 262, 0)},
       {.irq_lines = IrqLines({1, 494 - 263})}},
      {"$4501 disables; the count stays where it was ($FF85 with the low byte kept)",
       cart,
       {Write(0x4502, 0x00), Write(0x4503, 0xFF), Line(0), Write(0x4501, 0), Frames(1),
        Write(0x4503, 0xFF), Line(0)},
       {.irq_lines = IrqLines({0})}},
  };
  RunBoardCases(cases);
}

// ---- 17 --------------------------------------------------------------------------
TEST(ExpansionPort, Mapper17Banks) {
  const CartSpec cart = {.mapper = 17, .prg_count = 8, .chr_count = 4};
  // There are 16 program and 32 pattern banks here, so $11 wraps to 1, $20 to 0 and $FF to 31.
  // $4508, $4603, $450F and $4518 lie just outside the decoded ranges and must change nothing. A
  // shorter expected list covers the first windows only.
  const BoardCase cases[] = {
      {"power-on: first and last 16 KB, first 8 KB of pattern ROM",
       cart,
       {},
       {.prg = {0, 1, 14, 15}, .ppu = kRomChr0, .sram = kSaveRamTag}},
      {"$4504-$4507: 8 KB banks mod PB",
       cart,
       {Write(0x4504, 3), Write(0x4505, 0x11), Write(0x4506, 9), Write(0x4507, 4),
        Write(0x4508, 7), Write(0x4603, 7)},
       {.prg = {3, 1, 9, 4}}},
      {"$4510-$4517: 1 KB pattern banks mod CB",
       cart,
       {Write(0x4510, 9), Write(0x4513, 0x20), Write(0x4517, 0xFF), Write(0x4518, 5),
        Write(0x450F, 5)},
       {.ppu = {9, 1, 2, 0, 4, 5, 6, 31}}},
      {"writes to $8000-$FFFF do nothing",
       cart,
       {Write(0x8000, 5), Write(0xC000, 5), Write(0xFFFF, 0xFF)},
       {.prg = {0, 1, 14, 15}, .ppu = kRomChr0, .mirror = 0}},
      {"48 KB and 24 pattern banks wrap",
       {.mapper = 17, .prg_count = 3, .chr_count = 3},
       {Write(0x4507, 0xFF), Write(0x4511, 0xFF)},
       {.prg = {0, 1, 4, 255 % 6}, .ppu = {0, 255 % 24}}},
      {"no pattern ROM: pattern registers ignored",
       {.mapper = 17, .prg_count = 8, .chr_count = 0},
       {Write(0x4510, 1), Write(0x4517, 0xFF)},
       {.ppu = kRamPages}},
      {"reads of the registers give the default value",
       cart,
       {Read(0x4504, 0x45), Read(0x42FF, 0x42)},
       {}},
  };
  RunBoardCases(cases);
  RunMirrorCases("mapper " + std::to_string(cart.mapper), cart, kExpansionMirroring);
}

TEST(ExpansionPort, Mapper17Counter) {
  const CartSpec cart = {.mapper = 17, .prg_count = 8, .chr_count = 4};
  // Each line adds $71 (113), so $FF00 overflows on the third line and $FE00, 512 short of the
  // top, on the fifth. Unlike mapper 6, a $4503 write reloads the whole count from the latch: in
  // the second case it starts at $FF00 again and needs three lines, 10 to 12.
  const BoardCase cases[] = {
      {"$4502 = 0, $4503 = $FF: $FF71, $FFE2, the third line fires, once",
       cart,
       {Write(0x4502, 0x00), Write(0x4503, 0xFF), Frames(1)},
       {.irq_lines = IrqLines({2})}},
      {"the latch is kept: $4503 alone re-arms from it",
       cart,
       {Write(0x4502, 0x00), Write(0x4503, 0xFF), Lines(0, 5), Write(0x4503, 0xFF),
        Lines(10, 20)},
       {.irq_lines = IrqLines({2, 12})}},
      {"the latch low byte counts: $FE00 fires on the fifth line",
       cart,
       {Write(0x4502, 0x00), Write(0x4503, 0xFE), Lines(0, 20, 0)},
       {.irq_lines = IrqLines({4})}},
      {"$4501 disables",
       cart,
       {Write(0x4502, 0x00), Write(0x4503, 0xFF), Write(0x4501, 0), Frames(1)},
       {.irq_lines = IrqLines({})}},
  };
  RunBoardCases(cases);
}

}  // namespace
