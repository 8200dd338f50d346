// The layout and install helpers the boards share (mappers/mapper.h), on
// small and odd images and without pattern ROM.
#include <gtest/gtest.h>

#include "mappers/mapper.h"
#include "ppu/ppu.h"
#include "tests/support/cart.h"

namespace {

// Each test loads a mapper 0 cartridge of a chosen size, calls one shared helper directly and
// reads the result back from the global windows, the mirroring mode or the hook table. That state
// outlives a test, so a load comes first each time to give a known start. The last test replaces
// the installed hooks and has to put the defaults back at its end.
void Load(int prgCount, int chrCount) {
  ASSERT_EQ(LoadCart(MakeCart({.mapper = 0, .prg_count = prgCount, .chr_count = chrCount})), 0);
}

void NoScanline() {}
void NoWrite(u16, u8) {}
void NoInit() {}

TEST(BoardHelpers, FirstAndLast16WrapsOnEveryImageSize) {
  struct Case {
    int prg_count;
    int expected[4];
  };
  // Sizes count 16 KB units and the expected values count 8 KB banks: 3 units make banks 0-5, so
  // the last 16 KB is 4 and 5. With 1 unit, first and last are the same pair.
  const Case cases[] = {{1, {0, 1, 0, 1}}, {3, {0, 1, 4, 5}}, {8, {0, 1, 14, 15}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prg_count);
    Load(c.prg_count, 1);
    // This lays out 1, 0, 1, 0, which differs from the expected bank in every window of every
    // case, so a window the helper skipped would show.
    for (int i = 0; i < 4; i++) MapPrg8(i, 1 - (i & 1));  // anything else
    MapPrgFirstAndLast16();
    for (int i = 0; i < 4; i++) EXPECT_EQ(PrgBankOf(PrgWindow[i]), c.expected[i]) << "window " << i;
  }
}

TEST(BoardHelpers, ShowMapsAndRefreshesOnlyWithPatternRom) {
  Load(2, 1);
  MapChr1(2, 6);
  ShowChr1(3, 13);  // 13 mod 8
  EXPECT_EQ(ChrBankOf(PpuBank[3]), 5);
  EXPECT_EQ(PatternCacheSource[3], PpuBank[3]);
  EXPECT_EQ(PatternCacheSource[2], PpuBank[2]);  // the refresh covers every window
  ShowChrRun8(0);
  for (int i = 0; i < 8; i++) EXPECT_EQ(ChrBankOf(PpuBank[i]), i) << "window " << i;

  Load(2, 0);
  ShowChr1(3, 13);
  ShowChrRun8(0);
  for (int i = 0; i < 8; i++) EXPECT_EQ(PpuPageOf(PpuBank[i]), i) << "window " << i;
}

TEST(BoardHelpers, MirroringFieldUsesItsLowTwoBits) {
  Load(2, 1);
  const int expected[8] = {kMirrorVertical,   kMirrorHorizontal, kMirrorSingleLow,
                           kMirrorSingleHigh, kMirrorVertical,   kMirrorHorizontal,
                           kMirrorSingleLow,  kMirrorSingleHigh};
  for (int field = 0; field < 8; field++) {
    SetMirroringField(field == 7 ? 0xFF : field);
    EXPECT_EQ(MirrorMode, expected[field]) << "field " << field;
  }
}

TEST(BoardHelpers, InstallKeepsTheDefaultLineRoutineWhenNoneIsGiven) {
  Load(2, 1);
  // Cleared so that the later comparison with SaveRam proves the preamble itself set the window.
  SramWindow = nullptr;
  BeginBoardInit(NoInit, {.WriteRom = NoWrite});
  EXPECT_EQ(MapperHooks.Init, NoInit);
  EXPECT_EQ(MapperHooks.WriteRom, NoWrite);
  EXPECT_EQ(MapperHooks.OnScanline, DefaultOnScanline);
  EXPECT_EQ(MapperHooks.WriteSram, DefaultWriteSram);
  EXPECT_EQ(SramWindow, SaveRam);

  BeginBoardInit(NoInit, {.WriteRom = NoWrite, .OnScanline = NoScanline});
  EXPECT_EQ(MapperHooks.OnScanline, NoScanline);
  InstallDefaultHooks();
}

}  // namespace
