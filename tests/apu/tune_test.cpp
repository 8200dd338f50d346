// End to end: the headless runner plays our sound programs (tests/asm/tune.s
// and tests/asm/snd_*.s) and writes the mixed sound as a WAV file, in which
// durations, pitches and levels are measured against the console's figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "apu/apu.h"
#include "tests/apu/apu_fixture.h"
#include "tests/support/cart.h"

namespace {

struct Wav {
  u16 format = 0, channels = 0, bits = 0;
  u32 rate = 0;
  std::vector<u8> data;
};

u32 Le32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }
u16 Le16(const u8* p) { return u16(p[0] | p[1] << 8); }

// Reads the "fmt " and "data" chunks of a RIFF WAVE file; false when the
// file is not one.
bool ReadWav(const std::string& path, Wav& wav) {
  std::vector<u8> f = ReadFileBytes(path);
  if (f.size() < 12) return false;
  if (std::memcmp(f.data(), "RIFF", 4) != 0 || std::memcmp(f.data() + 8, "WAVE", 4) != 0) return false;
  bool haveFormat = false, haveData = false;
  for (size_t at = 12; at + 8 <= f.size();) {
    const u8* chunk = f.data() + at;
    u32 size = Le32(chunk + 4);
    if (size > f.size() - at - 8) return false;
    if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
      wav.format = Le16(chunk + 8);
      wav.channels = Le16(chunk + 10);
      wav.rate = Le32(chunk + 12);
      wav.bits = Le16(chunk + 22);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      wav.data.assign(chunk + 8, chunk + 8 + size);
      haveData = true;
    }
    at += 8 + size + (size & 1);
  }
  return haveFormat && haveData;
}

// Mean distance in samples between the rising edges (up through the centre)
// in samples [from, to) of frame numbers; 0 when there are fewer than two.
double MeanPeriod(const std::vector<u8>& s, size_t fromFrame, size_t toFrame) {
  size_t from = fromFrame * kSamplesPerFrame, to = std::min(s.size(), toFrame * kSamplesPerFrame);
  size_t first = 0, last = 0, edges = 0;
  for (size_t i = from + 1; i < to; i++) {
    if (s[i - 1] < 128 && s[i] >= 128) {
      if (edges == 0) first = i;
      last = i;
      edges++;
    }
  }
  return edges < 2 ? 0.0 : double(last - first) / double(edges - 1);
}

TEST(TuneEndToEnd, RunnerWavCarriesTheNotesAtTheirPitch) {
  const int frames = 90;
  std::string wavPath = TempDir() + "/tune.wav";
  std::string command = "'";
  command += CORVANE_BINARY_DIR;
  command += "/corvane-headless' --frames " + std::to_string(frames);
  command += " --wav '" + wavPath + "' --no-save '" + TestRom("tune") + "' > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  Wav wav;
  ASSERT_TRUE(ReadWav(wavPath, wav));
  EXPECT_EQ(wav.format, 1);  // PCM
  EXPECT_EQ(wav.channels, 1);
  EXPECT_EQ(wav.bits, 8);
  EXPECT_EQ(wav.rate, 44100u);
  ASSERT_EQ(wav.data.size(), size_t(frames) * kSamplesPerFrame);

  // Pulse 1 alone at volume 15 steps by 95.52 / (8128 / 15 + 100) of the
  // full output: within the byte, without clipping.
  auto [lo, hi] = std::minmax_element(wav.data.begin(), wav.data.end());
  EXPECT_GT(*hi - *lo, 30);
  EXPECT_GT(*lo, 0);
  EXPECT_LT(*hi, 255);

  // The notes start about 12 frames apart; each is measured away from its
  // ends. The fourth is held for 45 frames, then the tune falls silent.
  struct Note {
    u32 period;
    size_t fromFrame, toFrame;
  } notes[] = {{380, 2, 10}, {253, 14, 22}, {190, 26, 34}, {284, 40, 78}};
  for (const Note& n : notes) {
    // The console's pulse lasts 16 x (t + 1) cycles.
    EXPECT_NEAR(MeanPeriod(wav.data, n.fromFrame, n.toFrame), PulseCycleSamples(n.period), 0.5)
        << "timer period " << n.period;
  }
  // Silence is the centre once the filters have settled after the last note.
  EXPECT_TRUE(std::all_of(wav.data.begin() + 86 * kSamplesPerFrame, wav.data.end(),
                          [](u8 v) { return v == 128; }));
}

constexpr double kCpu = 1789773.0;

// A program's sound over `frames` frames (centred: silence is 0) and its
// work RAM at the end.
struct Played {
  std::vector<int> sound;
  std::vector<u8> ram;
};
Played Play(const std::string& program, int frames) {
  std::string wavPath = TempDir() + "/" + program + ".wav";
  std::string ramPath = TempDir() + "/" + program + ".ram";
  std::string command = "'";
  command += CORVANE_BINARY_DIR;
  command += "/corvane-headless' --frames " + std::to_string(frames) + " --wav '" + wavPath + "' --dump-ram '" +
             ramPath + "' --no-save '" + TestRom(program) + "' > /dev/null";
  Played p;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  Wav wav;
  EXPECT_TRUE(ReadWav(wavPath, wav));
  EXPECT_EQ(wav.data.size(), size_t(frames) * kSamplesPerFrame);
  for (u8 v : wav.data) p.sound.push_back(int(v) - 128);
  p.ram = ReadFileBytes(ramPath);
  return p;
}

// Mean distance between rising crossings of the centre in samples [from, to).
double CrossingPeriod(const std::vector<int>& s, size_t from, size_t to) {
  size_t first = 0, last = 0, n = 0;
  for (size_t i = std::max<size_t>(from, 1); i < std::min(to, s.size()); i++) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      if (n++ == 0) first = i;
      last = i;
    }
  }
  return n < 2 ? 0.0 : double(last - first) / double(n - 1);
}

// First and last sample more than `above` from the centre, in milliseconds.
void SoundSpan(const std::vector<int>& s, double& from, double& to, int above = 1) {
  size_t a = 0, b = 0;
  for (size_t i = 0; i < s.size(); i++) {
    if (std::abs(s[i]) > above) {
      if (a == 0) a = i;
      b = i;
    }
  }
  from = a * 1000.0 / kSampleRate, to = b * 1000.0 / kSampleRate;
}

int PeakToPeak(const std::vector<int>& s, size_t from, size_t to) {
  auto [lo, hi] = std::minmax_element(s.begin() + long(from), s.begin() + long(to));
  return *hi - *lo;
}

double Pulse(int v) { return v ? 95.52 / (8128.0 / v + 100) : 0; }
double Other(int n) { return n ? 163.67 / (24329.0 / n + 100) : 0; }
// One quarter frame of the four-step sequence, in milliseconds.
constexpr double kQuarterFrameMs = 7457.5 / kCpu * 1000;

TEST(SoundPrograms, DecayingEnvelope) {
  Played p = Play("snd_envelope", 40);
  // A at timer period 253: 16 x 254 cycles.
  EXPECT_NEAR(CrossingPeriod(p.sound, 500, 5000), 16 * 254 * kSampleRate / kCpu, 0.1);
  // 15 steps of six quarter frames after the first: silent at 91 quarter
  // frames, 379 ms.
  double from = 0, to = 0;
  SoundSpan(p.sound, from, to);
  EXPECT_NEAR(from, kQuarterFrameMs, 2);
  EXPECT_NEAR(to, 91 * kQuarterFrameMs, 5);
  // The level at the middle of volume 12 against volume 6, through the
  // console's pulse curve (within the byte's resolution).
  auto at = [&](int volume) {
    double mid = (1 + (15 - volume) * 6 + 3) * kQuarterFrameMs;
    size_t i = size_t(mid * kSampleRate / 1000);
    return PeakToPeak(p.sound, i - 300, i + 300);
  };
  EXPECT_NEAR(double(at(12)) / at(6), Pulse(12) / Pulse(6), 0.2);
}

TEST(SoundPrograms, SweepUpStepsEveryEightHalfFramesUntilMuted) {
  Played p = Play("snd_sweep", 60);
  // Pulse 2 from period 100, shift 1: the first half frame moves it at once,
  // then every eighth; 1702 aims past $7FF and is muted. (1135, a wave of
  // 448 samples, is too slow to time within its step.)
  const u32 periods[] = {150, 225, 337, 505, 757};
  auto halfFrame = [](int n) { return (n % 2 ? (n - 1) / 2 * 29830.0 + 14913 : n / 2 * 29830.0) / kCpu * kSampleRate; };
  for (int k = 0; k < 5; k++) {
    double a = halfFrame(1 + 8 * k), b = halfFrame(9 + 8 * k);
    double expected = 16.0 * (periods[k] + 1) * kSampleRate / kCpu;
    EXPECT_NEAR(CrossingPeriod(p.sound, size_t(a + 0.1 * (b - a)), size_t(b - 0.1 * (b - a))), expected,
                expected * 0.01)
        << "period " << periods[k];
  }
  double from = 0, to = 0;
  SoundSpan(p.sound, from, to, 2);
  EXPECT_NEAR(to, halfFrame(49) * 1000 / kSampleRate, 5);  // muted from the step to 1702
}

TEST(SoundPrograms, TriangleNoteTimedByItsLinearCounter) {
  Played p = Play("snd_triangle", 20);
  // 220 Hz: 32 x 254 cycles; 24 quarter frames after the first, 104 ms.
  EXPECT_NEAR(CrossingPeriod(p.sound, 300, 4000), 32 * 254 * kSampleRate / kCpu, 0.2);
  double from = 0, to = 0;
  SoundSpan(p.sound, from, to);
  EXPECT_NEAR(to - from, 24 * kQuarterFrameMs, 32 * 254 / kCpu * 1000);
}

TEST(SoundPrograms, ConstantVolumeNoiseAtZeroAndFifteen) {
  Played p = Play("snd_noise", 130);
  const size_t second = kSampleRate;
  // Volume 0 is silence, not hiss.
  EXPECT_TRUE(std::all_of(p.sound.begin(), p.sound.begin() + long(second), [](int v) { return v == 0; }));
  // Volume 15: the output steps by the curve's value for 2 x 15, half the
  // time up; the 14 kHz low-pass takes part of the white noise.
  double sum = 0;
  for (size_t i = second + 2000; i < 2 * second - 2000; i++) sum += double(p.sound[i]) * p.sound[i];
  double rms = std::sqrt(sum / double(second - 4000)), full = 192 * Other(30) / 2;
  EXPECT_GT(rms, 0.4 * full);
  EXPECT_LT(rms, 0.8 * full);
  EXPECT_TRUE(std::all_of(p.sound.end() - 2000, p.sound.end(), [](int v) { return v == 0; }));
}

TEST(SoundPrograms, SampleChannelAtItsFastestAndSlowestRates) {
  Played p = Play("snd_dmc", 120);
  // Eight bits a wave: 8 x 54 and 8 x 428 cycles.
  EXPECT_NEAR(CrossingPeriod(p.sound, 2000, 42000), 8 * 54 * kSampleRate / kCpu, 0.1);
  EXPECT_NEAR(CrossingPeriod(p.sound, 46000, 86000), 8 * 428 * kSampleRate / kCpu, 0.5);
}

TEST(SoundPrograms, DirectLevelSoundWithTheChannelDisabled) {
  Played p = Play("snd_pcm", 60);
  // 1017 cycles a wave: within a frame at the console's clock, over many
  // frames at the frame loop's 29719 cycles a frame of 735 samples.
  EXPECT_NEAR(CrossingPeriod(p.sound, 735 * 10 + 10, 735 * 11 - 10), 1017.0 * kSampleRate / kCpu, 0.4);
  EXPECT_NEAR(CrossingPeriod(p.sound, 2000, 40000), 1017.0 * 735 / 29719, 0.05);
  // Level 64 through the curve: a step of 192 x 163.67 / (24329 / 64 + 100).
  EXPECT_GT(PeakToPeak(p.sound, 2000, 40000), int(192 * Other(64) * 0.8));
}

TEST(SoundPrograms, SampleDriverWaitingOnBit4) {
  Played p = Play("snd_wait_bit4", 70);
  ASSERT_GE(p.ram.size(), 0x302u);
  // 60 frames of 29719 cycles, a sample each 6912 cycles.
  int starts = p.ram[0x300] | p.ram[0x301] << 8;
  EXPECT_NEAR(starts, 60 * 29719 / 6912.0, 3);
  // The samples play back to back: the level moves all through the second.
  for (size_t at = 1000; at < 44000; at += 4410) EXPECT_GT(PeakToPeak(p.sound, at, at + 400), 4) << at;
}

TEST(SoundPrograms, SampleInterrupt) {
  Played p = Play("snd_dmc_irq", 70);
  ASSERT_GE(p.ram.size(), 0x304u);
  int irqs = p.ram[0x300] | p.ram[0x301] << 8;
  // One at the end of each 17-byte sample, taken within a line of it.
  EXPECT_NEAR(irqs, 60 * 29719 / 6912.0, 5);
  EXPECT_EQ(p.ram[0x302] & 0x90, 0x80);  // in the handler: the interrupt, no bytes left
  EXPECT_EQ(p.ram[0x303] & 0x90, 0x10);  // after the $4015 write: withdrawn, playing again
}

}  // namespace
