// The Konami VRC boards: VRC2/VRC4 (21, 22, 23, 25), VRC6 (24, 26), VRC3
// (73), VRC1 (75, 151) and VRC7 (85): register decode, bank layouts,
// mirroring and the counters.
#include <gtest/gtest.h>

#include "cpu/bus.h"
#include "mappers/board_ram.h"
#include "tests/support/board_kit.h"

namespace {

// The call sits in an initialiser so that registration does not depend on which test runs first.
// Vrc7.WindowsAndRam asserts the result, and Vrc7.Registers relies on it when it expects
// kBoardMemoryTag for windows that point into this RAM.
const bool kRegistered = AllowBoardMemory(85, Mapper85PatternRam().data(), Mapper85PatternRam().size());

const std::vector<int> kFirstChr = {0, 1, 2, 3, 4, 5, 6, 7};

constexpr CartSpec Cart(int mapper, int prg = 8, int chr = 32) {
  return {.mapper = mapper, .prg_count = prg, .chr_count = chr};
}

TEST(Vrc, PowerOn) {
  struct Row {
    int mapper;
    std::vector<int> ppu;
  };
  // Mappers 21, 24, 25 and 73 start on pattern RAM although the cartridge has pattern ROM; the
  // others start on the first eight ROM banks. Mapper 85 has no row because its windows start in
  // its own board RAM, which Vrc7.WindowsAndRam checks.
  const Row rows[] = {
      {21, kRamPages}, {22, kFirstChr}, {23, kFirstChr}, {24, kRamPages}, {25, kRamPages},
      {26, kFirstChr}, {73, kRamPages}, {75, kFirstChr}, {151, kFirstChr},
  };
  for (const Row& r : rows) {
    RunBoardCase({"mapper " + std::to_string(r.mapper) + ", 128 KB",
                  Cart(r.mapper),
                  {},
                  {.prg = {0, 1, 14, 15}, .ppu = r.ppu, .sram = kSaveRamTag}});
    RunBoardCase({"mapper " + std::to_string(r.mapper) + ", one 16 KB unit",
                  Cart(r.mapper, 1, 1),
                  {},
                  {.prg = {0, 1, 0, 1}}});
  }
}

TEST(Vrc, ProgramRegisters) {
  // With the swap bit set, a write to the $8000 register moves the window at $C000 instead, and
  // clearing the bit moves nothing back. In the case for 23, 6 therefore stays at $C000 while the
  // later 3 lands at $8000. For value 5 on 48 KB (six 8 KB banks), 24 counts in 8 KB banks and
  // shows 5 and 6 mod 6 = 0, while 26 counts in 16 KB banks and shows 10 and 11, which wrap to 4
  // and 5.
  const BoardCase cases[] = {
      {"21: $8000 and $A000, decoded on address & $F00F",
       Cart(21),
       {Write(0x8000, 5), Write(0xA0F0, 7), Write(0x8001, 9)},
       {.prg = {5, 7, 14, 15}}},
      {"21: after $9002 = 2, $8000 = 5 goes to $C000 and $8000 stays",
       Cart(21),
       {Write(0x9002, 2), Write(0x8000, 5)},
       {.prg = {0, 1, 5, 15}}},
      {"22: $8000, $A000 exact",
       Cart(22),
       {Write(0x8000, 5), Write(0xA000, 7), Write(0x8010, 9), Write(0xA100, 9)},
       {.prg = {5, 7, 14, 15}}},
      {"23: $8000-$800C and $A000-$A00C; $9008 bit 1 swaps",
       Cart(23),
       {Write(0x8004, 5), Write(0xA00C, 7), Write(0x8002, 9), Write(0x8010, 9),
        Check({.prg = {5, 7, 14, 15}}), Write(0x9008, 2), Write(0x800C, 6), Write(0x9008, 1),
        Write(0x8008, 3)},
       {.prg = {3, 7, 6, 15}}},
      {"25: $9002 bit 1 swaps, $8000 then goes to $C000",
       Cart(25),
       {Write(0x9002, 3), Write(0x8000, 5), Write(0xA000, 6), Write(0x8004, 9)},
       {.prg = {0, 6, 5, 15}}},
      {"24: $8000 = 3 maps 8 KB banks 3 and 4; $C000",
       Cart(24),
       {Write(0x8000, 3), Write(0xC000, 9), Write(0x8001, 1)},
       {.prg = {3, 4, 9, 15}}},
      {"26: $8000 = 3 maps 16 KB bank 3 (bit 7 ignored); $C000",
       Cart(26),
       {Write(0x8000, 0x83), Write(0xC000, 9)},
       {.prg = {6, 7, 9, 15}}},
      {"24, 48 KB: $8000 = 5 wraps window by window",
       Cart(24, 3, 1),
       {Write(0x8000, 5)},
       {.prg = {5, 0, 4, 5}}},
      {"26, 48 KB: k = 10 mod 6",
       Cart(26, 3, 1),
       {Write(0x8000, 5)},
       {.prg = {4, 5, 4, 5}}},
      {"large (4 MB): 8-bit program banks reach bank 255",
       Cart(23, 255, 1),
       {Write(0x8000, 0xFF)},
       {.prg = {255, 1, 508, 509}}},
  };
  RunBoardCases(cases);
}

TEST(Vrc, Mirroring) {
  struct Row {
    int mapper;
    u16 address;
    u8 value;
    int mode;  // kAny: the name tables are left alone
  };
  // Values 2 and 3 do not mean the same on each board: 21, 23 and 85 give modes 3 and 2, while 22
  // and 25 give 2 and 3. Mapper 24 looks at bits 2 and 3 only, so $FC acts as $0C. Mapper 26
  // ignores bit 7, so $A8 acts as $28, and it leaves the arrangement alone for $00 and $44.
  const Row rows[] = {
      {21, 0x9000, 0, 1},    {21, 0x9000, 1, 0},    {21, 0x9000, 2, 3},    {21, 0x9000, 0xFF, 2},
      {23, 0x9000, 0, 1},    {23, 0x9000, 2, 3},    {23, 0x9000, 3, 2},
      {22, 0x9000, 0, 1},    {22, 0x9000, 2, 2},    {22, 0x9000, 3, 3},
      {25, 0x9000, 0, 1},    {25, 0x9000, 2, 2},    {25, 0x9000, 3, 3},
      {24, 0xB003, 0x00, 1}, {24, 0xB003, 0x04, 0}, {24, 0xB003, 0x08, 3}, {24, 0xB003, 0xFC, 2},
      {26, 0xB003, 0x08, 2}, {26, 0xB003, 0x2C, 2}, {26, 0xB003, 0x20, 1}, {26, 0xB003, 0x24, 0},
      {26, 0xB003, 0xA8, 3}, {26, 0xB003, 0x44, kAny}, {26, 0xB003, 0x00, kAny},
      {75, 0x9000, 0, 1},    {75, 0x9FFF, 1, 0},    {151, 0x9000, 0, kAny}, {151, 0x9000, 1, kAny},
      {85, 0xE000, 0, 1},    {85, 0xE000, 1, 0},    {85, 0xE000, 2, 3},    {85, 0xE000, 0xFF, 2},
  };
  for (const Row& r : rows) {
    // The header arrangement differs from the expected one, so every row
    // shows its change; rows that change nothing start from vertical.
    CartSpec cart = Cart(r.mapper);
    cart.vertical = r.mode != kMirrorVertical;
    // A kAny row expects vertical, the arrangement its header was just given, so a write that
    // changes the name tables fails the row.
    RunBoardCase({"mapper " + std::to_string(r.mapper) + ", " + std::to_string(r.value),
                  cart,
                  {Write(r.address, r.value)},
                  {.mirror = r.mode == kAny ? int(kMirrorVertical) : r.mode}});
  }
}

TEST(Vrc, PatternRegisters) {
  const BoardCase cases[] = {
      {"21: nibbles at $x000/$x002 and $x001|$x004/$x003|$x006; registers start at 0-7",
       Cart(21),
       {Write(0xB000, 5), Write(0xB002, 0xA), Write(0xB004, 3), Write(0xB003, 1),
        Write(0xC006, 2), Write(0xE001, 0x17), Write(0xD008, 9)},
       {.ppu = {0xA5, 0x13, Page(2), 0x23, Page(4), Page(5), Page(6), 0x07}}},
      {"23: nibbles at $x000/$x001|$x004 and $x002|$x008/$x003|$x00C",
       Cart(23),
       {Write(0xB000, 5), Write(0xB001, 0xA), Write(0xB004, 0xB), Write(0xB008, 3),
        Write(0xB00C, 1), Write(0xE003, 2), Write(0xC010, 9)},
       {.ppu = {0xB5, 0x13, 2, 3, 4, 5, 6, 0x27}}},
      {"25: $B001 = 3 then $B003 = 1 maps bank $13 at window 1",
       Cart(25),
       {Write(0xB001, 3), Write(0xB003, 1), Write(0xB000, 2), Write(0xE002, 0xFF),
        Write(0xB004, 7)},
       {.ppu = {2, 0x13, Page(2), Page(3), Page(4), Page(5), 0xF0, Page(7)}}},
      {"22: nibbles with A0 and A1 swapped ($x000/$x002 even window, $x001/$x003 odd), bank halved",
       Cart(22),
       {Write(0xB000, 0x0B), Check({.ppu = {5, 1, 2, 3, 4, 5, 6, 7}}), Write(0xB002, 2),
        Write(0xB001, 4), Write(0xB003, 2), Write(0xE001, 0xF), Write(0xE003, 0xF), Write(0xC002, 9),
        Write(0xB010, 9)},
       {.ppu = {0x2B >> 1, 0x24 >> 1, 0x94 >> 1, 3, 4, 5, 6, 127}}},
      {"24: $D000-$D003 and $E000-$E003 in order",
       Cart(24),
       {Write(0xD000, 10), Write(0xD001, 11), Write(0xD002, 12), Write(0xD003, 13),
        Write(0xE000, 20), Write(0xE003, 23), Write(0xD004, 9)},
       {.ppu = {10, 11, 12, 13, 20, Page(5), Page(6), 23}}},
      {"26: the two low address lines swapped",
       Cart(26),
       {Write(0xD001, 9), Write(0xD002, 10), Write(0xE001, 30), Write(0xE003, 31),
        Write(0xE004, 7)},
       {.ppu = {0, 10, 9, 3, 4, 5, 30, 31}}},
      {"banks wrap on a 24 KB pattern ROM",
       Cart(24, 2, 3),
       {Write(0xD000, 30), Write(0xE003, 0xFF)},
       {.ppu = {6, Page(1), Page(2), Page(3), Page(4), Page(5), Page(6), 15}}},
  };
  RunBoardCases(cases);
}

TEST(Vrc, NoPatternRomKeepsPatternRam) {
  struct Row {
    int mapper;
    std::vector<u16> addresses;
  };
  const Row rows[] = {
      {21, {0xB000, 0xB002, 0xC004, 0xE006}}, {22, {0xB000, 0xE001}},
      {23, {0xB000, 0xB00C, 0xE008}},         {24, {0xD000, 0xE003}},
      {25, {0xB000, 0xE003}},                 {26, {0xD000, 0xE003}},
      {75, {0x9000, 0xE000, 0xF000}},         {151, {0xE000, 0xF000}},
  };
  for (const Row& r : rows) {
    BoardCase c{"mapper " + std::to_string(r.mapper), Cart(r.mapper, 2, 0), {}, {.ppu = kRamPages}};
    // Each register address gets several values, $00 and $FF among them, because without pattern
    // ROM no bank number may move a window off pattern RAM.
    for (u16 a : r.addresses) c.steps.push_back(Write(a, {0x00, 0x07, 0x5A, 0xFF}));
    RunBoardCase(c);
  }
}

TEST(Vrc, LineCounters) {
  const BoardCase cases[] = {
      {"21, control 2, latch $F0: one request after 16 lines, then stopped",
       Cart(21),
       {Write(0xF000, 0), Write(0xF002, 0xF), Write(0xF004, 2), Lines(1, 100)},
       {.irq_lines = IrqLines({16})}},
      {"21, control 3: every 16 lines",
       Cart(21),
       {Write(0xF000, 0), Write(0xF002, 0xF), Write(0xF004, 3), Lines(1, 48)},
       {.irq_lines = IrqLines({16, 32, 48})}},
      {"21: control 1 stops without reload; $F003 copies bit 0 and resumes",
       Cart(21),
       {Write(0xF000, 0), Write(0xF002, 0xF), Write(0xF004, 3), Lines(1, 20),
        Check({.irq_lines = IrqLines({16})}), Write(0xF004, 1), Lines(21, 40),
        Check({.irq_lines = IrqLines({})}), Write(0xF003, 0), Lines(41, 52)},
       {.irq_lines = IrqLines({52})}},
      {"23: latch $A5 from nibbles at $F000/$F004, control $F008",
       Cart(23),
       {Write(0xF000, 5), Write(0xF004, 0xA), Write(0xF008, 2), Lines(1, 200)},
       {.irq_lines = IrqLines({91})}},
      {"23: $F00C acknowledges: bit 0 clear stops, bit 0 set restarts",
       Cart(23),
       {Write(0xF000, 0), Write(0xF004, 0xF), Write(0xF008, 3), Lines(1, 10), Write(0xF00C, 0),
        Lines(11, 16), Check({.irq_lines = IrqLines({16})}), Write(0xF008, 2), Lines(17, 32),
        Write(0xF00C, 0), Lines(33, 60)},
       {.irq_lines = IrqLines({32})}},
      {"24: $F000 latch, $F001 control; repeats without acknowledge",
       Cart(24),
       {Write(0xF000, 0xF0), Write(0xF001, 2), Lines(1, 32), Check({.irq_lines = IrqLines({16, 32})}),
        Write(0xF001, 0), Lines(33, 64)},
       {.irq_lines = IrqLines({})}},
      {"24: $F002 copies bit 0 into the counting bit",
       Cart(24),
       {Write(0xF000, 0xF0), Write(0xF001, 3), Lines(1, 8), Write(0xF002, 0), Lines(9, 16),
        Check({.irq_lines = IrqLines({16})}), Write(0xF001, 2), Write(0xF002, 0), Lines(17, 64)},
       {.irq_lines = IrqLines({})}},
      {"25: $F002 with bit 1 leaves control 1; counting starts at the $F003 acknowledge",
       Cart(25),
       {Write(0xF001, 0xF0), Write(0xF002, 2), Lines(1, 20), Check({.irq_lines = IrqLines({})}),
        Write(0xF003, 0), Lines(21, 52)},
       {.irq_lines = IrqLines({36, 52})}},
      {"25: $F002 without bits clears control",
       Cart(25),
       {Write(0xF000, 0xF0), Write(0xF002, 2), Write(0xF003, 0), Lines(1, 8), Write(0xF002, 0),
        Write(0xF003, 0), Lines(9, 100)},
       {.irq_lines = IrqLines({})}},
      {"26: one request 255 - L lines after the load, then stopped",
       Cart(26),
       {Write(0xF000, 0xF0), Write(0xF002, 2), Lines(1, 40), Check({.irq_lines = IrqLines({15})}),
        Write(0xF001, 1), Lines(41, 80)},
       {.irq_lines = IrqLines({55})}},
      {"counters ignore rendering and count through vertical blank",
       Cart(24),
       {Write(0xF000, 0), Write(0xF001, 2), Frames(1, 0x00)},
       {.irq_lines = IrqLines({255})}},
      {"22 has no counter",
       Cart(22),
       {Write(0xF000, 0xFF), Write(0xF001, 3), Write(0xF002, 3), Write(0xF004, 3), Frames(1)},
       {.irq_lines = IrqLines({})}},
  };
  RunBoardCases(cases);
}

// ---- VRC3 ---------------------------------------------------------------------------
TEST(Vrc3, CycleCounter) {
  const BoardCase cases[] = {
      {"counter $FFF0: the first line passes $FFFF, the counter is then $61 and stopped",
       Cart(73),
       {Write(0xB000, 0xF), Write(0xA000, 0xF), Write(0x9000, 0xF), Write(0x8000, 0),
        Write(0xC000, 2), Line(1), Check({.irq_lines = IrqLines({1})}), Lines(2, 600),
        Check({.irq_lines = IrqLines({})}), Write(0xC000, 2), Lines(1, 600)},
       // From $61: 580 lines of 113 cycles pass $FFFF.
       {.irq_lines = IrqLines({580})}},
      {"$FF8E reaches $FFFF without a request; writes off the exact addresses change nothing",
       Cart(73),
       {Write(0xB000, 0xF), Write(0xA000, 0xF), Write(0x9000, 0x8), Write(0x8000, 0xE),
        Write(0x8001, 0xF), Write(0xC001, 0), Write(0xC000, 0xFF), Write(0xC001, 0), Lines(1, 2)},
       {.irq_lines = IrqLines({2})}},
      {"control without bit 1 does not count",
       Cart(73),
       {Write(0xC000, 0xFD), Frames(3)},
       {.irq_lines = IrqLines({})}},
      {"$F000 = $81 maps 16 KB bank 1",
       Cart(73),
       {Write(0xF000, 0x81), Write(0xF001, 5)},
       {.prg = {2, 3, 14, 15}}},
      {"$F000 on 48 KB wraps",
       Cart(73, 3, 0),
       {Write(0xF000, 2)},
       {.prg = {4, 5, 4, 5}}},
  };
  RunBoardCases(cases);
}

// ---- VRC1 ---------------------------------------------------------------------------
TEST(Vrc1, Registers) {
  // On 75, $9000 holds bit 4 of both 4 KB bank numbers (bits 1 and 2) along with the mirroring in
  // bit 0. $E000 = 3 with that bit set is bank 19, or 1 KB banks 76-79. In the second case bank 21
  // starts at 84; $9000 = 4 then drops the first half to bank 5, at 20, and raises the second from
  // bank 1 to 17, at 68. On 8 KB only two 4 KB banks exist, so 15 wraps to 1.
  const BoardCase cases[] = {
      {"75: $9000 = 6 then $E000 = 3, $F000 = 3: 4 KB bank 19 twice, vertical",
       Cart(75, 8, 16),
       {Write(0x9000, 6), Write(0xE000, 3), Write(0xF000, 3)},
       {.ppu = {76, 77, 78, 79, 76, 77, 78, 79}, .mirror = 1}},
      {"75: $E000 keeps bit 4 from $9000; $9000 reloads both halves",
       Cart(75, 8, 16),
       {Write(0x9000, 2), Write(0xE000, 5), Check({.ppu = {84, 85, 86, 87, 4, 5, 6, 7}}),
        Write(0x9000, 4)},
       {.ppu = {20, 21, 22, 23, 68, 69, 70, 71}}},
      {"75: program windows, decoded on address & $F000",
       Cart(75),
       {Write(0x8FFF, 3), Write(0xA123, 4), Write(0xC000, 5), Write(0xE000, 0), Write(0xB000, 9),
        Write(0xD000, 9)},
       {.prg = {3, 4, 5, 15}}},
      {"75 on 8 KB of pattern ROM: 4 KB banks wrap",
       Cart(75, 2, 1),
       {Write(0xE000, 0xF), Write(0x9000, 4), Write(0xF000, 0)},
       {.ppu = {4, 5, 6, 7, 0, 1, 2, 3}}},
      {"151: $E000/$F000 4 KB banks, $9000 ignored",
       Cart(151),
       {Write(0xE000, 3), Write(0xF000, 5), Write(0x9000, 1), Write(0x8000, 2)},
       {.prg = {2, 1, 14, 15}, .ppu = {12, 13, 14, 15, 20, 21, 22, 23}, .mirror = 0}},
      {"151 on 8 KB of pattern ROM wraps",
       Cart(151, 2, 1),
       {Write(0xE000, 3)},
       {.ppu = {4, 5, 6, 7, 4, 5, 6, 7}}},
  };
  RunBoardCases(cases);
}

// ---- VRC7 ---------------------------------------------------------------------------
std::vector<int> AllBoardMemory() { return std::vector<int>(8, kBoardMemoryTag); }

TEST(Vrc7, WindowsAndRam) {
  ASSERT_TRUE(kRegistered);
  const u8* ram = Mapper85PatternRam().data();
  ASSERT_EQ(LoadCart(MakeCart(Cart(85, 8, 0))), 0);
  for (int i = 0; i < 8; i++) EXPECT_EQ(PpuBank[i], ram) << "power-on window " << i;

  const u16 regs[8] = {0xA000, 0xA010, 0xB000, 0xB010, 0xC000, 0xC010, 0xD000, 0xD010};
  // The OR sets only address bits outside the mask, so $A010 becomes $AF1F and still selects
  // window 1. The banks 3, 13, up to 73 all differ, so a register wired to the wrong window shows.
  for (int i = 0; i < 8; i++) BusWrite(u16(regs[i] | 0x0F0F), u8(10 * i + 3));  // & $F030
  for (int i = 0; i < 8; i++) EXPECT_EQ(PpuBank[i], ram + (10 * i + 3) * 0x400) << i;
  BusWrite(0xD010, 0xFF);
  EXPECT_EQ(PpuBank[7], ram + 255 * 0x400);

  // Sound ports and $x020/$x030 addresses reach no window.
  BusWrite(0x9010, 77);
  BusWrite(0x9030, 77);
  BusWrite(0xA020, 77);
  BusWrite(0xB030, 77);
  // Windows 0 and 3 are the ones that $A020 and $B030 would reach if address bit 5 were dropped
  // from the decode; bank 33 is 10 * 3 + 3.
  EXPECT_EQ(PpuBank[0], ram + 3 * 0x400);
  EXPECT_EQ(PpuBank[3], ram + 33 * 0x400);

  // Pattern writes through $2007 land in the page shown.
  BusWrite(0x2006, 0x00);
  // $2006 takes the high byte first, so the address is now $0010, inside window 0. That window
  // shows page 3, so the byte belongs at offset 3 * $400 + $10 in the board RAM.
  BusWrite(0x2006, 0x10);
  BusWrite(0x2007, 0x5A);
  EXPECT_EQ(ram[3 * 0x400 + 0x10], 0x5A);
}

TEST(Vrc7, Registers) {
  const BoardCase cases[] = {
      {"program windows at $8000, $8010, $9000",
       Cart(85, 8, 0),
       {Write(0x8000, 3), Write(0x8018, 4), Write(0x9000, 0x15), Write(0x9010, 9)},
       {.prg = {3, 4, 5, 15}, .ppu = AllBoardMemory()}},
      {"with pattern ROM the registers show ROM banks",
       Cart(85, 8, 1),
       {Check({.ppu = {0, 0, 0, 0, 0, 0, 0, 0}}), Write(0xA000, 3), Write(0xD010, 13)},
       {.ppu = {3, 0, 0, 0, 0, 0, 0, 5}}},
      {"$E010 = $FF, $F000 = 2: a request on the next line, then stopped; $F010 without re-arm",
       Cart(85, 8, 0),
       {Write(0xE010, 0xFF), Write(0xF000, 2), Lines(1, 3), Check({.irq_lines = IrqLines({1})}),
        Write(0xF010, 0), Lines(4, 10)},
       {.irq_lines = IrqLines({})}},
      {"$F000 with bit 0: $F010 restarts counting",
       Cart(85, 8, 0),
       {Write(0xE010, 0xFF), Write(0xF000, 3), Lines(1, 3), Check({.irq_lines = IrqLines({1})}),
        Write(0xF010, 0), Lines(4, 10)},
       {.irq_lines = IrqLines({4})}},
      {"$E010 = $F0: the request on the 16th line, rendering or not",
       Cart(85, 8, 0),
       {Write(0xE010, 0xF0), Write(0xF000, 2), Lines(250, 262, 0x00), Lines(0, 20, 0x00)},
       {.irq_lines = IrqLines({2})}},
  };
  RunBoardCases(cases);
}

}  // namespace
