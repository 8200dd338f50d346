// Mapper 96: the program/half latch, the page latch taken from name-table
// fetch addresses, and the board's own 32 KB of pattern RAM as the only
// pattern memory.
#include <gtest/gtest.h>

#include <span>

#include "cpu/bus.h"
#include "mappers/board_ram.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"
#include "tests/support/board_kit.h"

namespace {

const std::span<u8> kRam = Mapper96PatternRam();
const bool kRegistered = AllowBoardMemory(96, kRam.data(), kRam.size());

constexpr CartSpec k96 = {.mapper = 96, .prg_count = 8, .chr_count = 0};

// 4 KB page of the board RAM that PpuBank[first..first+3] show, or -1 when
// they are not the four consecutive 1 KB parts of one page.
int PageShown(int first) {
  const u8* base = PpuBank[first];
  if (base < kRam.data() || base >= kRam.data() + kRam.size()) return -1;
  const size_t offset = size_t(base - kRam.data());
  if (offset % 0x1000 != 0) return -1;
  for (int i = 1; i < 4; i++) {
    if (PpuBank[first + i] != base + i * 0x400) return -1;
  }
  return int(offset / 0x1000);
}

struct Pages {
  int low, high;  // pages at $0000-$0FFF and $1000-$1FFF
};
Pages Shown() { return {PageShown(0), PageShown(4)}; }

class Board96 : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kRegistered);
    ASSERT_EQ(LoadCart(MakeCart(k96)), 0);
  }
  static void ExpectPages(int low, int high, const char* where) {
    Pages p = Shown();
    EXPECT_EQ(p.low, low) << where << ": $0000-$0FFF";
    EXPECT_EQ(p.high, high) << where << ": $1000-$1FFF";
  }
};

const std::vector<int> kBoardPatterns(8, kBoardMemoryTag);

TEST(Board96Windows, ProgramLatchAndArrangement) {
  const BoardCase cases[] = {
      {"power-on: first 32 KB, one screen on the first page, patterns from the board",
       k96,
       {},
       {.prg = {0, 1, 2, 3}, .ppu = kBoardPatterns, .sram = kSaveRamTag, .mirror = 3}},
      {"$06: third 32 KB",
       k96,
       {Write(0x8000, 0x06)},
       {.prg = {8, 9, 10, 11}, .ppu = kBoardPatterns}},
      {"$03 at any address: fourth 32 KB",
       k96,
       {Write(0xF123, 0x03)},
       {.prg = {12, 13, 14, 15}}},
      {"each window reduced on its own (odd size)",
       {.mapper = 96, .prg_count = 3, .chr_count = 0},
       {Write(0x8000, 0x01), Check({.prg = {4, 5, 0, 1}}), Write(0x8000, 0x03)},
       {.prg = {0, 1, 2, 3}}},
  };
  RunBoardCases(cases);
}

TEST_F(Board96, PowerOnShowsPagesZeroAndThree) { ExpectPages(0, 3, "power-on"); }

TEST_F(Board96, LatchSelectsHalf) {
  BusWrite(0x8000, 0x06);
  ExpectPages(4, 7, "$06");
  BusWrite(0x8000, 0x03);
  ExpectPages(0, 3, "$03");
}

TEST_F(Board96, NameTableFetchAddressesPickThePage) {
  struct Case {
    u16 address;
    int low;  // page at $0000 afterwards (lower half)
  };
  const Case cases[] = {
      {0x2300, 3}, {0x2C00, 0}, {0x2100, 1}, {0x2AFF, 2},
      // Pattern and other addresses leave the latch.
      {0x1FF0, 2}, {0x0300, 2}, {0x3300, 2},
  };
  for (const Case& c : cases) {
    MapperHooks.OnPatternFetch(c.address);
    EXPECT_EQ(PageShown(0), c.low) << "after $" << std::hex << c.address;
    EXPECT_EQ(PageShown(4), 3);
  }
  // In the upper half, latch 3 shows the same page in both tables.
  BusWrite(0x8000, 0x04);
  MapperHooks.OnPatternFetch(0x2300);
  ExpectPages(7, 7, "upper half, latch 3");
}

TEST_F(Board96, RendererFetchesLeaveTheLatch) {
  // The renderer announces pattern addresses below $2000 only.
  for (u16 a = 0; a < 0x2000; a += 2) MapperHooks.OnPatternFetch(a);
  ExpectPages(0, 3, "after every pattern address");
}

TEST_F(Board96, DataPortWritesLandInTheShownPages) {
  BusWrite(0x8000, 0x04);  // upper half: pages 4 and 7
  BusWrite(0x2006, 0x00);
  BusWrite(0x2006, 0x10);
  BusWrite(0x2007, 0xA5);  // $0010
  BusWrite(0x2006, 0x1F);
  BusWrite(0x2006, 0xFF);
  BusWrite(0x2007, 0x5A);  // $1FFF
  EXPECT_EQ(kRam[4 * 0x1000 + 0x10], 0xA5);
  EXPECT_EQ(kRam[7 * 0x1000 + 0xFFF], 0x5A);
  EXPECT_EQ(PatternCacheDirty & 0x81, 0x81) << "written pages are marked for re-decoding";
  EXPECT_EQ(PpuRam[0x10], 0) << "PpuRam is not the pattern memory";
}

TEST(Board96Image, PatternRomOnTheImageIsNotUsed) {
  ASSERT_EQ(LoadCart(MakeCart({.mapper = 96, .prg_count = 2, .chr_count = 1})), 0);
  EXPECT_EQ(PageShown(0), 0);
  BusWrite(0x2006, 0x00);
  BusWrite(0x2006, 0x00);
  BusWrite(0x2007, 0x77);
  EXPECT_EQ(kRam[0], 0x77);
  EXPECT_EQ(PatternCacheDirty & 1, 1) << "the written page is marked for re-decoding";
}

TEST(Board96Image, InitClearsThePatternRam) {
  ASSERT_EQ(LoadCart(MakeCart(k96)), 0);
  BusWrite(0x2006, 0x00);
  BusWrite(0x2006, 0x00);
  BusWrite(0x2007, 0x77);
  ASSERT_EQ(kRam[0], 0x77);
  ASSERT_EQ(LoadCart(MakeCart(k96)), 0);
  EXPECT_EQ(kRam[0], 0);
}

}  // namespace
