// Single-latch boards (180, 185, 188, 194, 240): the upper-16 KB latch, the
// disconnectable pattern ROM, the status page and large-ROM paging of 188,
// the program bank shown at $6000, and the expansion-area latch.
#include <gtest/gtest.h>

#include <algorithm>

#include "cpu/bus.h"
#include "mappers/board_ram.h"
#include "ppu/ppu.h"
#include "tests/support/board_kit.h"

namespace {

// Mappers 185 and 188 can point windows at memory of their own instead of the cartridge or console
// RAM. Registering it during static initialization has it in place before a test starts; the
// expectations with kBoardMemoryTag refer to it. The variable exists only to run these calls.
[[maybe_unused]] const bool kBoardMemoryRegistered =
    AllowBoardMemory(185, Mapper185BlankPattern().data(), Mapper185BlankPattern().size()) &&
    AllowBoardMemory(188, Mapper188StatusPage().data(), Mapper188StatusPage().size());

// One entry for each of the eight 1 KB pattern windows, all on board memory: the disconnected
// state of mapper 185.
const std::vector<int> kBlank(8, kBoardMemoryTag);


// Only the upper half moves: 5 x 2 = 10. With a single unit there are two banks, so 14 and 15 wrap
// to 0 and 1.
TEST(SingleLatch, Mapper180) {
  const BoardCase cases[] = {
      {"a write of 5 maps banks 10 and 11 at $C000, $8000 stays",
       {.mapper = 180, .prg_count = 8, .chr_count = 1},
       {Write(0x8000, 5)},
       {.prg = {0, 1, 10, 11}, .ppu = kRomChr0}},
      {"one 16 KB unit", {.mapper = 180, .prg_count = 1, .chr_count = 1},
       {Write(0xFFFF, 7)},
       {.prg = {0, 1, 0, 1}}},
  };
  RunBoardCases(cases);
}

// Power-on and disconnected are different states: the windows start on PpuRam and reach the blank
// pattern only through a write with both low bits clear. $FC is such a value despite its six set
// bits, so the $02 after it has to reconnect the ROM.
TEST(SingleLatch, Mapper185) {
  constexpr CartSpec k = {.mapper = 185, .prg_count = 2, .chr_count = 1};
  const BoardCase cases[] = {
      {"power-on leaves the pattern windows on PpuRam", k, {}, {.prg = {0, 1, 2, 3}, .ppu = kRamPages}},
      {"$00 disconnects the ROM; $01 restores the first 8 KB",
       k,
       {Write(0x8000, 0x00), Check({.ppu = kBlank}), Write(0x8000, 0x01)},
       {.ppu = kRomChr0}},
      {"any of the low two bits connects", k, {Write(0x8000, 0xFC), Write(0x8000, 0x02)},
       {.ppu = kRomChr0}},
      {"no pattern ROM: the latch leaves the pattern RAM in place",
       {.mapper = 185, .prg_count = 2, .chr_count = 0},
       {Write(0x8000, 0x00), Check({.ppu = kRamPages}), Write(0x8000, 0x01)},
       {.ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

// Checks the decoded pixels and not just the window pointers: a latch write has to refresh
// PatternCache as well.
TEST(SingleLatch, Mapper185DisconnectedPatternReadsValue3) {
  ASSERT_EQ(LoadCart(MakeCart({.mapper = 185, .prg_count = 2, .chr_count = 1})), 0);
  BusWrite(0x8000, 0x00);
  // Pixel value 3 means both bit planes read as 1, so every pixel of the cache must come from the
  // blank pattern.
  EXPECT_TRUE(std::all_of(std::begin(PatternCache), std::end(PatternCache),
                          [](u8 pixel) { return pixel == 3; }));
  // Reconnecting must decode the ROM again; with a stale cache the first pixel would still be 3.
  BusWrite(0x8000, 0x01);
  // Pattern bank 0 of the image holds 0 in every byte.
  EXPECT_EQ(PatternCache[0], 0);
}

// Bit 4 clear adds 8 units: $11 is unit 1 (banks 2, 3), $03 is unit 8 + 3 = 11 (22, 23) and 0 is
// unit 8. The 128 KB image differs, as 0 maps unit 7 there. With 64 KB, units wrap modulo 4, so 8
// becomes 0 and 11 becomes 3. The $55 written to $6000 does not change what is read back, because
// reads come from the status page.
TEST(SingleLatch, Mapper188) {
  constexpr CartSpec k = {.mapper = 188, .prg_count = 16, .chr_count = 0};
  const BoardCase cases[] = {
      {"power-on: $6000 reads 3, the rest of the page 0; writes go to SaveRam",
       k,
       {Read(0x6000, 3), Read(0x6001, 0), Write(0x6000, 0x55), Read(0x6000, 3),
        Read(0x7FFF, 0)},
       {.prg = {0, 1, 14, 15}, .sram = kBoardMemoryTag}},
      {"256 KB: $11 maps banks 2-3, $03 banks 22-23, 0 banks 16-17",
       k,
       {Write(0x8000, 0x11), Check({.prg = {2, 3, 14, 15}}), Write(0x8000, 0x03),
        Check({.prg = {22, 23, 14, 15}}), Write(0x8000, 0x00)},
       {.prg = {16, 17, 14, 15}}},
      {"128 KB: standard layout, a write of 0 maps banks 14-15",
       {.mapper = 188, .prg_count = 8, .chr_count = 0},
       {Check({.prg = {0, 1, 14, 15}}), Write(0x8000, 0x01), Write(0x8000, 0x00)},
       {.prg = {14, 15, 14, 15}}},
      {"64 KB: the fixed banks past the end wrap",
       {.mapper = 188, .prg_count = 4, .chr_count = 0},
       {Write(0x8000, 0x11), Write(0x8000, 0x00), Check({.prg = {0, 1, 6, 7}}),
        Write(0x8000, 0x03)},
       {.prg = {6, 7, 6, 7}}},
  };
  RunBoardCases(cases);
}

// The latch moves only the $6000 window, in 8 KB banks; with two banks in the image, 5 wraps to 1.
// With a battery the window still records bank 2, but reads return the $77 stored in SaveRam.
TEST(SingleLatch, Mapper194) {
  const BoardCase cases[] = {
      {"power-on: the last 32 KB; a write of 2 shows bank 2 at $6000",
       {.mapper = 194, .prg_count = 8, .chr_count = 1},
       {Check({.prg = {12, 13, 14, 15}, .sram = kSaveRamTag}), Write(0x8000, 2), Read(0x6000, 2)},
       {.prg = {12, 13, 14, 15}, .ppu = kRamPages, .sram = 2}},
      {"one 16 KB unit: the last 32 KB wraps onto the unit twice",
       {.mapper = 194, .prg_count = 1, .chr_count = 0},
       {Check({.prg = {0, 1, 0, 1}}), Write(0x8000, 5)},
       {.sram = 1}},
      {"battery cartridge: $6000 reads come from SaveRam",
       {.mapper = 194, .prg_count = 8, .chr_count = 1, .battery = true},
       {Write(0x6000, 0x77), Write(0x8000, 2), Read(0x6000, 0x77)},
       {.sram = 2}},
  };
  RunBoardCases(cases);
}

// The high nibble is the 32 KB page and the low nibble the 8 KB pattern page: $21 gives program
// banks from 2 x 4 = 8 and pattern banks from 1 x 8 = 8. The Check after the ignored writes comes
// before $4020, so a change made by one of them cannot be hidden by the later valid write.
TEST(SingleLatch, Mapper240) {
  constexpr CartSpec k = {.mapper = 240, .prg_count = 8, .chr_count = 2};
  const BoardCase cases[] = {
      {"power-on", k, {}, {.prg = {0, 1, 14, 15}, .ppu = kRomChr0}},
      {"$4100 = $21: 32 KB page 2, pattern page 1", k, {Write(0x4100, 0x21)},
       {.prg = {8, 9, 10, 11}, .ppu = ChrRun(8)}},
      {"$4016, $4018-$401F and $8000 do nothing; $4020 and $5FFF answer",
       k,
       {Write(0x4016, 0x21), Write(0x401F, 0x21), Write(0x8000, 0x21),
        Check({.prg = {0, 1, 14, 15}, .ppu = kRomChr0}), Write(0x4020, 0x10),
        Check({.prg = {4, 5, 6, 7}}), Write(0x5FFF, 0x31)},
       {.prg = {12, 13, 14, 15}, .ppu = ChrRun(8)}},
      {"no pattern ROM", {.mapper = 240, .prg_count = 8, .chr_count = 0},
       {Write(0x4100, 0x21)},
       {.prg = {8, 9, 10, 11}, .ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

}  // namespace
