// The register side: placement of queued writes in the frame, the queue
// bound, $4015 enabling and status, and the reset.
#include <algorithm>

#include "apu/frame_irq.h"
#include "tests/apu/apu_fixture.h"

namespace {

class ApuQueue : public ApuTest {
 protected:
  // Pulse 1 at duty 3 (high on its first step), constant volume 15, held
  // on, period 200; its length is loaded by the $4003 write the test places.
  // Its first sounding sample is 15.
  void SetUpPulse1() {
    Write(0x4000, 0xFF);
    Write(0x4001, 0x08);
    Write(0x4002, 200);
  }
};

TEST_F(ApuQueue, NothingWrittenIsSilenceAtTheCentre) {
  Render(2);
  for (int ch : {kPulse1, kPulse2, kNoise, kDmc}) {
    EXPECT_TRUE(std::all_of(Buffer(ch), Buffer(ch) + kSamplesPerFrame, [](u8 s) { return s == 0; }))
        << "channel " << ch;
  }
  // The triangle rests on its first step's level, which the filters take out.
  EXPECT_TRUE(std::all_of(Buffer(kTriangle), Buffer(kTriangle) + kSamplesPerFrame, [](u8 s) { return s == 15; }));
  EXPECT_EQ(Sound.writes, 2);
  EXPECT_EQ(Sound.lastCount, kSamplesPerFrame);
  EXPECT_EQ(Sound.lastSamples, SoundOutput);
  EXPECT_EQ(Sound.mixed, std::vector<u8>(2 * kSamplesPerFrame, 128));
}

TEST_F(ApuQueue, WriteAffectsSamplesFromItsOwnCycleOn) {
  // Writes keep the console's clock: a write c cycles in first changes
  // sample c x 44100 / 1789773.
  const i32 cycles[] = {0, 40, 41, 12320, 29718};
  for (i32 c : cycles) {
    Load(MakeCart({}));
    Write(0x4015, 0x01);
    SetUpPulse1();
    WriteAt(c, 0x4003, 0x00);
    Render();
    u32 first = u32(u64(c) * 44100 / 1789773);
    if (first > 0) {
      EXPECT_EQ(Buffer(kPulse1)[first - 1], 0) << "cycle " << c;
    }
    EXPECT_EQ(Buffer(kPulse1)[first], 15) << "cycle " << c;
  }
}

TEST_F(ApuQueue, FramesCountFromTheEndOfThePreviousRender) {
  Write(0x4015, 0x01);
  SetUpPulse1();
  Write(0x4003, 0x00);
  Render();
  WriteAt(SamplePosition(499), 0x4015, 0x00);  // the first cycle of sample 500
  Render();
  const u8* b = Buffer(kPulse1);
  EXPECT_EQ(*std::max_element(b + 420, b + 500), 15);  // a whole waveform cycle before
  EXPECT_EQ(*std::max_element(b + 500, b + kSamplesPerFrame), 0);
}

TEST_F(ApuQueue, FirstFrameAfterReloadCountsFromTheProcessorRestart) {
  // The previous run's cycle count, long or short, does not shift the
  // first frame of the next one.
  for (u64 previous : {u64(50'000'000), u64(1000)}) {
    CpuCycles = previous;
    Clock = 77;
    Load(MakeCart({}));
    const i32 at = SamplePosition(299);
    WriteAt(at, 0x4015, 0x01);
    WriteAt(at, 0x4000, 0xFF);
    WriteAt(at, 0x4001, 0x08);
    WriteAt(at, 0x4002, 200);
    WriteAt(at, 0x4003, 0x00);
    Render();
    EXPECT_EQ(Buffer(kPulse1)[299], 0) << previous;
    EXPECT_EQ(Buffer(kPulse1)[300], 15) << previous;
  }
}

TEST_F(ApuQueue, WriteStampedBeyondTheLastSampleStillTakesEffect) {
  Write(0x4015, 0x01);
  Write(0x4000, 0xDF);  // duty 3, volume 15, not held: needs the length counter
  Write(0x4002, 200);
  WriteAt(31000, 0x4003, 0x08);  // length 254, after the frame's last sample
  Render();
  EXPECT_EQ(*std::max_element(Buffer(kPulse1), Buffer(kPulse1) + kSamplesPerFrame), 0);
  EXPECT_EQ(PulseState[0].length, 254);  // not counted down by this frame
  EXPECT_EQ(ApuReadStatus() & 0x01, 0x01);
  Render();
  EXPECT_EQ(Buffer(kPulse1)[0], 15);
}

TEST_F(ApuQueue, FullQueueIsAppliedInOrderAndNeverOverrun) {
  Write(0x4015, 0x01);
  SetUpPulse1();
  Write(0x4003, 0x00);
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
  Write(0x4015, 0x01);
  SetUpPulse1();
  Write(0x4003, 0x00);
  // The overflow applies the first records at once, the $4015 write among
  // them; the render must start from that enable value.
  for (u32 i = 0; i < kApuQueueSize; i++) Write(0x4001, 0x08);
  Render();
  EXPECT_EQ(Buffer(kPulse1)[0], 15);  // enabled from sample 0, as queued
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
  Render();
  for (int ch : {kPulse1, kNoise}) {
    EXPECT_EQ(*std::max_element(Buffer(ch), Buffer(ch) + kSamplesPerFrame), 0) << ch;
  }
  // The stopped triangle holds one level.
  EXPECT_EQ(*std::max_element(Buffer(kTriangle), Buffer(kTriangle) + kSamplesPerFrame),
            *std::min_element(Buffer(kTriangle), Buffer(kTriangle) + kSamplesPerFrame));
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
  Write(0x4008, 0x80);  // triangle held with a linear counter of 0: bit 2 follows the length
  Write(0x400B, 0x08);
  Write(0x400F, 0x08);
  Write(0x4013, 0xFF);
  Write(0x4015, 0x1F);  // the sample starts at this cycle: bit 4 shows at once
  EXPECT_EQ(ApuReadStatus(), 0x10);  // the length counters show after the render
  Render();
  EXPECT_EQ(ApuReadStatus(), 0x1F);
}

TEST_F(ApuQueue, ResetSilencesEverythingAndOpensTheOutput) {
  Write(0x4015, 0x1F);
  SetUpPulse1();
  Write(0x4003, 0x00);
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
  Render();
  for (int ch : {kPulse1, kPulse2, kNoise, kDmc}) {
    EXPECT_EQ(*std::max_element(Buffer(ch), Buffer(ch) + kSamplesPerFrame), 0) << ch;
  }
  // Silence from the first sample: no click at the start.
  EXPECT_EQ(Sound.mixed, std::vector<u8>(kSamplesPerFrame, 128));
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
  // One frame is 735 x 1789773 / 44100 = 29830 cycles: 69.7 bits at 428
  // cycles a bit. The first byte is fetched at the start, one more after
  // every eight bits.
  EXPECT_NEAR(double(DmcState.startBytes - DmcState.bytesLeft), 1 + 69.7 / 8, 1.0);
}

}  // namespace
