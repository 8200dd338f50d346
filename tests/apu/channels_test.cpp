// The five generators, judged on the samples they render for small register
// programs.
#include <algorithm>

#include "tests/apu/apu_fixture.h"

namespace {

u8 Max(const u8* b, size_t n) { return *std::max_element(b, b + n); }
u8 MaxOf(const u8* b) { return Max(b, kSamplesPerFrame); }
bool AnySound(const u8* b) { return MaxOf(b) != 0; }

// Lengths of the complete runs of nonzero and of zero samples.
void RunLengths(const std::vector<u8>& s, std::vector<int>& high, std::vector<int>& low) {
  size_t i = 0;
  while (i < s.size() && s[i] != 0) i++;  // the first run may be partial
  while (i < s.size()) {
    size_t j = i;
    while (j < s.size() && (s[j] != 0) == (s[i] != 0)) j++;
    if (j == s.size()) break;  // so may the last
    (s[i] != 0 ? high : low).push_back(int(j - i));
    i = j;
  }
}

class ApuPulse : public ApuTest {
 protected:
  // One pulse, enabled, with the given registers (reg3's length bits from
  // `lengthIndex`).
  void Play(int channel, u8 reg0, u8 reg1, u32 period, u8 lengthIndex = 1) {
    u16 base = u16(0x4000 + 4 * channel);
    Write(0x4015, u8(1 << channel));
    Write(base, reg0);
    Write(u16(base + 1), reg1);
    Write(u16(base + 2), u8(period));
    Write(u16(base + 3), u8((lengthIndex << 3) | (period >> 8)));
  }
};

TEST_F(ApuPulse, DutyTablesAndVolume) {
  struct Case {
    u8 duty, volume;
    int highEntries;  // of the 32-entry waveform
  } cases[] = {{0, 15, 28}, {1, 7, 24}, {2, 15, 16}, {3, 1, 8}, {2, 0, 16}};
  for (int channel : {0, 1}) {
    for (const Case& c : cases) {
      Load(MakeCart({}));
      Play(channel, u8((c.duty << 6) | 0x20 | c.volume), 0x08, 1000);
      std::vector<u8> s = Collect(channel, 4);
      SCOPED_TRACE(testing::Message() << "pulse " << channel + 1 << " duty " << int(c.duty)
                                      << " volume " << int(c.volume));
      u8 level = u8(0x11 * c.volume);
      EXPECT_EQ(s[0], level);  // the waveform starts on its high part
      EXPECT_EQ(Max(s.data(), s.size()), level);
      EXPECT_TRUE(std::all_of(s.begin(), s.end(), [&](u8 v) { return v == 0 || v == level; }));
      if (c.volume == 0) continue;
      std::vector<int> high, low;
      RunLengths(s, high, low);
      ASSERT_GE(high.size(), 5u);
      double cycle = PulseCycleSamples(1000);
      for (int h : high) EXPECT_NEAR(h, cycle * c.highEntries / 32, 1.0);
      for (int l : low) EXPECT_NEAR(l, cycle * (32 - c.highEntries) / 32, 1.0);
    }
  }
}

TEST_F(ApuPulse, ShortPeriodsAndSweepLimitSilence) {
  struct Case {
    u8 reg1;
    u32 period;
    bool sounds;
  } cases[] = {
      {0x08, 7, false},    {0x08, 8, true},     {0x08, 0, false},
      {0x00, 1023, true},  {0x00, 1024, false}, {0x08, 1024, true},  // bit 3 skips the test
      {0x01, 1365, true},  {0x01, 1366, false}, {0x07, 2032, true},
      {0x07, 2033, false}, {0x0F, 2047, true},
  };
  for (const Case& c : cases) {
    Load(MakeCart({}));
    Play(0, 0xBF, c.reg1, c.period);
    Render();
    EXPECT_EQ(AnySound(Buffer(kPulse1)), c.sounds)
        << "reg1 " << int(c.reg1) << " period " << c.period;
  }
}

TEST_F(ApuPulse, LengthCounterFallsPerFrameAndBit5Holds) {
  for (int channel : {0, 1}) {
    for (bool hold : {false, true}) {
      SCOPED_TRACE(testing::Message() << "pulse " << channel + 1 << (hold ? " held" : ""));
      Load(MakeCart({}));
      Play(channel, hold ? 0xBF : 0x9F, 0x08, 300, 4);  // length entry 4: 19 frames
      u8 bit = u8(1 << channel);
      for (int frame = 1; frame <= 19; frame++) {
        Render();
        EXPECT_TRUE(AnySound(Buffer(channel))) << "frame " << frame;
        EXPECT_EQ(ApuReadStatus() & bit, frame < 19 ? bit : 0) << "frame " << frame;
      }
      Render();
      EXPECT_EQ(AnySound(Buffer(channel)), hold);
      EXPECT_EQ(ApuReadStatus() & bit, 0);
      // A period-low write reloads the counter from the last reg3 value.
      Write(u16(0x4002 + 4 * channel), 200);
      Render();
      EXPECT_TRUE(AnySound(Buffer(channel)));
      EXPECT_EQ(PulseState[channel].length, 18);
    }
  }
}

TEST_F(ApuPulse, EachPulseListensToItsOwnRegistersAndEnableBit) {
  Play(0, 0xBF, 0x08, 300);
  Write(0x4004, 0xB8);  // pulse 2 set up but not enabled
  Write(0x4006, 100);
  Write(0x4007, 0x08);
  Render();
  EXPECT_EQ(MaxOf(Buffer(kPulse1)), 255);
  EXPECT_FALSE(AnySound(Buffer(kPulse2)));
  EXPECT_EQ(PulseState[1].period, 100u);
  EXPECT_EQ(PulseState[0].period, 300u);
}

class ApuTriangle : public ApuTest {
 protected:
  // What the triangle renders from phase `phase` when it plays the first
  // `played` samples of the frame.
  std::vector<u8> Expected(u32& phase, u32 step, size_t played) {
    std::vector<u8> out(kSamplesPerFrame, 0);
    for (size_t i = 0; i < played; i++) {
      phase = (phase + step) & kPhaseMask;
      out[i] = TriangleWave[phase >> 24];
    }
    return out;
  }
  std::vector<u8> Rendered() {
    return std::vector<u8>(Buffer(kTriangle), Buffer(kTriangle) + kSamplesPerFrame);
  }
};

TEST_F(ApuTriangle, StartUpGateThenCountersFallPerSample) {
  const u32 step = kGeneratorConstant / 100;
  u32 phase = TriangleState.phase;  // the generator keeps its phase across resets
  Write(0x4015, 0x04);
  Write(0x4008, 0x81);  // held, linear 64 samples
  Write(0x400A, 100);
  Write(0x400B, 0x08);  // length 127 samples
  // Held from the start: the gate stays shut and nothing counts.
  for (int frame = 0; frame < 3; frame++) {
    Render();
    EXPECT_EQ(Rendered(), Expected(phase, step, kSamplesPerFrame)) << "frame " << frame;
  }
  EXPECT_EQ(TriangleState.linear, 64u);
  EXPECT_EQ(TriangleState.counting, 0);

  // Released: three samples open the gate, then the length counter runs
  // out after 127 more.
  Write(0x4008, 0x7F);
  Render();
  EXPECT_EQ(Rendered(), Expected(phase, step, 3 + 126));
  EXPECT_EQ(TriangleState.counting, 1);

  // Once open the gate stays open: held again, the linear counter now falls
  // (64 samples, the first one counted at sample 0); the held length
  // counter does not.
  Write(0x4008, 0x81);
  Write(0x400B, 0x08);
  Render();
  EXPECT_EQ(Rendered(), Expected(phase, step, 63));
  EXPECT_EQ(TriangleState.length, 127);
}

TEST_F(ApuTriangle, ShortPeriodFreezesAndDisableSilences) {
  Write(0x4015, 0x04);
  Write(0x4008, 0x05);
  Write(0x400A, 7);
  Write(0x400B, 0x08);
  Render(2);
  EXPECT_FALSE(AnySound(Buffer(kTriangle)));
  EXPECT_EQ(TriangleState.delay, 3);  // the gate did not move
  EXPECT_EQ(TriangleState.linear, 5u * 64);
  u32 phase = TriangleState.phase;
  Write(0x400A, 0);
  Write(0x400B, 0x09);  // period 256
  Write(0x4008, 0x80 | 0x7F);
  Write(0x4015, 0x00);
  Render();
  EXPECT_FALSE(AnySound(Buffer(kTriangle)));
  EXPECT_EQ(TriangleState.phase, phase);
}

class ApuNoise : public ApuTest {
 protected:
  // Output bit after each clock of the shift register, recovered from the
  // samples: with period entry 0 the register is clocked at most once per
  // sample, when the 29-bit phase overflows.
  std::vector<int> ClockedBits(int frames) {
    std::vector<u8> s = Collect(kNoise, frames);
    u64 step = kGeneratorConstant / NoisePeriods[0];
    std::vector<int> bits;
    for (size_t i = 0; i < s.size(); i++) {
      size_t clocks = size_t((u64(i + 1) * step) >> 29);
      if (clocks >= bits.size()) bits.push_back(s[i] != 0);
    }
    return bits;
  }
};

TEST_F(ApuNoise, ShortAndLongSequencesRepeatAfter31And511Clocks) {
  struct Case {
    u8 reg2;
    size_t period;
    int ones;  // per period
  } cases[] = {{0x80, 31, 16}, {0x00, 511, 256}};
  for (const Case& c : cases) {
    Load(MakeCart({}));
    Write(0x4015, 0x08);
    Write(0x400C, 0x30);  // held, level 15
    Write(0x400F, 0x08);
    Write(0x400E, c.reg2);
    std::vector<int> bits = ClockedBits(8);
    ASSERT_GT(bits.size(), 3 * c.period);
    auto repeatsAfter = [&](size_t p) {
      for (size_t i = 0; i + p < bits.size(); i++) {
        if (bits[i] != bits[i + p]) return false;
      }
      return true;
    };
    size_t smallest = 1;
    while (!repeatsAfter(smallest)) smallest++;
    EXPECT_EQ(smallest, c.period) << "reg2 " << int(c.reg2);
    EXPECT_EQ(std::count(bits.begin(), bits.begin() + long(c.period), 1), c.ones);
  }
}

TEST_F(ApuNoise, LevelFromReg0) {
  struct Case {
    u8 reg0, level;
  } cases[] = {{0x27, 7}, {0x30, 15}, {0x33, 15}, {0x20, 0}};
  for (const Case& c : cases) {
    Load(MakeCart({}));
    Write(0x4015, 0x08);
    Write(0x400C, c.reg0);
    Write(0x400F, 0x08);
    Write(0x400E, 0x03);
    Render();
    EXPECT_EQ(MaxOf(Buffer(kNoise)), c.level) << "reg0 " << int(c.reg0);
  }
}

TEST_F(ApuNoise, LengthCounterFallsPerFrameUnlessHeld) {
  for (bool hold : {false, true}) {
    Load(MakeCart({}));
    Write(0x4015, 0x08);
    Write(0x400C, hold ? 0x3F : 0x1F);
    Write(0x400F, 0x00);  // entry 0 doubled: 10 frames
    Write(0x400E, 0x02);
    for (int frame = 1; frame <= 10; frame++) {
      Render();
      EXPECT_TRUE(AnySound(Buffer(kNoise))) << "frame " << frame;
    }
    EXPECT_EQ(AnySound(Collect(kNoise, 1).data()), hold);
    EXPECT_EQ(NoiseState.length, hold ? 10 : 0);
  }
  // A period write reloads both the register and the length from reg3.
  Write(0x400C, 0x1F);
  Write(0x400F, 0x18);  // entry 3: 1, doubled 2
  Render(3);
  EXPECT_EQ(NoiseState.length, 0);
  Write(0x400E, 0x82);
  Render();
  EXPECT_EQ(NoiseState.length, 1);
  EXPECT_TRUE(AnySound(Buffer(kNoise)));
}

class ApuDmc : public ApuTest {
 protected:
  // A cartridge whose processor view holds `bytes` at `address`.
  void LoadWith(u16 address, const std::vector<u8>& bytes) {
    CartImage image = MakeCart({});
    image.PutAtCpu(address, bytes);
    Load(image);
  }
};

TEST_F(ApuDmc, OneByteSamplesMoveTheLevelWithinItsLimits) {
  struct Case {
    u8 sampleByte, reg0, reg1;
    u8 level;       // after the sample
    bool playing;   // still playing (looped) after the frames
  } cases[] = {
      {0xFF, 0x0F, 20, 17, false},  // 7 bits up: the last bit is not played
      {0x00, 0x0F, 6, 1, false},    // down to 1, never below
      {0x00, 0x0F, 0, 0, false},    // a $4011 write can still give 0
      {0xFF, 0x0F, 120, 63, false}, // at most 63
      {0x0F, 0x0F, 64, 33, false},  // bits 0-3 up, 4-6 down
      {0xFF, 0x4F, 20, 63, true},   // looped: climbs to the top and stays
      {0x00, 0x4F, 100, 1, true},   // looped: falls to the floor and stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "byte " << int(c.sampleByte) << " reg0 " << int(c.reg0)
                                    << " reg1 " << int(c.reg1));
    LoadWith(0xC000, {c.sampleByte});
    Write(0x4010, c.reg0);
    Write(0x4011, c.reg1);
    Write(0x4012, 0x00);
    Write(0x4013, 0x00);  // one byte
    Write(0x4015, 0x10);
    Render(8);
    EXPECT_EQ(DmcState.level, c.level);
    EXPECT_EQ(DmcState.bitsLeft != 0, c.playing);
    EXPECT_EQ(Buffer(kDmc)[kSamplesPerFrame - 1], (c.reg1 & 1) + c.level * 2);
  }
}

TEST_F(ApuDmc, AddressRunsFromFFFFOnTo8000) {
  // $FFC0-$FFFF leave the level where it was; the byte after them, at
  // $8000, raises it by 7. Work RAM at $0000 holds zeros and would lower it.
  std::vector<u8> tail(64, 0x0F);
  CartImage image = MakeCart({});
  image.PutAtCpu(0xFFC0, tail);
  image.PutAtCpu(0x8000, {0xFF});
  Load(image);
  Write(0x4010, 0x0F);
  Write(0x4011, 64);  // level 32
  Write(0x4012, 0xFF);  // $FFC0
  Write(0x4013, 0x04);  // 65 bytes
  Write(0x4015, 0x10);
  Render(12);
  EXPECT_EQ(DmcState.bitsLeft, 0u);
  EXPECT_EQ(DmcState.address, 0x8001);
  EXPECT_EQ(DmcState.level, 39);
}

TEST_F(ApuDmc, EnableWhilePlayingDoesNotRestartAndDisableStops) {
  Write(0x4010, 0x0F);
  Write(0x4012, 0x00);  // $C000
  Write(0x4013, 0xFF);
  Write(0x4015, 0x10);
  Render();
  u32 left = DmcState.bitsLeft;
  ASSERT_LT(left, DmcState.startBits);
  Write(0x4015, 0x10);
  Render();
  EXPECT_LT(DmcState.bitsLeft, left - 40);  // about 55 bits a frame at this rate
  Write(0x4011, 0x7F);
  Write(0x4015, 0x00);
  Render();
  EXPECT_EQ(DmcState.bitsLeft, 0u);
  EXPECT_FALSE(AnySound(Buffer(kDmc)));  // disabled: nothing in the mix
  Write(0x4015, 0x10);
  Render();
  // Restarted from $C000: about 55 bits into the sample.
  u32 played = DmcState.startBits - DmcState.bitsLeft;
  EXPECT_NEAR(played, 55, 1);
  EXPECT_EQ(DmcState.address, 0xC000 + (played + 7) / 8);
}

TEST_F(ApuTest, LargestMixedSampleIs181) {
  CartImage image = MakeCart({});
  image.PutAtCpu(0xC000, std::vector<u8>(0x100, 0xFF));
  Load(image);
  Write(0x4015, 0x1F);
  for (u16 base : {0x4000, 0x4004}) {
    Write(base, 0x3F);  // duty 0, held, volume 15
    Write(u16(base + 1), 0x08);
    Write(u16(base + 2), 150);
    Write(u16(base + 3), 0x08);
  }
  Write(0x4008, 0xFF);
  Write(0x400A, 60);
  Write(0x400B, 0x08);
  Write(0x400C, 0x30);
  Write(0x400E, 0x04);
  Write(0x400F, 0x08);
  Write(0x4010, 0x4F);
  Write(0x4011, 0x7F);
  Write(0x4012, 0x00);
  Write(0x4013, 0x0F);
  Write(0x4015, 0x1F);
  Render(4);
  EXPECT_EQ(MaxOf(Buffer(kPulse1)), 255);
  EXPECT_EQ(MaxOf(Buffer(kTriangle)), 255);
  EXPECT_EQ(MaxOf(Buffer(kNoise)), 15);
  EXPECT_EQ(MaxOf(Buffer(kDmc)), 127);
  EXPECT_EQ(*std::max_element(Sound.mixed.begin(), Sound.mixed.end()), 181);
}

}  // namespace
