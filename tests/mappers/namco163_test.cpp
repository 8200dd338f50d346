// Mapper 19 (Namco 163): pattern and name-table registers over pattern ROM,
// the board's pattern RAM and PpuRam; program registers; the cycle counter.
#include <gtest/gtest.h>

#include "cpu/bus.h"
#include "mappers/board_ram.h"
#include "tests/support/board_kit.h"

namespace {

// Checks mapper 19 by comparing the bank windows after register writes and by counting cycles over
// drawn lines. Window cases expect ROM bank numbers, PpuRam pages or the board-memory tag, while a
// separate test compares pointers and writes through the data port. The cycle counter and the
// board's pattern RAM keep their contents across loads, so the counter tests set or clear the
// counter explicitly. Registering the RAM at static initialisation lets the window cases recognise
// it.
const bool kRegistered =
    AllowBoardMemory(19, Mapper19PatternRam().data(), Mapper19PatternRam().size());

constexpr CartSpec k256K = {.mapper = 19, .prg_count = 8, .chr_count = 32};
constexpr CartSpec kNoChr = {.mapper = 19, .prg_count = 8, .chr_count = 0};
// Says only that a window lies in the board's RAM, not on which page; RamPagesAndRomNameTables
// checks the page by pointer.
constexpr int kRam = kBoardMemoryTag;
// Entry n drives pattern window n, and each register covers $800 addresses.
constexpr u16 kPatternRegs[8] = {0x8000, 0x8800, 0x9000, 0x9800, 0xA000, 0xA800, 0xB000, 0xB800};

const u8* RamPage(int n) { return Mapper19PatternRam().data() + n * 0x400; }

TEST(Namco163, BankRegisters) {
  ASSERT_TRUE(kRegistered);
  BoardCase each{"each pattern register drives its own window", k256K, {}, {}};
  for (int n = 0; n < 8; n++) {
    // Uses the last address of each $800 block, so decoding only the base address would fail.
    // Starting at 10 keeps the values apart from the slot numbers.
    each.steps.push_back(Write(u16(kPatternRegs[n] + 0x7FF), u8(10 + n)));
    each.expect.ppu.push_back(10 + n);
  }
  // The $E800 flag is looked at when a pattern register is written, not afterwards: slot 7 stays
  // on RAM once bit 6 is set, and slot 0 stays on ROM once it is cleared. With 128 banks $E0 = 224
  // wraps to 96 and $DF = 223 to 95.
  const BoardCase cases[] = {
      {"power-on: first and last 16 KB, the last 8 KB of pattern ROM",
       k256K,
       {},
       {.prg = {0, 1, 14, 15}, .ppu = {248, 249, 250, 251, 252, 253, 254, 255},
        .sram = kSaveRamTag}},
      each,
      {"$E0-$FF select the board's RAM until $E800 bit 6 is set",
       {.mapper = 19, .prg_count = 8, .chr_count = 16},
       {Write(0x8000, 0xE0), Write(0xB800, 0xFF), Check({.ppu = {kRam, kAny, kAny, kAny, kAny,
                                                                 kAny, kAny, kRam}}),
        Write(0xE800, 0x40), Write(0x8000, 0xE0), Write(0xE800, 0x00), Write(0x8800, 0xDF)},
       {.ppu = {96, 95, kAny, kAny, kAny, kAny, kAny, kRam}}},
      {"name tables: pattern ROM below $E0, PpuRam page 8 + bit 0 above",
       k256K,
       {Write(0xC000, 0xE1), Write(0xC800, 0xE0), Write(0xD000, 5), Write(0xE800, 0x40),
        Write(0xDFFF, 0xE0)},
       {.ppu = {kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, Page(9), Page(8), 5, 224}}},
      {"program registers: 6 bits, decoded on address & $F800; $F800 ignored",
       k256K,
       {Write(0xE7FF, 3), Write(0xE800, 0x45), Write(0xF000, 0x3F), Write(0xF800, 7)},
       {.prg = {3, 5, 15, 15}}},
      {"odd pattern ROM (24 KB): power-on and values wrap",
       {.mapper = 19, .prg_count = 3, .chr_count = 3},
       {Check({.prg = {0, 1, 4, 5}, .ppu = {16, 17, 18, 19, 20, 21, 22, 23}}), Write(0x8000, 0xD3),
        Write(0xC000, 0x30)},
       {.ppu = {19, 17, 18, 19, 20, 21, 22, 23, 0, kAny, kAny, kAny}}},
      {"no pattern ROM: the board's RAM and PpuRam pages only, whatever the flag",
       kNoChr,
       {Write(0xE800, 0x40), Write(0x8000, 5), Write(0x9000, 0xE5), Write(0xC000, 4),
        Write(0xC800, 5)},
       {.ppu = {kRam, Page(1), kRam, Page(3), Page(4), Page(5), Page(6), Page(7), Page(8),
                Page(9)}}},
  };
  // $E800 carries both a bank and the flag, so $45 selects program bank 5 with bit 6 set. $3F = 63
  // wraps to 15 on 16 banks, and $D3 = 211 wraps to 19 on 24. Without pattern ROM the name-table
  // registers use bit 0 alone: 4 gives page 8 and 5 gives page 9.
  RunBoardCases(cases);
}

TEST(Namco163, RamPagesAndRomNameTables) {
  ASSERT_EQ(LoadCart(MakeCart(kNoChr)), 0);
  // The same value goes into all eight registers, so the different pages found below come from the
  // window number.
  for (int n = 0; n < 8; n++) BusWrite(kPatternRegs[n], 0xE0);
  for (int n = 0; n < 8; n++) EXPECT_EQ(PpuBank[n], RamPage(n)) << n;
  // Pattern writes through $2007 reach the board's RAM, and survive a reload.
  BusWrite(0x2006, 0x04);
  // Address $0421 is window 1, offset $21, hence page 1 of the RAM.
  BusWrite(0x2006, 0x21);
  BusWrite(0x2007, 0x66);
  EXPECT_EQ(RamPage(1)[0x21], 0x66);
  ASSERT_EQ(LoadCart(MakeCart(kNoChr)), 0);
  EXPECT_EQ(RamPage(1)[0x21], 0x66);

  // A name table on pattern ROM keeps the ROM as loaded.
  ASSERT_EQ(LoadCart(MakeCart(k256K)), 0);
  BusWrite(0xC000, 5);
  BusWrite(0x2006, 0x20);
  BusWrite(0x2006, 0x10);
  BusWrite(0x2007, 0xAA);
  // Bank 5 is filled with 5, so the $AA written through $2007 did not reach it.
  EXPECT_EQ(ChrRom[5 * 0x400 + 0x10], 5);
}

TEST(Namco163, CycleCounter) {
  const BoardCase cases[] = {
      {"$5000 = 0, $5800 = $FF: requests from the third line on, every line",
       k256K,
       {Write(0x5000, 0), Write(0x5800, 0xFF), Lines(1, 5), Read(0x5000, 0xFF), Read(0x5800, 0x7F),
        Check({.irq_lines = IrqLines({3, 4, 5})}), Write(0x5800, 0x7F), Lines(6, 10)},
       {.irq_lines = IrqLines({})}},
      {"the top is reached from $7F8E on: $7F8E fires at once, $7F8D a line later",
       k256K,
       {Write(0x5000, 0x8E), Write(0x5800, 0xFF), Line(1), Check({.irq_lines = IrqLines({1})}),
        Write(0x5000, 0x8D), Write(0x5800, 0xFF), Line(1), Read(0x5000, 0xFE),
        Check({.irq_lines = IrqLines({})}), Line(2)},
       {.irq_lines = IrqLines({2})}},
      {"113 cycles per line; reads never show the enable bit",
       k256K,
       {Write(0x5000, 0x34), Write(0x5800, 0x92), Read(0x5000, 0x34), Read(0x5FFF, 0x12),
        Line(1), Read(0x5000, 0xA5), Read(0x5800, 0x12)},
       {.irq_lines = IrqLines({})}},
      {"disabled: the counter stands",
       k256K,
       {Write(0x5000, 0x8E), Write(0x5800, 0x7F), Frames(1), Read(0x5000, 0x8E), Read(0x5800, 0x7F)},
       {.irq_lines = IrqLines({})}},
      {"$4800-$4FFF is the sound RAM's data port; $5000 still the counter",
       k256K,
       {Write(0xF800, 0x05), Write(0x4800, 0xFF), Read(0x4FFF, 0xFF), Read(0x5000, 0x00)},
       {}},
  };
  // The counter is kept across loads: start each case from a cleared one.
  for (const BoardCase& c : cases) {
    ASSERT_EQ(LoadCart(MakeCart(k256K)), 0);
    BusWrite(0x5000, 0);
    BusWrite(0x5800, 0);
    RunBoardCase(c);
  }
}

TEST(Namco163, CounterSurvivesReload) {
  // Leaves the counter enabled at $7F10 for the next case. Two lines bring it to $7FF2, and the
  // third reaches the top and requests.
  RunBoardCase({"first load", k256K, {Write(0x5000, 0x10), Write(0x5800, 0xFF)}, {}});
  RunBoardCase({"reload: still running from $7F10",
                k256K,
                {Read(0x5000, 0x10), Read(0x5800, 0x7F), Lines(1, 3)},
                {.irq_lines = IrqLines({3})}});
  // Clears the enable bit, since a running counter would carry over into tests that load this
  // mapper later.
  BusWrite(0x5800, 0);
}

}  // namespace

// The sound RAM through its ports: the address port's bit 7 steps the
// address after every data access, wrapping within the 128 bytes; without
// it the address stays. Writes read back at once, before any frame plays.
TEST(Namco163, SoundRamPorts) {
  RunBoardCase({"auto-increment writes, plain and stepping reads, the wrap",
                k256K,
                {Write(0xF800, 0xFE), Write(0x4800, std::vector<u8>{0x11, 0x22, 0x33}),
                 Write(0xF800, 0x7E), Read(0x4800, 0x11), Read(0x4800, 0x11),
                 Write(0xFFFF, 0xFF), Read(0x4800, 0x22), Read(0x4800, 0x33), Read(0x4800, 0x00),
                 Write(0xF800, 0x01), Write(0x4800, 0x44), Write(0x4800, 0x55), Read(0x4800, 0x55)},
                {}});
}
