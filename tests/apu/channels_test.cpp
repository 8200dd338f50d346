// The five generators and the frame counter, judged on the samples they
// render for small register programs against the console's figures: timer
// periods of t + 1, quarter and half frames at the sequence's cycles, the
// sample channel's rates in cycles per bit.
#include <algorithm>
#include <cmath>

#include "apu/frame_irq.h"
#include "cpu/cpu.h"
#include "tests/apu/apu_fixture.h"

namespace {

constexpr double kCpu = 1789773.0;
// The output sample during which processor cycle c of the sound passes.
double SampleOf(double cycle) { return cycle * kSampleRate / kCpu; }

// Quarter-frame clock k (1, 2, ...) of the four-step sequence begun at
// cycle 0, in cycles; half frames are the even ones.
double QuarterFrameCycle(int k) {
  const double steps[4] = {7457, 14913, 22371, 29830};
  return (k - 1) / 4 * 29830.0 + steps[(k - 1) % 4];
}

std::vector<u8> Samples(const u8* b) { return std::vector<u8>(b, b + kSamplesPerFrame); }

// Index of the last sample that differs from the one before it, or -1.
long LastChange(const std::vector<u8>& s) {
  for (size_t i = s.size() - 1; i > 0; i--) {
    if (s[i] != s[i - 1]) return long(i);
  }
  return -1;
}

// Mean distance between rising edges and the share of nonzero samples.
void Shape(const std::vector<u8>& s, double& period, double& high) {
  size_t first = 0, last = 0, edges = 0, on = 0;
  for (size_t i = 1; i < s.size(); i++) {
    if (s[i - 1] == 0 && s[i] != 0) {
      if (edges++ == 0) first = i;
      last = i;
    }
  }
  for (size_t i = first; i < last; i++) on += s[i] != 0;
  period = edges > 1 ? double(last - first) / double(edges - 1) : 0;
  high = last > first ? double(on) / double(last - first) : 0;
}

class ApuChannels : public ApuTest {};

TEST_F(ApuChannels, PulsePitchIsOfPeriodPlusOneAndDutiesAreTheConsoles) {
  struct Case {
    u32 period;
    u8 duty;
    double high;
  } cases[] = {{253, 2, 0.5}, {100, 0, 0.125}, {1000, 1, 0.25}, {60, 3, 0.75}, {8, 2, 0.5}};
  for (int channel : {0, 1}) {
    for (const Case& c : cases) {
      Load(MakeCart({}));
      u16 base = u16(0x4000 + 4 * channel);
      Write(0x4015, 0x03);
      Write(base, u8(c.duty << 6 | 0x3F));
      Write(u16(base + 1), 0x08);
      Write(u16(base + 2), u8(c.period));
      Write(u16(base + 3), u8(c.period >> 8));
      std::vector<u8> s = Collect(channel, 10);
      double period = 0, high = 0;
      Shape(s, period, high);
      SCOPED_TRACE(testing::Message() << "pulse " << channel + 1 << " period " << c.period);
      // A440 is period 253: 16 x 254 cycles, 100.23 samples.
      EXPECT_NEAR(period, PulseCycleSamples(c.period), PulseCycleSamples(c.period) * 0.001 + 0.01);
      EXPECT_NEAR(high, c.high, 0.02);
      EXPECT_EQ(*std::max_element(s.begin(), s.end()), 15);
    }
  }
}

TEST_F(ApuChannels, EnvelopeDecaysAtQuarterFramesAndLoops) {
  for (bool loop : {false, true}) {
    Load(MakeCart({}));
    Write(0x4015, 0x01);
    Write(0x4000, u8(0x83 | (loop ? 0x20 : 0)));  // envelope, divider period 3: a step every 4 quarter frames
    Write(0x4001, 0x08);
    Write(0x4002, 50);
    Write(0x4003, 0x08);  // length 254 half frames when not held
    std::vector<u8> s = Collect(kPulse1, 40);
    for (int q = 1; q < 150; q++) {
      // Between quarter frames q and q + 1 the volume is that of the q-th
      // clock: 15 at the start, one less every fourth clock after it.
      int steps = (q - 1) / 4;
      int volume = loop ? 15 - steps % 16 : std::max(0, 15 - steps);
      size_t from = size_t(SampleOf(QuarterFrameCycle(q))) + 2;
      size_t to = size_t(SampleOf(QuarterFrameCycle(q + 1))) - 1;
      ASSERT_LT(to, s.size());
      EXPECT_EQ(*std::max_element(s.begin() + long(from), s.begin() + long(to)), volume)
          << "quarter frame " << q << (loop ? " looping" : "");
    }
    // Before the first quarter frame the envelope has not started.
    EXPECT_EQ(*std::max_element(s.begin(), s.begin() + long(SampleOf(7457)) - 1), 0);
  }
}

TEST_F(ApuChannels, SweepsMoveThePeriodAtHalfFramesUntilMuted) {
  struct Case {
    int channel;
    u8 reg1;
    u32 period;
    u32 final;  // where the sweep stops, muted
  } cases[] = {
      {0, 0x81, 256, 1944},  // up: 384 576 864 1296 1944, then the target passes $7FF
      {0, 0x89, 256, 7},     // down, one's complement: 127 63 31 15 7
      {1, 0x89, 256, 4},     // down: 128 64 32 16 8 4
  };
  for (const Case& c : cases) {
    Load(MakeCart({}));
    u16 base = u16(0x4000 + 4 * c.channel);
    Write(0x4015, 0x03);
    Write(base, 0xBF);
    Write(u16(base + 1), c.reg1);
    Write(u16(base + 2), u8(c.period));
    Write(u16(base + 3), u8(c.period >> 8));
    Render(8);
    EXPECT_EQ(PulseState[c.channel].period, c.final) << int(c.reg1);
    Render();
    EXPECT_EQ(*std::max_element(Buffer(c.channel), Buffer(c.channel) + kSamplesPerFrame), 0) << int(c.reg1);
  }
  // The sweep's muting holds with the sweep off: period $500 shifted by 0
  // aims at $A00.
  for (u8 reg1 : {0x00, 0x08}) {
    Load(MakeCart({}));
    Write(0x4015, 0x01);
    Write(0x4000, 0xBF);
    Write(0x4001, reg1);
    Write(0x4002, 0x00);
    Write(0x4003, 0x05);
    Render();
    EXPECT_EQ(*std::max_element(Buffer(kPulse1), Buffer(kPulse1) + kSamplesPerFrame) != 0, reg1 == 0x08);
    EXPECT_EQ(PulseState[0].period, 0x500u);
  }
}

TEST_F(ApuChannels, LengthCountersEndNotesAtHalfFramesUnlessHalted) {
  struct Case {
    int channel;
    u16 reg0;
    u8 value, halted;
  } cases[] = {{kPulse1, 0x4000, 0x1F, 0x3F}, {kPulse2, 0x4004, 0x1F, 0x3F}, {kNoise, 0x400C, 0x1F, 0x3F},
               {kTriangle, 0x4008, 0x7F, 0xFF}};
  for (const Case& c : cases) {
    for (bool halt : {false, true}) {
      Load(MakeCart({}));
      Write(0x4015, 0x0F);
      Write(c.reg0, halt ? c.halted : c.value);
      Write(u16(c.reg0 + 1), 0x08);
      Write(u16(c.reg0 + 2), 100);
      Write(u16(c.reg0 + 3), 0x00);  // length entry 0: 10 half frames
      std::vector<u8> s = Collect(c.channel, 8);
      long last = LastChange(s);
      SCOPED_TRACE(testing::Message() << "channel " << c.channel << (halt ? " halted" : ""));
      if (halt) {
        EXPECT_GT(last, long(s.size()) - 200);
      } else {
        double end = SampleOf(QuarterFrameCycle(20));  // the tenth half frame, 83 ms
        EXPECT_NEAR(double(last), end, c.channel == kTriangle ? 70 : 110);
        EXPECT_LE(double(last), end + 1);
      }
    }
  }
}

TEST_F(ApuChannels, TriangleNoteLastsItsLinearCounterInQuarterFrames) {
  for (u8 reg0 : {0x10, 0x30, 0x90}) {
    Load(MakeCart({}));
    Write(0x4015, 0x04);
    Write(0x4008, reg0);
    Write(0x400A, 0x40);
    Write(0x400B, 0xF8);  // length 30 half frames
    std::vector<u8> s = Collect(kTriangle, 20);
    SCOPED_TRACE(testing::Message() << "reg0 " << int(reg0));
    long last = LastChange(s);
    if (reg0 & 0x80) {
      // Control set: the linear counter reloads at every quarter frame and
      // the length counter is held: the note sustains.
      EXPECT_GT(last, long(s.size()) - 100);
    } else {
      // Reloaded at the first quarter frame, 0 after `reg0` more.
      double end = SampleOf(QuarterFrameCycle(1 + (reg0 & 0x7F)));
      double period = 32.0 * 0x41 * kSampleRate / kCpu;
      EXPECT_NEAR(double(last), end, period + 1);
    }
    // The triangle's steps come 32 x (t + 1) cycles apart around the wave.
    std::vector<u8> first(s.begin(), s.begin() + 2000);
    size_t peaks = 0, firstPeak = 0, lastPeak = 0;
    for (size_t i = 1; i < first.size(); i++) {
      if (first[i] == 15 && first[i - 1] != 15 && i > 200) {
        if (peaks++ == 0) firstPeak = i;
        lastPeak = i;
      }
    }
    ASSERT_GT(peaks, 4u);
    EXPECT_NEAR(double(lastPeak - firstPeak) / double(peaks - 1), 32.0 * 0x41 * kSampleRate / kCpu, 0.6);
  }
}

TEST_F(ApuChannels, NoiseVolumeIsItsFourBitsAndItsClockThePeriodTable) {
  for (u8 volume : {0, 7, 15}) {
    Load(MakeCart({}));
    Write(0x4015, 0x08);
    Write(0x400C, u8(0x30 | volume));  // constant volume, held
    Write(0x400E, 0x0F);               // 4068 cycles a clock: 100.2 samples
    Write(0x400F, 0x00);
    std::vector<u8> s = Collect(kNoise, 20);
    EXPECT_EQ(*std::max_element(s.begin(), s.end()), volume);
    if (volume == 0) continue;
    // Every run of one level lasts a whole number of clocks.
    const double clock = 4068 * kSampleRate / kCpu;
    size_t start = 0;
    int runs = 0;
    for (size_t i = 1; i < s.size(); i++) {
      if (s[i] == s[i - 1]) continue;
      if (start) {
        double n = (i - start) / clock;
        EXPECT_NEAR(n, std::round(n), 0.03) << "run at " << start;
        runs++;
      }
      start = i;
    }
    EXPECT_GT(runs, 20);
  }
  // Short mode repeats after 93 clocks, long mode does not.
  for (u8 mode : {0x80, 0x00}) {
    Load(MakeCart({}));
    Write(0x4015, 0x08);
    Write(0x400C, 0x3F);
    Write(0x400E, u8(mode | 0x0C));  // 762 cycles a clock
    Write(0x400F, 0x00);
    std::vector<u8> s = Collect(kNoise, 10);
    const size_t lag = size_t(std::lround(93 * 762 * kSampleRate / kCpu));
    size_t differ = 0;
    for (size_t i = 1000; i + lag < s.size(); i++) differ += s[i] != s[i + lag];
    if (mode) {
      EXPECT_LT(differ, 100u);
    } else {
      EXPECT_GT(differ, 1000u);
    }
  }
}

// A held pulse against the duty table read sample by sample, at periods on
// both sides of one duty entry a sample (period 80).
TEST_F(ApuChannels, PulseLevelsMatchTheDutyTableSampleBySample) {
  for (u8 duty = 0; duty < 4; duty++) {
    for (u32 period : {8u, 13u, 79u, 80u, 81u, 100u, 0x7FFu}) {
      Load(MakeCart({}));
      Write(0x4015, 0x01);
      Write(0x4000, u8(duty << 6 | 0x3F));  // constant volume 15, held
      Write(0x4001, 0x08);  // sweep off, negating: no target beyond $7FF mutes it
      Write(0x4002, u8(period));
      Write(0x4003, u8(period >> 8));
      Render(2);
      u32 phase = PulseState[0].phase;
      const u32 step = PulseState[0].step;
      Render(1);
      for (u32 i = 0; i < kSamplesPerFrame; i++) {
        phase += step;
        ASSERT_EQ(Buffer(kPulse1)[i], DutyWaves[duty][phase >> kWaveShift] * 15)
            << "duty " << int(duty) << " period " << period << " sample " << i;
      }
      EXPECT_EQ(PulseState[0].phase, phase);
    }
  }
}

// The shift register against one clock at a time, at every rate in both
// modes: the fastest rates clock it up to eleven times a sample, more than
// the short mode's feedback (bit 6) allows in one go.
TEST_F(ApuChannels, NoiseRegisterMatchesOneClockAtATime) {
  for (u8 mode : {0x00, 0x80}) {
    for (u8 rate = 0; rate < 16; rate++) {
      Load(MakeCart({}));
      Write(0x4015, 0x08);
      Write(0x400C, 0x3F);  // constant volume 15, held
      Write(0x400E, u8(mode | rate));
      Write(0x400F, 0x00);
      Render(2);
      u32 shift = NoiseState.shift, phase = NoiseState.phase;
      const u32 step = NoiseState.step;
      const u32 tap = mode ? 6 : 1;
      Render(1);
      for (u32 i = 0; i < kSamplesPerFrame; i++) {
        phase += step;
        for (u32 n = phase >> 16; n; n--) shift = (shift >> 1) | (((shift ^ (shift >> tap)) & 1) << 14);
        phase &= 0xFFFF;
        ASSERT_EQ(Buffer(kNoise)[i], (shift & 1) ? 0 : 15) << "mode " << int(mode) << " rate " << int(rate) << " sample " << i;
      }
      EXPECT_EQ(NoiseState.shift, shift);
    }
  }
}

class ApuDmc : public ApuTest {
 protected:
  // A sample of `bytes` bytes of `fill` at $C000.
  void LoadSample(u8 fill, size_t bytes) {
    CartImage image = MakeCart({});
    image.PutAtCpu(0xC000, std::vector<u8>(bytes, fill));
    Load(image);
  }
};

TEST_F(ApuDmc, RateTableIsCyclesPerBit) {
  for (u8 rate : {0, 13, 15}) {
    const double cycles[16] = {428, 380, 340, 320, 286, 254, 226, 214, 190, 160, 142, 128, 106, 84, 72, 54};
    LoadSample(0xFF, 0x41);
    Write(0x4010, rate);
    Write(0x4011, 0x00);
    Write(0x4013, 0x04);
    Write(0x4015, 0x10);
    std::vector<u8> s = Collect(kDmc, 2);
    // Each 1 bit raises the level by 2: from the first step to 126 is 62
    // more bits.
    size_t first = 0, top = 0;
    while (first < s.size() && s[first] == 0) first++;
    while (top < s.size() && s[top] != 126) top++;
    ASSERT_LT(top, s.size()) << int(rate);
    EXPECT_EQ(s[first], 2);
    EXPECT_NEAR(double(top - first), 62 * cycles[rate] * kSampleRate / kCpu, 1.5) << int(rate);
    EXPECT_EQ(*std::max_element(s.begin(), s.end()), 126);
  }
}

TEST_F(ApuDmc, DirectLevelWritesSoundWithTheChannelDisabled) {
  // Pulse-code sound through $4011 alone: a square wave of levels 0 and 100.
  for (int frame = 0; frame < 3; frame++) {
    for (i32 c = 0; c < 29000; c += 1000) WriteAt(c, 0x4011, (c / 1000) % 2 ? 100 : 0);
    Render();
  }
  EXPECT_EQ(ChannelEnable & 0x10, 0);
  EXPECT_EQ(Buffer(kDmc)[StampSample(1000)], 100);
  EXPECT_EQ(Buffer(kDmc)[StampSample(2000)], 0);
  EXPECT_EQ(Buffer(kDmc)[StampSample(2000) - 1], 100);
  auto [lo, hi] = std::minmax_element(Sound.mixed.end() - kSamplesPerFrame, Sound.mixed.end());
  EXPECT_GT(*hi - *lo, 40);  // tnd(100) x 192 levels, filtered
}

TEST_F(ApuDmc, BytesLeftAndTheSampleInterruptAtTheirCycle) {
  // 17 bytes at 54 cycles a bit: the last byte is fetched 16 x 8 x 54 =
  // 6912 cycles after the start.
  struct Case {
    u8 control;
    bool irq, ends;
  } cases[] = {{0x8F, true, true}, {0x0F, false, true}, {0xCF, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "$4010 = " << int(c.control));
    LoadSample(0x55, 17);
    Write(0x4010, c.control);
    Write(0x4013, 0x01);
    WriteAt(1000, 0x4015, 0x10);
    WriteAt(4000, 0x4015, 0x10);  // still playing: no restart
    auto status = [&](i32 cycle) {
      Clock = u16((frameStart_ + u64(cycle)) % 113);
      CpuCycles = frameStart_ + u64(cycle) - Clock;
      return BusRead(0x4015);
    };
    EXPECT_EQ(status(7900) & 0x90, 0x10);
    EXPECT_EQ(status(7920) & 0x90, c.ends ? (c.irq ? 0x80 : 0x00) : 0x10);
    EXPECT_EQ((IrqSources & kIrqDmc) != 0, c.irq);
    EXPECT_EQ(status(8000) & 0x80, c.irq ? 0x80 : 0);  // a read does not clear it
    WriteAt(9000, 0x4015, 0x00);
    EXPECT_EQ(status(9001) & 0x90, 0);
    EXPECT_EQ(IrqSources & kIrqDmc, 0);
    Render();
  }
  // The frame loop raises it without a read; clearing $4010 bit 7 withdraws it.
  LoadSample(0x55, 1);
  Write(0x4010, 0x8F);
  Write(0x4015, 0x10);  // one byte: fetched, and over, at once
  DmcIrqClock();
  EXPECT_EQ(IrqSources & kIrqDmc, kIrqDmc);
  EXPECT_EQ(IrqState, 0);
  WriteAt(50, 0x4010, 0x0F);
  EXPECT_EQ(IrqSources & kIrqDmc, 0);
}

TEST_F(ApuDmc, ProgramWaitingOnBit4PlaysEachSampleWhole) {
  // Start, wait for bit 4 to clear, start again, as a game's sample driver
  // does: each start must be a whole sample (65 bytes at rate 15, 3456
  // cycles) later.
  LoadSample(0xF0, 65);
  Write(0x4010, 0x0F);
  Write(0x4013, 0x04);
  int starts = 0;
  for (i32 c = 0; c < 29000; c += 8) {
    Clock = u16(c % 113);
    CpuCycles = u64(c) - Clock;
    if (!(BusRead(0x4015) & 0x10)) {
      BusWrite(0x4015, 0x10);
      starts++;
    }
  }
  EXPECT_EQ(starts, 29000 / (64 * 8 * 54) + 1);
  Render();
  // The render played the samples back to back: the level kept moving.
  EXPECT_GT(LastChange(Samples(Buffer(kDmc))), 700);
}

class ApuFrameCounter : public ApuTest {
 protected:
  // Pulse 1 with an envelope of divider period 0 (a step every quarter
  // frame), started by a $4003 write at cycle 0: the sample where it falls
  // silent is the 16th quarter frame after the start.
  long SilentFrom(std::initializer_list<std::pair<i32, u8>> frameCounterWrites) {
    Load(MakeCart({}));
    WriteAt(0, 0x4015, 0x01);
    WriteAt(0, 0x4000, 0x80);
    WriteAt(0, 0x4001, 0x08);
    WriteAt(0, 0x4002, 20);
    WriteAt(0, 0x4003, 0x08);
    for (auto [cycle, value] : frameCounterWrites) WriteAt(cycle, 0x4017, value);
    std::vector<u8> s = Collect(kPulse1, 8);
    for (long i = long(s.size()) - 1; i > 0; i--) {
      if (s[size_t(i)] != 0) return i + 1;
    }
    return -1;
  }
};

TEST_F(ApuFrameCounter, FourAndFiveStepSequencesAndQueuedWrites) {
  // Four-step: the 17th quarter frame (start, then 16 steps down to 0).
  EXPECT_NEAR(double(SilentFrom({})), SampleOf(QuarterFrameCycle(16)), 8);
  // Five-step: quarter frames at 7457, 14913, 22371 and 37282 of each
  // 37282-cycle sequence. Written at cycle 5000, its clock at once starts
  // the envelope and the 15th quarter frame after it ends the note.
  EXPECT_NEAR(double(SilentFrom({{5000, 0x80}})), SampleOf(5000 + 3 * 37282.0 + 22371), 8);
  // A four-step write at cycle 5000 restarts the sequence there: every
  // clock comes 5000 cycles later.
  EXPECT_NEAR(double(SilentFrom({{5000, 0x00}})), SampleOf(5000 + QuarterFrameCycle(16)), 8);
}

// Five channel buffers held at fixed levels, or filled per sample, mixed
// frame after frame.
struct MixInput {
  u8 ch[kChannelCount][kSamplesPerFrame] = {};
  void Hold(std::array<u8, kChannelCount> levels) {
    for (int c = 0; c < kChannelCount; c++) std::fill(ch[c], ch[c] + kSamplesPerFrame, levels[size_t(c)]);
  }
  std::vector<u8> Mix(int frames, const i32* expansion = nullptr) {
    std::vector<u8> out(size_t(frames) * kSamplesPerFrame);
    for (int f = 0; f < frames; f++) MixSoundFrame(kSamplesPerFrame, ch, expansion, out.data() + f * kSamplesPerFrame);
    return out;
  }
};

TEST(ApuMix, ConsoleCurvesSilenceCentredAndFilters) {
  // Levels held from rest: the first samples' step follows the console's
  // curves (then the high-pass filters take it out).
  struct Case {
    std::array<u8, kChannelCount> levels;
    double level;
  } cases[] = {
      {{15, 0, 0, 0, 0}, 95.52 / (8128.0 / 15 + 100)},     {{15, 15, 0, 0, 0}, 95.52 / (8128.0 / 30 + 100)},
      {{0, 0, 15, 0, 0}, 163.67 / (24329.0 / 45 + 100)},    {{0, 0, 0, 15, 0}, 163.67 / (24329.0 / 30 + 100)},
      {{0, 0, 0, 0, 127}, 163.67 / (24329.0 / 127 + 100)},  {{0, 0, 15, 15, 127}, 163.67 / (24329.0 / 202 + 100)},
  };
  const double first = 0.666;  // the low-pass filter's share of a step in one sample
  double gain = 0;  // the filters' share of a step at its peak, the same for every level
  MixInput in;
  for (const Case& c : cases) {
    OutputFilters = OutputFilterState{};
    in.Hold(c.levels);
    std::vector<u8> out = in.Mix(3);
    double peak = *std::max_element(out.begin(), out.begin() + 5) - 128.0;
    if (gain == 0) gain = peak / (192 * c.level);
    EXPECT_NEAR(peak, gain * 192 * c.level, gain * 192 * c.level * 0.02 + 1.0) << int(c.levels[0]) << " " << int(c.levels[4]);
    EXPECT_GT(gain, 0.7);
    // 20 ms on, the step has gone: silence is the centre whatever the level.
    EXPECT_NEAR(out[882] - 128.0, 0, 1.5);
    EXPECT_EQ(out.back(), 128);
    EXPECT_GT(out[1] - 128.0, first * 192 * c.level * 0.9);
  }
  // The low-pass filter: an alternating full-scale pulse at the Nyquist
  // rate comes out far below a slow one.
  auto swing = [&](int every) {
    OutputFilters = OutputFilterState{};
    in.Hold({0, 0, 0, 0, 0});
    for (u32 i = 0; i < kSamplesPerFrame; i++) in.ch[kPulse1][i] = (i / every) % 2 ? 15 : 0;
    std::vector<u8> out = in.Mix(3);
    auto [lo, hi] = std::minmax_element(out.begin() + 1000, out.end());
    return *hi - *lo;
  };
  EXPECT_LT(swing(1) * 2, swing(25));
  // The cartridge port's signal is added before the filters.
  OutputFilters = OutputFilterState{};
  in.Hold({0, 0, 0, 0, 0});
  std::vector<i32> extra(kSamplesPerFrame, kMixOne / 4);
  std::vector<u8> out = in.Mix(3, extra.data());
  EXPECT_NEAR(*std::max_element(out.begin(), out.begin() + 5) - 128.0, gain * 192 * 0.25, 1.5);
  EXPECT_EQ(out.back(), 128);
  OutputFilters = OutputFilterState{};
}

}  // namespace
