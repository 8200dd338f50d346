// The frame render works in runs of samples between the points where queued
// writes fall due. A write that changes nothing may split a run anywhere:
// the samples must be those of the frame without it, for every channel, so
// no generator loses or repeats a step at a run boundary.
#include <algorithm>
#include <vector>

#include "tests/apu/apu_fixture.h"

namespace {

class ApuRuns : public ApuTest {
 protected:
  static void ExpectSameSamples(const std::vector<u8>& got, const std::vector<u8>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
      ASSERT_EQ(got[i], want[i]) << "channel " << (i / kSamplesPerFrame) % kChannelCount << " sample "
                                 << i % kSamplesPerFrame << " of frame " << i / (kChannelCount * kSamplesPerFrame);
    }
  }
  // All five channels sounding: pulses at two duties, the triangle with its
  // counters running, long-mode noise and a looping DMC sample of mixed
  // bytes at $C000.
  void StartEverything() {
    CartImage image = MakeCart({});
    std::vector<u8> sample(64 * 17 + 1);
    for (size_t i = 0; i < sample.size(); i++) sample[i] = u8(i * 37 + 11);
    image.PutAtCpu(0xC000, sample);
    Load(image);
    Write(0x4015, 0x0F);  // length loads need the channel enabled
    Write(0x4000, 0xBF);
    Write(0x4001, 0x08);
    Write(0x4002, 181);
    Write(0x4003, 0x00);
    Write(0x4004, 0x5A);
    Write(0x4005, 0x08);
    Write(0x4006, 97);
    Write(0x4007, 0x01);
    Write(0x4008, 0x7F);
    Write(0x400A, 60);
    Write(0x400B, 0xF8);
    Write(0x400C, 0x04);  // the noise's envelope decays over the two frames
    Write(0x400E, 0x04);
    Write(0x400F, 0x08);
    Write(0x4010, 0x4E);
    Write(0x4011, 0x20);
    Write(0x4012, 0x00);
    Write(0x4013, 0x10);
    Write(0x4015, 0x1F);
  }
  std::vector<u8> TwoFrames(const std::vector<std::pair<i32, std::pair<u16, u8>>>& neutral) {
    StartEverything();
    Render();
    for (const auto& [cycle, write] : neutral) WriteAt(cycle, write.first, write.second);
    std::vector<u8> all;
    for (int frame = 0; frame < 2; frame++) {
      Render();
      for (int ch = 0; ch < kChannelCount; ch++) all.insert(all.end(), Buffer(ch), Buffer(ch) + kSamplesPerFrame);
    }
    return all;
  }
};

TEST_F(ApuRuns, WritesThatChangeNothingLeaveEverySampleAsItWas) {
  const std::vector<u8> plain = TwoFrames({});
  ASSERT_TRUE(std::any_of(plain.begin(), plain.end(), [](u8 s) { return s != 0; }));
  // Rewrites of values already held, and of registers no generator reads,
  // spread over the frame and on neighbouring samples.
  const std::vector<u8> split = TwoFrames({{0, {0x4001, 0x08}},
                                           {41, {0x4009, 0x00}},
                                           {42, {0x400D, 0x00}},
                                           {5000, {0x4000, 0xBF}},
                                           {5040, {0x4004, 0x5A}},
                                           {12345, {0x4012, 0x00}},
                                           {12346, {0x400D, 0x00}},
                                           {29000, {0x4005, 0x08}}});
  ExpectSameSamples(split, plain);
  EXPECT_GT(DmcState.bytesLeft, 0u);  // the sample was still playing
}

// The frame counter's clocks split runs too: a $4017 write in five-step
// mode clocks every counter at once, and the render must give the same
// samples whether or not an unrelated write falls on that sample.
TEST_F(ApuRuns, FrameCounterClocksGiveTheSameSamplesAcrossASplit) {
  const std::vector<u8> plain = TwoFrames({{7000, {0x4017, 0x80}}});
  const std::vector<u8> split = TwoFrames({{7000, {0x4017, 0x80}}, {7001, {0x4009, 0x00}}, {7041, {0x400D, 0x00}}});
  ExpectSameSamples(split, plain);
  // And the write did change the sound: the sequence restarted.
  EXPECT_NE(TwoFrames({}), plain);
}

}  // namespace
