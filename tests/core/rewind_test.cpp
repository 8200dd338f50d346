// Rewind: stepping back restores the captured states newest first, exactly,
// and the ring stays within its frame count and byte budget.
#include "core/rewind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/frame.h"
#include "core/host.h"
#include "core/state.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"
#include "tests/support/board_images.h"
#include "tests/support/cart.h"

namespace {

// The decoded patterns after a step back are what decoding all eight pages
// afresh gives (a step back decodes only the pages that changed).
void ExpectPatternCacheCurrent() {
  std::vector<u8> kept(PatternCache, PatternCache + sizeof PatternCache);
  PatternCacheDirty = 0xFF;
  RefreshPatternCache();
  ASSERT_TRUE(std::equal(kept.begin(), kept.end(), PatternCache)) << "a stale decoded pattern page";
}

// The buffer starts at the largest possible size and is cut to the length SaveMachineState
// returns, so a save that returns 0 gives an empty vector. The board test checks for that, since
// two empty snapshots would compare equal.
std::vector<u8> Snapshot() {
  std::vector<u8> state(MachineStateCapacity());
  state.resize(SaveMachineState(state));
  return state;
}

class Rewind : public ::testing::Test {
 protected:
  void SetUp() override {
    SetHost(nullptr);
    ASSERT_EQ(LoadCartridge((std::string(CORVANE_BINARY_DIR) + "/nes/demo.nes").c_str()), 0);
    BeginEmulation();
  }
  void TearDown() override {
    RewindRelease();
    ReleaseImage();
  }
};

TEST_F(Rewind, StepsBackThroughEveryCapturedStateNewestFirst) {
  // Both limits lie well above 120 captures, so nothing is dropped and the depth can be checked
  // exactly.
  ASSERT_EQ(RewindReset(1800, 8 << 20), 0);
  std::vector<std::vector<u8>> captured;
  for (int frame = 0; frame < 120; frame++) {
    RunFrame();
    RewindCapture();
    captured.push_back(Snapshot());
  }
  EXPECT_EQ(RewindDepth(), 120u);
  // The first step restores the newest capture, which is the state the machine is already in, so
  // 120 captures allow 120 steps.
  for (int k = 119; k >= 0; k--) {
    ASSERT_EQ(RewindStepBack(), 0) << "step to frame " << k;
    ASSERT_EQ(Snapshot(), captured[size_t(k)]) << "frame " << k;
  }
  EXPECT_EQ(RewindDepth(), 0u);
  EXPECT_EQ(RewindStepBack(), -1) << "nothing older than the first capture";

  // Playing on after a rewind captures from the restored state.
  ASSERT_EQ(RestoreMachineState(captured[40]), 0);
  RunFrame();
  RewindCapture();
  RunFrame();
  RewindCapture();
  ASSERT_EQ(RewindStepBack(), 0);
  ASSERT_EQ(RewindStepBack(), 0);
  // Frames 41 and 42 were run again and captured, so the first step gives 42 and the second 41.
  // Equality with the first pass also needs the emulation to be deterministic.
  EXPECT_EQ(Snapshot(), captured[41]);
}

TEST_F(Rewind, StepsBackAcrossTheResetButton) {
  // The demo started again by the console's reset button between two
  // frames: its RAM stays, and the ring steps back over the press exactly.
  ASSERT_EQ(RewindReset(1800, 8 << 20), 0);
  std::vector<std::vector<u8>> captured;
  for (int frame = 0; frame < 90; frame++) {
    RunFrame();
    if (frame == 45) SoftReset();
    RewindCapture();
    captured.push_back(Snapshot());
  }
  for (int k = 89; k >= 0; k--) {
    ASSERT_EQ(RewindStepBack(), 0) << "step to frame " << k;
    ASSERT_EQ(Snapshot(), captured[size_t(k)]) << "frame " << k;
  }
  // The state taken between the press and the next frame holds the press:
  // played on, it makes the frame after the reset again, which differs from
  // the frame without it.
  ASSERT_EQ(RestoreMachineState(captured[45]), 0);
  RunFrame();
  EXPECT_EQ(Snapshot(), captured[46]);
  ASSERT_EQ(RestoreMachineState(captured[44]), 0);
  RunFrame();
  EXPECT_NE(Snapshot(), captured[45]);
}

TEST_F(Rewind, KeepsTheNewestStatesWithinItsLimits) {
  struct Limit {
    size_t frames, budget;
  };
  // The first limit is reached by frame count, 50 out of 200. In the second, 200 captures never
  // come near 1800, so only the 4096 bytes can force states out.
  for (Limit limit : {Limit{50, 8 << 20}, Limit{1800, 4096}}) {
    SCOPED_TRACE(limit.frames);
    ASSERT_EQ(RewindReset(limit.frames, limit.budget), 0);
    std::vector<std::vector<u8>> captured;
    for (int frame = 0; frame < 200; frame++) {
      RunFrame();
      RewindCapture();
      captured.push_back(Snapshot());
      ASSERT_LE(RewindBytes(), limit.budget);
      // The depth may be one above the frame limit, so 51 passes for a limit of 50.
      ASSERT_LE(RewindDepth(), limit.frames + 1);
    }
    size_t depth = RewindDepth();
    ASSERT_GT(depth, 1u);
    for (size_t k = 0; k < depth; k++) {
      ASSERT_EQ(RewindStepBack(), 0);
      // Step 0 must give captured[199], step 1 captured[198] and so on, which proves that the
      // states dropped were the oldest.
      ASSERT_EQ(Snapshot(), captured[captured.size() - 1 - k]);
    }
    EXPECT_EQ(RewindStepBack(), -1);
  }
}

// A step back over a change of pattern RAM decodes the changed page again,
// and only a page whose bytes or window changed.
TEST(RewindPatterns, AStepBackOverAPatternRamWriteDecodesThatPageAgain) {
  SetHost(nullptr);
  ASSERT_EQ(LoadCart(BoardExerciser(0, ExerciserShape::kPatternRam)), 0);
  BeginEmulation();
  ASSERT_EQ(RewindReset(10, 1 << 20), 0);
  RunFrame();
  RewindCapture();
  std::vector<u8> before = Snapshot();
  // Tile 0x41 of page 1 drawn solid, as a program writing $2007 leaves it.
  for (int row = 0; row < 16; row++) PpuBank[1][0x10 * 0x41 % 0x400 + row] = 0xFF;
  PatternCacheDirty |= 2;
  RefreshPatternCache();
  RunFrame();
  RewindCapture();
  ASSERT_EQ(RewindStepBack(), 0);
  ASSERT_EQ(RewindStepBack(), 0);
  EXPECT_EQ(Snapshot(), before);
  ExpectPatternCacheCurrent();
  RewindRelease();
  ReleaseImage();
}

// Every board, in one shape of its exerciser image: a second of captures,
// then every step back gives exactly the state captured at that frame.
void ExpectEveryBoardStepsBack(ExerciserShape shape) {
  SetHost(nullptr);
  constexpr int kFrames = 60;
  for (const MapperEntry* e = MapperTable; e->number != -1; e++) {
    SCOPED_TRACE("board " + std::to_string(e->number) + ", " + ExerciserShapeName(shape) + " shape");
    ASSERT_EQ(LoadCart(BoardExerciser(e->number, shape)), 0);
    BeginEmulation();
    ASSERT_EQ(RewindReset(kFrames, 16 << 20), 0);
    std::vector<std::vector<u8>> captured;
    for (int frame = 0; frame < kFrames; frame++) {
      RunFrame();
      RewindCapture();
      captured.push_back(Snapshot());
      ASSERT_FALSE(captured.back().empty()) << "the state of frame " << frame << " cannot be saved";
    }
    ASSERT_EQ(RewindDepth(), size_t(kFrames));
    for (int k = kFrames - 1; k >= 0; k--) {
      ASSERT_EQ(RewindStepBack(), 0) << "step to frame " << k;
      ASSERT_TRUE(Snapshot() == captured[size_t(k)]) << "frame " << k;
      ExpectPatternCacheCurrent();
    }
    EXPECT_EQ(RewindStepBack(), -1);
    RewindRelease();
    ReleaseImage();
  }
}

TEST(RewindBoards, EveryBoardWithPatternRomStepsBackThroughASecond) {
  ExpectEveryBoardStepsBack(ExerciserShape::kPatternRom);
}

TEST(RewindBoards, EveryBoardWithPatternRamStepsBackThroughASecond) {
  ExpectEveryBoardStepsBack(ExerciserShape::kPatternRam);
}

}  // namespace
