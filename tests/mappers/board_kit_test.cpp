// The board test kit itself: the window invariant must catch windows that
// leave the memories, and the step runner must report what it promises.
#include "tests/support/board_kit.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "mappers/mapper.h"
#include "ppu/ppu.h"

namespace {

TEST(BoardKit, WindowFaultCatchesWindowsOutsideTheMemories) {
  ASSERT_EQ(LoadCart(MakeCart({.mapper = 0, .prg_count = 1, .chr_count = 1})), 0);
  EXPECT_EQ(WindowFault(), "");

  PrgWindow[3] = PrgRom + 0x2000 + 1;  // last 8 KB window one byte past the end
  EXPECT_NE(WindowFault().find("PrgWindow[3]"), std::string::npos);
  PrgWindow[3] = PrgRom;

  SramWindow = SaveRam + 1;
  EXPECT_NE(WindowFault().find("SramWindow"), std::string::npos);
  SramWindow = SaveRam;

  PpuBank[5] = ChrRom + 0x1C01;  // straddles the end of the 8 KB pattern ROM
  EXPECT_NE(WindowFault().find("PpuBank[5]"), std::string::npos);
  PpuBank[5] = PpuRam + 15 * 0x400 + 1;  // straddles the end of PpuRam
  EXPECT_NE(WindowFault().find("PpuBank[5]"), std::string::npos);
  PpuBank[5] = PpuRam + 15 * 0x400;
  EXPECT_EQ(WindowFault(), "");
}

TEST(BoardKit, PatternCacheFaultCatchesAMissingRefresh) {
  ASSERT_EQ(LoadCart(MakeCart({.mapper = 0, .prg_count = 1, .chr_count = 2})), 0);
  EXPECT_EQ(PatternCacheFault(), "");  // Init refreshed after mapping the pattern ROM
  PpuBank[2] = ChrRom + 9 * 0x400;
  EXPECT_NE(PatternCacheFault().find("PpuBank[2]"), std::string::npos);
  RefreshPatternCache();
  EXPECT_EQ(PatternCacheFault(), "");
}

TEST(BoardKit, BoardMemoryIsAllowedOnlyForItsBoard) {
  static u8 own[0x2000];
  AllowBoardMemory(66, own, sizeof own);
  ASSERT_EQ(LoadCart(MakeCart({.mapper = 0})), 0);
  PrgWindow[0] = own;
  EXPECT_NE(WindowFault(), "");  // mapper 0 carries no memory of its own
  ASSERT_EQ(LoadCart(MakeCart({.mapper = 66})), 0);
  PrgWindow[0] = own;
  EXPECT_EQ(WindowFault(), "");
  EXPECT_EQ(DescribePrgWindow(PrgWindow[0]), kBoardMemoryTag);
}

TEST(BoardKit, DescribesWindows) {
  ASSERT_EQ(LoadCart(MakeCart({.mapper = 0, .prg_count = 2, .chr_count = 2})), 0);
  EXPECT_EQ(DescribePrgWindow(PrgRom + 3 * 0x2000), 3);
  EXPECT_EQ(DescribePrgWindow(SaveRam), kSaveRamTag);
  EXPECT_EQ(DescribePrgWindow(WorkRam), kOutside);
  EXPECT_EQ(DescribePpuWindow(ChrRom + 9 * 0x400), 9);
  EXPECT_EQ(DescribePpuWindow(PpuRam + 10 * 0x400), Page(10));
  EXPECT_EQ(WindowName(Page(10)), "page 10");
}

TEST(BoardKit, CaseReportsWrongWindowsAndIrqLines) {
  // Mapper 0 ignores writes and never requests an IRQ.
  BoardCase wrongBank{
      "wrong bank", {.mapper = 0, .prg_count = 2}, {Write(0x8000, 1)}, {.prg = {1}}};
  EXPECT_NONFATAL_FAILURE(RunBoardCase(wrongBank), "PrgWindow[0] shows bank 0, expected bank 1");
  BoardCase wrongIrq{"wrong irq", {.mapper = 0}, {Lines(0, 5)}, {.irq_lines = IrqLines({3})}};
  EXPECT_NONFATAL_FAILURE(RunBoardCase(wrongIrq), "IRQ requested on lines {}");
  BoardCase right{
      "right",
      {.mapper = 0, .prg_count = 1},
      {Frames(1)},
      {.prg = {0, 1, 0, 1}, .ppu = {0, 1, 2, 3, 4, 5, 6, 7}, .irq_lines = IrqLines({})}};
  RunBoardCase(right);
}

}  // namespace
