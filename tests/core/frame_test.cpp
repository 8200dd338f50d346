// The frame and scanline loop: the sprite-0 split, interrupts, vertical
// blank, frame skipping and the end of the loop.
//
// Timing is observed through the processor's trace hook, which runs before
// every instruction: CpuCycles there is the start of the current slice (the
// budgets of all finished slices), CpuCycles + Clock the cycle at which the
// instruction starts.
#include <gtest/gtest.h>

#include <cstring>

#include <vector>

#include "apu/frame_irq.h"
#include "core/frame.h"
#include "core/host.h"
#include "core/machine.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "ppu/ppu.h"
#include "tests/support/cart.h"

namespace {

constexpr u16 kNmiHandler = 0x9000;
constexpr u16 kIrqHandler = 0x9100;
constexpr u64 kFrameCycles = u64(kLinesPerFrame) * kCyclesPerLine;

// What the trace hook saw.
struct Observed {
  u64 hitVisible = ~0ull;  // start cycle of the first instruction seeing $2002 bit 6
  std::vector<u64> nmi;    // slice start at each entry of the NMI handler
  std::vector<u64> irq;    // the same for the IRQ handler
};
Observed Seen;

void Watch() {
  if ((PpuStatus & 0x40) && Seen.hitVisible == ~0ull) Seen.hitVisible = CpuCycles + Clock;
  if (PC == kNmiHandler) Seen.nmi.push_back(CpuCycles);
  if (PC == kIrqHandler) Seen.irq.push_back(CpuCycles);
}

// Frame counters kept by the test host.
struct HostLog {
  int samples = 0;                  // SampleButtons calls = frames finished
  std::vector<int> presented;       // frame numbers (from 0) that were presented
  int soundCloses = 0;
  int quitAfterSamples = -1;        // report the quit bit on this sample
  bool setQuitFlagAtPresent = false;
  bool statusAtSample = true;       // PpuStatus was $80 and ScanLine 243 at every sample
};
HostLog Log;

void LogPresent() {
  Log.presented.push_back(Log.samples);
  if (Log.setQuitFlagAtPresent) QuitFlag = 1;
}
void LogSample(u32* pad1, u32* pad2, u32* system) {
  Log.statusAtSample = Log.statusAtSample && PpuStatus == 0x80 && ScanLine == 243;
  Log.samples++;
  *pad1 = *pad2 = 0;
  *system = (QuitFlag.load() || Log.samples == Log.quitAfterSamples) ? 1 : 0;
}
void LogSoundClose() { Log.soundCloses++; }

class FrameLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    Seen = Observed();
    Log = HostLog();
    QuitFlag = 0;
    HostOps ops{};
    ops.PresentFrame = LogPresent;
    ops.SampleButtons = LogSample;
    ops.SoundClose = LogSoundClose;
    SetHost(&ops);
  }
  void TearDown() override {
    CpuTraceHook = nullptr;
    QuitFlag = 0;
    SetHost(nullptr);
    ReleaseImage();
  }

  // Mapper 0: CLI then a jump to itself; both handlers just return.
  void LoadIdleProgram(int chrCount = 1) {
    CartImage image = MakeCart({.prg_count = 2, .chr_count = chrCount});
    image.PutAtCpu(0x8000, {0x58, 0x4C, 0x01, 0x80});  // CLI; JMP $8001
    image.PutAtCpu(kNmiHandler, {0x40});                // RTI
    image.PutAtCpu(kIrqHandler, {0x40});                // RTI
    image.SetVectors(kNmiHandler, 0x8000, kIrqHandler);
    ASSERT_EQ(LoadCart(image), 0);
    Seen = Observed();
    BeginEmulation();
    CpuTraceHook = Watch;
  }

  // Sprite 0 at (x, y); the pattern ROM fills every sprite row, so the hit
  // line is y + 1.
  static void PlaceSprite0(u8 x, u8 y) {
    SpriteRam[0] = y;
    SpriteRam[1] = 0;
    SpriteRam[2] = 0;
    SpriteRam[3] = x;
  }

  // Pattern RAM with every pixel opaque: sprite 0 hits wherever it is shown
  // over the background (for LoadIdleProgram(0)).
  static void OpaquePatterns() {
    std::memset(PpuRam, 0xFF, 0x2000);
    PatternCacheDirty = 0xFF;
    RefreshPatternCache();
  }

  static void RunLines(int n) {
    for (int i = 0; i < n; i++) RunLine();
  }
};

// The idle program's instructions start at cycles 2, 5, 8, ... (CLI, then
// JMPs of 3 cycles) while no interrupt is taken: the first to start at or
// after cycle t.
u64 FirstInstructionFrom(u64 t) { return t <= 2 ? 2 : 2 + (t - 2 + 2) / 3 * 3; }

TEST_F(FrameLoop, SpriteZeroSplitIsTimedBySpriteX) {
  // c = x * 113 / 256 cycles of the hit line run before the hit.
  const struct {
    u8 x;
    u64 before;
  } cases[] = {{0, 0}, {2, 0}, {3, 1}, {128, 56}, {200, 88}, {254, 112}};
  for (const auto& c : cases) {
    LoadIdleProgram(0);
    OpaquePatterns();
    PlaceSprite0(c.x, 100);
    PpuMask = 0x1E;  // the left column shown, so x 0-7 hit too
    RunLines(kLinesPerFrame);  // the line is found at the start of the next frame
    EXPECT_EQ(Sprite0Line, 101);
    RunLines(101);
    EXPECT_EQ(Seen.hitVisible, ~0ull) << "hit before its line, x " << int(c.x);
    RunLines(2);  // the first instruction after a late hit may start on the next line
    u64 hit = kFrameCycles + 101 * kCyclesPerLine + c.before;
    EXPECT_EQ(Seen.hitVisible, FirstInstructionFrom(hit)) << "x " << int(c.x);
    // The flag stays through vertical blank until line 0 (the other 63
    // sprites, all at y 0, overflow lines 1-8: that bit stays too).
    RunLines(243 - 103 - 1);
    EXPECT_EQ(ScanLine, 242);
    EXPECT_EQ(BusRead(0x2002) & 0x40, 0x40);
    RunLine();
    EXPECT_EQ(PpuStatus, 0xE0);
    RunLines(kLinesPerFrame - 243);
    EXPECT_EQ(ScanLine, 0);
    EXPECT_EQ(PpuStatus & 0x60, 0);
    ReleaseImage();
  }
}

TEST_F(FrameLoop, HitNeedsSpritesAndBackgroundAndRaisesNoNmi) {
  // $2000 bit 6 is the master/slave select: it raises no NMI at the hit.
  const struct {
    u8 mask, ctrl, x;
    bool hit;
  } cases[] = {
      {0x18, 0x00, 64, true},   {0x10, 0x00, 64, false}, {0x08, 0x00, 64, false}, {0x00, 0x00, 64, false},
      {0x10, 0x40, 64, false},  {0x18, 0x40, 64, true},  {0x08, 0x40, 64, false},
      // The clipped left column and the last pixel never hit.
      {0x18, 0x00, 0, false},   {0x1A, 0x00, 0, false},  {0x1C, 0x00, 0, false},  {0x1E, 0x00, 0, true},
      {0x1E, 0x00, 255, false},
  };
  for (const auto& c : cases) {
    LoadIdleProgram(0);
    OpaquePatterns();
    PlaceSprite0(c.x, 50);  // hit on line 51
    PpuMask = c.mask;
    PpuCtrl = c.ctrl;
    RunLines(kLinesPerFrame + 52);
    EXPECT_EQ((PpuStatus & 0x40) != 0, c.hit) << "mask " << int(c.mask) << " ctrl " << int(c.ctrl) << " x "
                                               << int(c.x);
    EXPECT_TRUE(Seen.nmi.empty()) << "mask " << int(c.mask) << " ctrl " << int(c.ctrl);
    ReleaseImage();
  }
}

TEST_F(FrameLoop, SpriteZeroOnInvisibleLineIsNoSplit) {
  // A hit line past the visible lines (sprite at y 239 hits on line 240):
  // the line runs whole and no flag is raised.
  LoadIdleProgram();
  PlaceSprite0(0, 239);
  PpuMask = 0x18;
  RunLines(kLinesPerFrame);
  EXPECT_EQ(Sprite0Line, 240);
  RunLines(242);
  EXPECT_EQ(Seen.hitVisible, ~0ull);
}

TEST_F(FrameLoop, SpriteStoresAfterALineShowWhereverTheNextLineIsDrawn) {
  // The frame loop lets a line's drawing reuse the sprite lists its
  // overflow check just made; nothing of that may outlast the line. Sprites
  // alone over the backdrop, in colours of their own.
  LoadIdleProgram(0);
  OpaquePatterns();
  for (int n = 0; n < 64; n++) SpriteRam[n * 4] = 0xFF;  // all below the picture
  PpuMask = kMaskSprites | kMaskSpritesLeft;
  while (ScanLine != 20) RunLine();
  const u16 backdrop = kBackdropMark | 1, sprite = 0x1234;
  PaletteLookup[0] = backdrop;
  PaletteLookup[16 + 3] = sprite;  // value 3 of sprite palette 0
  const u8 sprite1[4] = {19, 0, 0, 100};  // lines 20-27
  std::memcpy(SpriteRam + 4, sprite1, 4);
  // Drawn on its own and through the frame loop.
  RenderLine();
  EXPECT_EQ(FrameBuffer[20 * kFrameWidth + 100], sprite);
  EXPECT_EQ(FrameBuffer[20 * kFrameWidth + 99], backdrop);
  RunLine();
  SpriteRam[7] = 50;
  RenderLine();
  EXPECT_EQ(FrameBuffer[21 * kFrameWidth + 50], sprite);
  EXPECT_EQ(FrameBuffer[21 * kFrameWidth + 100], backdrop);
  // And through the frame loop on the line after.
  SpriteRam[7] = 150;
  RunLine();
  EXPECT_EQ(FrameBuffer[21 * kFrameWidth + 150], sprite);
  EXPECT_EQ(FrameBuffer[21 * kFrameWidth + 50], backdrop);
}

TEST_F(FrameLoop, VerticalBlankNmiAndStatus) {
  LoadIdleProgram();
  PpuCtrl = 0x80;
  for (int line = 0; line < kLinesPerFrame; line++) {
    // $2002 as the program reads it during this line: the first read of
    // vertical blank shows the flag and ends it.
    bool vblank = (BusRead(0x2002) & 0x80) != 0;
    EXPECT_EQ(vblank, line == 243) << "line " << line;
    if (line == 243) {
      EXPECT_EQ(BusRead(0x2002) & 0x80, 0);
    }
    RunLine();
  }
  EXPECT_EQ(ScanLine, 0);
  EXPECT_EQ(PpuStatus, 0);  // cleared as line 0 begins
  // The NMI requested at the start of line 243 is taken at once.
  ASSERT_EQ(Seen.nmi.size(), 1u);
  EXPECT_EQ(Seen.nmi[0], 243u * kCyclesPerLine);
}

// The sprite-0 hit and a sprite overflow of the drawn lines stay up through
// vertical blank until line 0.
TEST_F(FrameLoop, HitAndOverflowStayThroughVerticalBlank) {
  LoadIdleProgram();
  RunLines(242);
  PpuStatus = 0x60;
  RunLine();
  ASSERT_EQ(ScanLine, 243);
  EXPECT_EQ(PpuStatus, 0xE0);
  RunLines(kLinesPerFrame - 243);
  ASSERT_EQ(ScanLine, 0);
  EXPECT_EQ(PpuStatus, 0);
}

TEST_F(FrameLoop, FrameInterruptEvery264Lines) {
  LoadIdleProgram();
  FrameIrqEnabled = 1;  // as a $4017 write of 0 leaves it
  FrameIrqCounter = 0;
  RunLines(263);
  EXPECT_TRUE(Seen.irq.empty());
  EXPECT_EQ(FrameIrqFlag & 0x40, 0);
  RunLine();  // the 264th line passes 29828
  EXPECT_EQ(FrameIrqCounter, 4);
  EXPECT_EQ(FrameIrqFlag & 0x40, 0x40);
  RunLines(264);
  EXPECT_EQ(FrameIrqCounter, 8);
  RunLine();
  ASSERT_EQ(Seen.irq.size(), 2u);
  EXPECT_EQ(Seen.irq[0], 264u * kCyclesPerLine);  // taken at the start of the next line
  EXPECT_EQ(Seen.irq[1], 528u * kCyclesPerLine);  // 264 lines later again
}

TEST_F(FrameLoop, DisabledFrameInterruptCounterWraps) {
  LoadIdleProgram();
  FrameIrqEnabled = 0;
  FrameIrqCounter = 0;
  RunLines(600);
  EXPECT_TRUE(Seen.irq.empty());
  EXPECT_EQ(FrameIrqCounter, (600 * kCyclesPerLine) & 0xFFFF);
}

TEST_F(FrameLoop, FrameSkipDrawsOneFrameInThree) {
  LoadIdleProgram();
  FrameSkip = 2;
  RunFrame();  // frame 0 is drawn and presented
  // Poison the picture: skipped frames must leave it alone.
  for (u16& p : FrameBuffer) p = 0x1234;
  std::vector<int> sprite0Lines;
  for (int frame = 1; frame < 9; frame++) {
    SpriteRam[0] = u8(10 * frame);  // the hit line is found in skipped frames too
    RunFrame();
    sprite0Lines.push_back(Sprite0Line);
    if (frame < 3) {
      EXPECT_EQ(FrameBuffer[0], 0x1234) << "frame " << frame;
      EXPECT_EQ(FrameBuffer[kFrameWidth * kFrameHeight - 1], 0x1234) << "frame " << frame;
    }
  }
  EXPECT_NE(FrameBuffer[0], 0x1234);  // frame 3 was drawn
  // Frames 1, 4, 7 counted from 1.
  EXPECT_EQ(Log.presented, (std::vector<int>{0, 3, 6}));
  EXPECT_EQ(Log.samples, 9);
  for (int i = 0; i < 8; i++) EXPECT_EQ(sprite0Lines[i], 10 * (i + 1) + 1) << "frame " << i + 1;
}

TEST_F(FrameLoop, QuitEndsAtTheNextVerticalBlank) {
  LoadIdleProgram();
  Log.setQuitFlagAtPresent = true;  // QuitFlag rises at line 240 of frame 0
  EmulationMain();
  EXPECT_EQ(Log.samples, 1);
  EXPECT_TRUE(Log.statusAtSample);
  EXPECT_EQ(ScanLine, 243);
  EXPECT_EQ(CpuCycles, 243u * kCyclesPerLine);  // no line after the bookkeeping
  EXPECT_EQ(Log.soundCloses, 1);
  EXPECT_EQ(PrgRom, nullptr);
}

TEST_F(FrameLoop, QuitBitFromTheSamplerAlsoEnds) {
  // A host whose button sample reports the quit bit without QuitFlag.
  LoadIdleProgram();
  Log.quitAfterSamples = 3;
  EmulationMain();
  EXPECT_EQ(Log.samples, 3);
  EXPECT_TRUE(Log.statusAtSample);
  EXPECT_EQ(CpuCycles, 2 * kFrameCycles + 243u * kCyclesPerLine);
  EXPECT_EQ(PrgRom, nullptr);
}

TEST_F(FrameLoop, QuitBeforeTheStartRunsNoLine) {
  LoadIdleProgram();
  QuitFlag = 1;
  EmulationMain();
  EXPECT_EQ(Log.samples, 0);
  EXPECT_EQ(CpuCycles, 0u);
  EXPECT_EQ(Log.soundCloses, 1);
  EXPECT_EQ(PrgRom, nullptr);
}

TEST_F(FrameLoop, PatternRamIsDecodedAtLineZeroOfDrawnFramesOnly) {
  LoadIdleProgram(0);
  RefreshPatternCache();  // the blank pattern RAM, decoded
  FrameSkip = 1;          // frame 0 drawn, 1 skipped, 2 drawn
  RunLine();
  // Pattern RAM written during frame 0 (as a $2007 write marks it): row 0
  // of tile 0 fully opaque.
  PpuRam[0] = 0xFF;
  PatternCacheDirty |= 1;
  RunLines(kLinesPerFrame - 1);  // into line 0 of skipped frame 1
  EXPECT_EQ(PatternCache[0], 0);
  RunLines(kLinesPerFrame);  // into line 0 of drawn frame 2
  EXPECT_EQ(PatternCache[0], 1);
  EXPECT_EQ(PatternCacheDirty, 0);
}

TEST_F(FrameLoop, ScrollReachesTheLinesThroughTheLatch) {
  LoadIdleProgram();
  PpuMask = 0x08;             // background on: the rows step down line by line
  PpuWriteRegister(5, 0x2B);  // x: column 5, pixel 3
  PpuWriteRegister(5, 0x3A);  // y: row 7, pixel row 2
  RunLine();
  // The horizontal scroll from the next line; the vertical waits for the
  // next frame, the lines stepping on from the top meanwhile.
  EXPECT_EQ(LineCoarseX, 5);
  EXPECT_EQ(LineFineX, 3);
  EXPECT_EQ(LineCoarseY, 0);
  EXPECT_EQ(LineFineY, 1);
  RunLines(kLinesPerFrame - 1);
  ASSERT_EQ(ScanLine, 0);
  EXPECT_EQ(LineCoarseY, 7);
  EXPECT_EQ(LineFineY, 2);

  // A $2006 pair during line 100: line 101 starts at the written address
  // (pixel row 1, table $2C00, row 13, column 9).
  RunLines(100);
  PpuWriteRegister(6, 0x1D);
  PpuWriteRegister(6, 0xA9);
  RunLine();
  EXPECT_EQ(LineCoarseX, 9);
  EXPECT_EQ(LineCoarseY, 13);
  EXPECT_EQ(LineFineY, 1);
  EXPECT_EQ(NameTableSel, 11);
  // A vertical $2005 write in mid-frame leaves the lines alone.
  PpuWriteRegister(5, 0x00);
  PpuWriteRegister(5, 0x80);
  RunLine();
  EXPECT_EQ(LineCoarseX, 0);
  EXPECT_EQ(LineCoarseY, 13);
  EXPECT_EQ(LineFineY, 2);
}

}  // namespace
