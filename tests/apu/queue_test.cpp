// The register side: placement of queued writes in the frame, the queue
// bound, $4015 enabling and status, and the reset.
#include <algorithm>

#include "apu/frame_irq.h"
#include "tests/apu/apu_fixture.h"

namespace {

class ApuQueue : public ApuTest {
 protected:
  // Pulse 1 at duty 2, volume 15, held on, period 200, not yet enabled: its
  // first sounding sample is 255.
  void SetUpPulse1() {
    Write(0x4000, 0xBF);
    Write(0x4001, 0x08);
    Write(0x4002, 200);
    Write(0x4003, 0x00);
  }
};

TEST_F(ApuQueue, NothingWrittenIsSilenceAndTheHostGetsFiveBuffers) {
  Render(2);
  for (int ch = 0; ch < kChannelCount; ch++) {
    EXPECT_TRUE(std::all_of(Buffer(ch), Buffer(ch) + kSamplesPerFrame, [](u8 s) { return s == 0; }))
        << "channel " << ch;
  }
  EXPECT_EQ(Sound.writes, 2);
  EXPECT_EQ(Sound.lastCount, kSamplesPerFrame);
  for (int ch = 0; ch < kChannelCount; ch++) EXPECT_EQ(Sound.lastBuffers[ch], Buffer(ch));
  EXPECT_EQ(Sound.mixed, std::vector<u8>(2 * kSamplesPerFrame, 0));
}

TEST_F(ApuQueue, WriteAffectsSamplesFromItsOwnCycleOn) {
  // A write c cycles into the frame comes before sample i when
  // (i + 1) x 41 > c, so sample c / 41 is the first it changes.
  const i32 cycles[] = {0, 40, 41, 12320, 29718};
  for (i32 c : cycles) {
    Load(MakeCart({}));
    SetUpPulse1();
    WriteAt(c, 0x4015, 0x01);
    Render();
    u32 first = u32(c / kCyclesPerSample);
    if (first > 0) {
      EXPECT_EQ(Buffer(kPulse1)[first - 1], 0) << "cycle " << c;
    }
    EXPECT_EQ(Buffer(kPulse1)[first], 255) << "cycle " << c;
  }
}

TEST_F(ApuQueue, FramesCountFromTheEndOfThePreviousRender) {
  SetUpPulse1();
  WriteAt(0, 0x4015, 0x01);
  Render();
  WriteAt(500 * kCyclesPerSample, 0x4015, 0x00);
  Render();
  const u8* b = Buffer(kPulse1);
  EXPECT_EQ(*std::max_element(b + 420, b + 500), 255);  // a whole waveform cycle before
  EXPECT_EQ(*std::max_element(b + 500, b + kSamplesPerFrame), 0);
}

TEST_F(ApuQueue, FirstFrameAfterReloadCountsFromTheProcessorRestart) {
  // The previous run's cycle count, long or short, does not shift the
  // first frame of the next one.
  for (u64 previous : {u64(50'000'000), u64(1000)}) {
    CpuCycles = previous;
    Clock = 77;
    Load(MakeCart({}));
    const i32 at = 300 * kCyclesPerSample;
    WriteAt(at, 0x4000, 0xBF);
    WriteAt(at, 0x4001, 0x08);
    WriteAt(at, 0x4002, 200);
    WriteAt(at, 0x4015, 0x01);
    Render();
    EXPECT_EQ(Buffer(kPulse1)[299], 0) << previous;
    EXPECT_EQ(Buffer(kPulse1)[300], 255) << previous;
  }
}

TEST_F(ApuQueue, WriteStampedBeyondTheLastSampleStillTakesEffect) {
  Write(0x4015, 0x01);
  Write(0x4000, 0x9F);  // duty 2, volume 15, not held: needs the length counter
  Write(0x4002, 200);
  Write(0x4015, 0x00);  // clears the length the period write loaded
  Write(0x4015, 0x01);
  WriteAt(31000, 0x4003, 0x08);  // length 127, after the frame's last sample
  Render();
  EXPECT_EQ(*std::max_element(Buffer(kPulse1), Buffer(kPulse1) + kSamplesPerFrame), 0);
  EXPECT_EQ(PulseState[0].length, 127);  // not counted down by this frame
  EXPECT_EQ(ApuReadStatus() & 0x01, 0x01);
  Render();
  EXPECT_EQ(Buffer(kPulse1)[0], 255);
}

TEST_F(ApuQueue, FullQueueIsAppliedInOrderAndNeverOverrun) {
  SetUpPulse1();
  Write(0x4015, 0x01);
  // Far more writes than the queue holds, all within one frame; the very
  // last one turns the volume to 0.
  for (u32 i = 0; i < kApuQueueSize + 5000; i++) Write(0x4000, u8(0xB0 | (i % 15 + 1)));
  Write(0x4000, 0xB0);
  EXPECT_LE(ApuWriteQueue.count, kApuQueueSize);
  Render();
  EXPECT_EQ(PulseState[0].reg0, 0xB0);
  EXPECT_EQ(*std::max_element(Buffer(kPulse1), Buffer(kPulse1) + kSamplesPerFrame), 0);
  EXPECT_EQ(ApuWriteQueue.count, 0u);
}

TEST_F(ApuQueue, FullQueueKeepsTheEnableValueOfItsLastWrite) {
  SetUpPulse1();
  Write(0x4015, 0x01);
  // The overflow applies the first records at once, the $4015 write among
  // them; the render must start from that enable value.
  for (u32 i = 0; i < kApuQueueSize; i++) Write(0x4001, 0x08);
  Render();
  EXPECT_EQ(Buffer(kPulse1)[0], 255);  // enabled from sample 0, as queued
}

TEST_F(ApuQueue, DisablingClearsLengthUntilTheLengthRegisterIsWrittenAgain) {
  Write(0x4015, 0x0F);
  Write(0x4000, 0x9F);
  Write(0x4002, 200);
  Write(0x4003, 0x08);
  Write(0x4008, 0xFF);
  Write(0x400A, 100);
  Write(0x400B, 0x08);
  Write(0x400C, 0x1F);
  Write(0x400E, 0x00);
  Write(0x400F, 0x08);
  Render();
  EXPECT_EQ(ApuReadStatus(), 0x0D);
  // Off and on again within one frame: the counters stay at 0.
  WriteAt(100, 0x4015, 0x00);
  WriteAt(200, 0x4015, 0x0F);
  Render();
  EXPECT_EQ(ApuReadStatus(), 0x00);
  EXPECT_EQ(TriangleState.linear, 0u);
  Render();
  for (int ch : {kPulse1, kTriangle, kNoise}) {
    EXPECT_EQ(*std::max_element(Buffer(ch), Buffer(ch) + kSamplesPerFrame), 0) << ch;
  }
  Write(0x4003, 0x08);
  Write(0x400F, 0x08);
  Render();
  EXPECT_EQ(ApuReadStatus(), 0x09);
  EXPECT_NE(*std::max_element(Buffer(kPulse1), Buffer(kPulse1) + kSamplesPerFrame), 0);
  EXPECT_NE(*std::max_element(Buffer(kNoise), Buffer(kNoise) + kSamplesPerFrame), 0);
}

TEST_F(ApuQueue, StatusShowsTheLastRenderAndClearsTheFrameInterruptBit) {
  FrameIrqFlag = 0x40;
  EXPECT_EQ(BusRead(0x4015), 0x40);
  EXPECT_EQ(BusRead(0x4015), 0x00);
  EXPECT_EQ(FrameIrqFlag, 0x00);

  Write(0x4015, 0x1F);
  Write(0x4003, 0x08);
  Write(0x4007, 0x08);
  Write(0x4008, 0xFF);  // triangle held: its bit follows the linear counter
  Write(0x400B, 0x08);
  Write(0x400F, 0x08);
  Write(0x4013, 0xFF);  // a DMC sample plays, but bit 4 is never set
  Write(0x4015, 0x1F);
  EXPECT_EQ(ApuReadStatus(), 0x00);  // nothing of this frame shows yet
  Render();
  EXPECT_NE(DmcState.bitsLeft, 0u);
  EXPECT_EQ(ApuReadStatus(), 0x0F);
  // Held triangle with a linear counter of 0: bit 2 clear although its
  // length counter is not 0.
  Write(0x4008, 0x80);
  Render();
  EXPECT_NE(TriangleState.length, 0);
  EXPECT_EQ(ApuReadStatus(), 0x0B);
}

TEST_F(ApuQueue, ResetSilencesEverythingAndOpensTheOutput) {
  Write(0x4015, 0x1F);
  SetUpPulse1();
  Write(0x4011, 0x7F);
  Write(0x400F, 0x08);
  Render();
  ASSERT_NE(Buffer(kPulse1)[0], 0);
  Write(0x4003, 0x08);  // left in the queue
  Sound = SoundLog{};
  ApuReset();
  EXPECT_EQ(Sound.opens, 1);
  EXPECT_EQ(Sound.openSamples, 735u);
  EXPECT_EQ(Sound.openRate, 44100u);
  EXPECT_EQ(ApuWriteQueue.count, 0u);
  EXPECT_EQ(ApuReadStatus(), 0x00);
  for (int ch = 0; ch < kChannelCount; ch++) {
    EXPECT_EQ(*std::max_element(Buffer(ch), Buffer(ch) + kSamplesPerFrame), 0) << ch;
  }
  Render();
  for (int ch = 0; ch < kChannelCount; ch++) {
    EXPECT_EQ(*std::max_element(Buffer(ch), Buffer(ch) + kSamplesPerFrame), 0) << ch;
  }
  EXPECT_EQ(PulseState[0].wave, 2);
  ApuFinish();
  EXPECT_EQ(Sound.closes, 1);
}

TEST_F(ApuQueue, DmcStartedBeforeAnyRateWriteRunsAtTheSlowestRate) {
  // Leave the bit clock and rate in a state no write gives them.
  DmcState.clock = -123456;
  DmcState.rate = 0;
  Load(MakeCart({}));
  Write(0x4013, 0x10);
  Write(0x4015, 0x10);
  Render();
  // 735 x 265664 time units at 428 x 65536 per bit: 7 bits in the frame.
  EXPECT_EQ(DmcState.startBits - DmcState.bitsLeft, 7u);
}

TEST(ApuMix, SumOfTheFiveSamplesDividedByFive) {
  struct Case {
    u8 p1, p2, tri, noise, dmc, out;
  } cases[] = {
      {255, 255, 255, 15, 127, 181},  // the largest sample
      {4, 0, 0, 0, 0, 0},
      {1, 1, 1, 1, 1, 1},
      {255, 0, 0, 0, 0, 51},
      {0, 0, 0, 15, 0, 3},
  };
  for (const Case& c : cases) {
    u8 out = 0xEE;
    MixSoundFrame(1, &c.p1, &c.p2, &c.tri, &c.noise, &c.dmc, &out);
    EXPECT_EQ(out, c.out);
  }
}

}  // namespace
