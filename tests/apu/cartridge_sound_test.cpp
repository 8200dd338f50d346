// The boards' sound chips end to end: each program of ours (tests/asm)
// starts with the console's pulse 1 as a reference tone
// (console_reference.inc) and then plays known tones on its chip through the
// headless runner's --wav. The chip's tones are measured for pitch, for
// duty or waveform (the ratios of their harmonics) and for level (their
// fundamental against the reference's at the same pitch), so the checks
// hold whatever gain, curve or filters the output applies to both.
//
// Then the chip's part of the machine state: a restored state plays on
// exactly as the machine it came from, and the section's check refuses what
// the chip could not take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "apu/apu.h"
#include "apu/cartridge_sound.h"
#include "core/frame.h"
#include "core/host.h"
#include "core/state.h"
#include "cpu/cpu.h"
#include "tests/support/cart.h"
#include "tests/support/runner_kit.h"

namespace {

constexpr double kCpuHz = 1789773.0;
constexpr double kPi = std::numbers::pi;

std::vector<u8> Play(const std::string& rom, int frames) {
  const std::string wav = TempDir() + "/" + rom + ".wav";
  Outcome o = RunBinary("--frames " + std::to_string(frames) + " --no-save --wav '" + wav + "' '" + TestRom(rom) + "'");
  EXPECT_EQ(o.status, 0) << o.err;
  std::vector<u8> s = WavSamples(wav);
  EXPECT_EQ(s.size(), size_t(frames) * kSamplesPerFrame);
  return s;
}

// What a stretch of frames [from, to) of the sound shows.
struct Stretch {
  std::vector<double> x;  // around its mean
  double rms = 0;

  Stretch(const std::vector<u8>& s, int from, int to) {
    x.assign(s.begin() + long(from) * kSamplesPerFrame,
             s.begin() + std::min<long>(long(s.size()), long(to) * kSamplesPerFrame));
    const double mean = std::accumulate(x.begin(), x.end(), 0.0) / double(x.size());
    for (double& v : x) v -= mean;
    rms = std::sqrt(std::inner_product(x.begin(), x.end(), x.begin(), 0.0) / double(x.size()));
  }
  // Output samples per cycle, from the mean distance of upward crossings of
  // the mean; 0 with fewer than two.
  double Period() const {
    std::vector<size_t> r;
    for (size_t i = 1; i < x.size(); i++) {
      if (x[i - 1] <= 0 && x[i] > 0) r.push_back(i);
    }
    return r.size() < 2 ? 0.0 : double(r.back() - r.front()) / double(r.size() - 1);
  }
  size_t Crossings() const {
    size_t n = 0;
    for (size_t i = 1; i < x.size(); i++) n += x[i - 1] <= 0 && x[i] > 0;
    return n;
  }
  // The amplitude of the component at `cycles` per sample, taken over
  // windows of four frames (short enough that a pitch a little off the
  // asked one loses nothing) and averaged.
  double Amplitude(double cycles) const {
    const size_t n = 4 * kSamplesPerFrame;
    double sum = 0;
    int windows = 0;
    for (size_t at = 0; at + n <= x.size(); at += n, windows++) {
      std::complex<double> c = 0;
      for (size_t i = 0; i < n; i++) c += x[at + i] * std::polar(1.0, -2 * kPi * cycles * double(i));
      sum += 2 * std::abs(c) / double(n);
    }
    return windows ? sum / windows : 0.0;
  }
  // The k-th harmonic of a tone of `period` samples against its fundamental.
  double Harmonic(double period, int k) const { return Amplitude(k / period) / Amplitude(1 / period); }
  // The largest normalised self-match at a lag in [first, last].
  double BestMatch(int first, int last) const {
    double best = -1;
    for (int lag = first; lag <= last; lag++) {
      double c = 0;
      for (size_t i = 0; i + size_t(lag) < x.size(); i++) c += x[i] * x[i + size_t(lag)];
      best = std::max(best, c / (double(x.size() - size_t(lag)) * rms * rms));
    }
    return best;
  }
  int RepeatLag(int first, int last) const {
    int bestLag = first;
    double best = -1e300;
    for (int lag = first; lag <= last; lag++) {
      double c = 0;
      for (size_t i = 0; i + size_t(lag) < x.size(); i++) c += x[i] * x[i + size_t(lag)];
      c /= double(x.size() - size_t(lag));
      if (c > best) best = c, bestLag = lag;
    }
    return bestLag;
  }
};

// Output samples per cycle of a tone of `cycles` processor cycles.
double Samples(double cycles) { return cycles * 44100.0 / kCpuHz; }

// The reference: frames 5-25 of every program, the console's pulse 1 at
// volume 15 with half duty, a square of 255 units from peak to peak.
struct Reference {
  double period, amplitude;
  explicit Reference(const std::vector<u8>& s) {
    Stretch ref(s, 5, 25);
    period = ref.Period();
    amplitude = ref.Amplitude(1 / period);
  }
  // A chip tone's fundamental against the reference's.
  double Level(const Stretch& tone, double period) const { return tone.Amplitude(1 / period) / amplitude; }
};

// The fundamental of a pulse of duty d against a half-duty one of the same
// height: sin(pi d).
double PulseFundamental(double duty) { return std::sin(kPi * duty); }

TEST(CartridgeSound, Vrc6PulsesSawtoothAndFrequencyScaleOnBothBoards) {
  for (const char* rom : {"vrc6a_tones", "vrc6b_tones"}) {
    SCOPED_TRACE(rom);
    const std::vector<u8> s = Play(rom, 150);
    const Reference ref(s);
    // Pulse 1: 16 steps of 112 cycles, high for 4 of them; at volume 15 as
    // loud as the console's pulse at 15.
    const double pulse = Samples(16 * 112);
    Stretch p1(s, 35, 55);
    EXPECT_NEAR(p1.Period(), pulse, 0.05);
    EXPECT_NEAR(ref.Level(p1, pulse), PulseFundamental(4 / 16.0), 0.05);
    EXPECT_NEAR(p1.Harmonic(pulse, 2), std::cos(kPi * 4 / 16.0), 0.07);
    // The sawtooth: 14 clocks of 128 cycles, six rises of 42 and a drop,
    // the accumulator's five high bits in the pulses' steps.
    const double saw = Samples(14 * 128);
    Stretch ramp(s, 65, 85);
    EXPECT_NEAR(ramp.Period(), saw, 0.05);
    const int steps[14] = {0, 5, 5, 10, 10, 15, 15, 21, 21, 26, 26, 31, 31, 0};
    std::complex<double> c = 0;
    for (int i = 0; i < 14; i++) c += steps[i] * 17.0 * std::polar(1.0, -2 * kPi * i / 14);
    const double sawFundamental = 2 * std::abs(c) / 14, pulseFundamental = 2 * 255 / kPi;
    EXPECT_NEAR(ref.Level(ramp, saw), sawFundamental / pulseFundamental, 0.05);
    EXPECT_NEAR(ramp.Harmonic(saw, 2), 0.5, 0.1) << "a ramp's second harmonic is half its first";
    // $9003 bit 1 shifts the period right by 4: $6FF plays as $6F.
    Stretch fast(s, 95, 115);
    EXPECT_NEAR(fast.Period(), pulse, 0.05);
    EXPECT_NEAR(ref.Level(fast, pulse), 1.0, 0.05);
    EXPECT_LT(fast.Harmonic(pulse, 2), 0.05) << "half duty has no even harmonics";
    EXPECT_LT(Stretch(s, 125, 150).rms, 0.01 * ref.amplitude);
  }
}

TEST(CartridgeSound, Sunsoft5bSquareVolumesNoiseAndEnvelope) {
  const std::vector<u8> s = Play("sunsoft5b_tones", 180);
  const Reference ref(s);
  // A square of period 56 flips every 16 x 56 cycles; volume 12 is as loud
  // as the console's pulse at 15, volume 15 is 9 dB louder.
  const double square = Samples(32 * 56);
  Stretch v12(s, 35, 55), v15(s, 65, 85);
  EXPECT_NEAR(v12.Period(), square, 0.05);
  EXPECT_NEAR(ref.Level(v12, square), 1.0, 0.06);
  EXPECT_LT(v12.Harmonic(square, 2), 0.05);
  EXPECT_NEAR(v15.Period(), square, 0.05);
  EXPECT_NEAR(ref.Level(v15, square), std::pow(10.0, 9.0 / 20), 0.15);
  // The noise: loud, and like itself at no lag (a tone would repeat).
  Stretch noise(s, 95, 115);
  EXPECT_GT(noise.rms, 0.3 * ref.amplitude);
  EXPECT_LT(noise.BestMatch(2, 300), 0.5);
  // The envelope's triangle (32 steps of 16 x 16 cycles each way, 9.2 ms
  // in all) swells and fades square B: its swing over 2 ms spans a wide
  // range.
  Stretch env(s, 125, 145);
  double loudest = 0, quietest = 1e300;
  for (size_t at = 0; at + 90 <= env.x.size(); at += 90) {
    auto [lo, hi] = std::minmax_element(env.x.begin() + long(at), env.x.begin() + long(at) + 90);
    loudest = std::max(loudest, *hi - *lo), quietest = std::min(quietest, *hi - *lo);
  }
  EXPECT_GT(loudest, 4 * quietest);
  EXPECT_GT(loudest, 2 * ref.amplitude) << "up to the top level";
  EXPECT_LT(Stretch(s, 155, 180).rms, 0.01 * ref.amplitude);
}

TEST(CartridgeSound, Namco163WavetableAndChannelMultiplexing) {
  const std::vector<u8> s = Play("namco163_tones", 120);
  const Reference ref(s);
  // One channel: a 16-sample wave stepped by $2248 / $10000 of a sample
  // every 15 cycles; 15 x 15 steps at full, 12 dB over the console's pulse.
  const double tone = Samples(15.0 * 16 * 0x10000 / 0x2248);
  Stretch one(s, 35, 55);
  EXPECT_NEAR(one.Period(), tone, 0.05);
  EXPECT_NEAR(ref.Level(one, tone), std::pow(10.0, 12.0 / 20), 0.2);
  EXPECT_LT(one.Harmonic(tone, 2), 0.05);
  // Two channels: channel 7 at twice the frequency is updated every other
  // slot, the same pitch, and shown half the time (the silent channel 6 the
  // other half): half the level.
  Stretch two(s, 65, 85);
  EXPECT_NEAR(two.Period(), tone, 0.05);
  EXPECT_NEAR(two.Amplitude(1 / tone) / one.Amplitude(1 / tone), 0.5, 0.03);
  EXPECT_LT(Stretch(s, 95, 120).rms, 0.01 * ref.amplitude) << "$E000 bit 6 turns the sound off";
}

TEST(CartridgeSound, Mmc5PulsesPcmAndTheReadModeInterrupt) {
  const std::vector<u8> s = Play("mmc5_sound", 185);
  const Reference ref(s);
  // The pulses are the console's: 8 steps of 2 x 112 cycles, duty 2 half,
  // duty 1 a quarter, at the console's level.
  const double pulse = Samples(16 * 112);
  Stretch p1(s, 35, 55), p2(s, 65, 85);
  EXPECT_NEAR(p1.Period(), pulse, 0.05);
  EXPECT_NEAR(ref.Level(p1, pulse), 1.0, 0.05);
  EXPECT_LT(p1.Harmonic(pulse, 2), 0.05);
  EXPECT_NEAR(p2.Period(), pulse, 0.05);
  EXPECT_NEAR(ref.Level(p2, pulse), PulseFundamental(0.25), 0.05);
  EXPECT_NEAR(p2.Harmonic(pulse, 2), std::cos(kPi * 0.25), 0.07);
  // The PCM written: a square between $F0 and $10, 224 of the pulse's 255.
  Stretch written(s, 95, 115), read(s, 125, 145), after(s, 160, 180);
  const double pcm = written.Period();
  ASSERT_GT(pcm, 20.0);
  EXPECT_NEAR(ref.Level(written, pcm), 224.0 / 255, 0.06);
  // Read mode: the same loop's reads set the level, its stores are ignored.
  EXPECT_NEAR(read.Period(), pcm, 0.01 * pcm);
  EXPECT_NEAR(read.Amplitude(1 / pcm) / written.Amplitude(1 / pcm), 1.0, 0.03);
  // The $00 read raised the interrupt, whose handler found the flag: the
  // square plays on at about twice the pitch.
  EXPECT_NEAR(after.Period(), pcm / 2, 0.05 * pcm);
}

TEST(CartridgeSound, Vrc7CarrierModulatorAndRelease) {
  const std::vector<u8> s = Play("vrc7_tone", 120);
  const Reference ref(s);
  const double tone = 44100.0 * (1 << 14) / (49716.0 * 329);  // 49716 x 329 / 2^14 Hz
  // The carrier alone: a sine at the tone, its swing 11 dB over the console
  // pulse's (a square's fundamental is 4 / pi of its half swing).
  Stretch sine(s, 35, 55);
  EXPECT_NEAR(sine.Period(), tone, 0.05);
  EXPECT_NEAR(ref.Level(sine, tone), std::pow(10.0, 11.0 / 20) * kPi / 4, 0.15);
  EXPECT_LT(sine.Harmonic(tone, 2), 0.05);
  EXPECT_LT(sine.Harmonic(tone, 3), 0.05);
  // The modulator at full level: the same pitch, rich in overtones.
  Stretch fm(s, 65, 85);
  EXPECT_NEAR(fm.RepeatLag(30, 60), tone, 1.0);
  EXPECT_GT(fm.Harmonic(tone, 2) + fm.Harmonic(tone, 3), 0.2);
  EXPECT_GT(fm.Crossings(), 2 * sine.Crossings());
  // Key off with release rate 15: silence.
  EXPECT_LT(Stretch(s, 95, 120).rms, 0.01 * ref.amplitude);
}

// ---- Register rules, straight through the chips' ports ------------------------------------
// Writes made here are stamped at the start of the frame about to render.
class CartridgeSoundRules : public ::testing::Test {
 protected:
  void SetUp() override { FrameStartCycles = CpuCycles + Clock; }
  void TearDown() override { SelectCartSound(kCartSoundNone); }
};

// The level a frame of the chip's signal settles at (its last sample).
i16 SettledLevel() {
  RenderCartSound();
  return CartridgeSound[kSamplesPerFrame - 1];
}

TEST_F(CartridgeSoundRules, Mmc5PcmZeroLengthLoadAndStatus) {
  SelectCartSound(kCartSoundMmc5);
  Mmc5SoundWrite(0x5011, 100);
  Mmc5SoundWrite(0x5011, 0);  // a 0 written is not played
  EXPECT_EQ(SettledLevel(), 100);
  // A length written while the pulse is disabled is not loaded.
  Mmc5SoundWrite(0x5000, 0x3F);
  Mmc5SoundWrite(0x5003, 0x08);
  SettledLevel();
  EXPECT_EQ(Mmc5SoundReadStatus(), 0);
  Mmc5SoundWrite(0x5015, 1);
  Mmc5SoundWrite(0x5003, 0x08);
  SettledLevel();
  EXPECT_EQ(Mmc5SoundReadStatus(), 1);
  Mmc5SoundWrite(0x5015, 0);
  SettledLevel();
  EXPECT_EQ(Mmc5SoundReadStatus(), 0);
}

TEST_F(CartridgeSoundRules, Sunsoft5bSelectAboveFifteenTakesNoWrite) {
  SelectCartSound(kCartSound5b);
  const auto write = [](u8 reg, u8 v) {
    Sunsoft5bSoundWrite(0xC000, reg);
    Sunsoft5bSoundWrite(0xE000, v);
  };
  write(7, 0x3F);  // tone and noise off: the volume sounds as it stands
  write(8, 12);
  EXPECT_EQ(SettledLevel(), 255);
  write(0x18, 15);  // register 8 with the high select bits set: ignored
  EXPECT_EQ(SettledLevel(), 255);
  write(8, 0);
  EXPECT_EQ(SettledLevel(), 0);
}

TEST_F(CartridgeSoundRules, Vrc7SilenceBitClearsAndHoldsTheChip) {
  SelectCartSound(kCartSoundVrc7);
  const auto write = [](u8 reg, u8 v) {
    Vrc7SoundWrite(0x9010, reg);
    Vrc7SoundWrite(0x9030, v);
  };
  const auto swing = [] {
    RenderCartSound();
    auto [lo, hi] = std::minmax_element(CartridgeSound, CartridgeSound + kSamplesPerFrame);
    return *hi - *lo;
  };
  write(0x30, 0x10);  // instrument 1 at full volume
  write(0x10, 0x20);
  write(0x20, 0x19);
  EXPECT_GT(swing(), 100);
  Vrc7SoundWrite(0xE000, 0x40);
  EXPECT_EQ(swing(), 0);
  write(0x20, 0x19);  // ignored while silenced
  Vrc7SoundWrite(0xE000, 0x00);
  EXPECT_EQ(swing(), 0) << "the registers were cleared";
  write(0x20, 0x00);
  write(0x10, 0x20);
  write(0x30, 0x10);
  write(0x20, 0x19);
  EXPECT_GT(swing(), 100);
}

// ---- Machine state -------------------------------------------------------------------
class CartridgeSoundState : public ::testing::Test {
 protected:
  void SetUp() override { SetHost(nullptr); }
  void TearDown() override { ReleaseImage(); }
  void Load(const std::string& rom) {
    ASSERT_EQ(LoadCartridge(TestRom(rom).c_str()), 0) << rom;
    BeginEmulation();
  }
};

std::vector<i16> RunSound(int frames) {
  std::vector<i16> out;
  for (int i = 0; i < frames; i++) {
    RunFrame();
    out.insert(out.end(), CartridgeSound, CartridgeSound + kSamplesPerFrame);
  }
  return out;
}

std::vector<u8> Save() {
  std::vector<u8> state(MachineStateCapacity());
  state.resize(SaveMachineState(state));
  EXPECT_FALSE(state.empty());
  return state;
}

TEST_F(CartridgeSoundState, RestoredChipsPlayOnAsTheMachineTheyCameFrom) {
  // Each is saved in the middle of a tone (the VRC6 pulse and scaled
  // pulse, the 5B envelope, the N163 in two-channel mode, the MMC5 PCM in
  // read mode, the FM pair).
  const struct {
    const char* rom;
    int at;
  } cases[] = {{"vrc6a_tones", 40}, {"vrc6b_tones", 100}, {"sunsoft5b_tones", 130},
               {"namco163_tones", 70}, {"mmc5_sound", 130},  {"vrc7_tone", 70}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rom);
    Load(c.rom);
    RunSound(c.at);
    const std::vector<u8> state = Save();
    const std::vector<i16> straight = RunSound(30);
    EXPECT_NE(*std::max_element(straight.begin(), straight.end()),
              *std::min_element(straight.begin(), straight.end()))
        << "the chip sounds here";
    Load(c.rom);
    RunSound(3);
    ASSERT_EQ(RestoreMachineState(state), 0) << StateErrorText();
    EXPECT_EQ(RunSound(30), straight);
  }
}

TEST_F(CartridgeSoundState, TheSectionCheckRefusesWhatTheChipCannotTake) {
  Load("vrc6a_tones");
  RunSound(5);
  std::vector<u8> section(CartSoundStateSize());
  PutCartSoundState(section.data());
  EXPECT_TRUE(CheckCartSoundState(section));

  // A queued write in the section: chip, size, state, count 1, record.
  auto withRecord = [&](u8 reg, u32 stamp) {
    std::vector<u8> s = section;
    const size_t countAt = s.size() - 4;
    s[countAt] = 1;
    for (int i = 0; i < 4; i++) s.push_back(u8(stamp >> (8 * i)));
    s.push_back(reg);
    s.push_back(0x55);
    return s;
  };
  EXPECT_TRUE(CheckCartSoundState(withRecord(11, 100))) << "$B002, the VRC6's last register";
  EXPECT_FALSE(CheckCartSoundState(withRecord(12, 100))) << "no register 12";
  EXPECT_FALSE(CheckCartSoundState(withRecord(0, 0x40000000))) << "a stamp past the latest";

  std::vector<u8> other = section;
  other[0] = kCartSound5b;
  EXPECT_FALSE(CheckCartSoundState(other)) << "another chip's section";
  EXPECT_FALSE(CheckCartSoundState(std::span(section).first(section.size() - 1))) << "truncated";
  std::vector<u8> counted = section;
  counted[counted.size() - 4] = 2;
  EXPECT_FALSE(CheckCartSoundState(counted)) << "a count beyond the records";

  // A board without a chip takes only an empty section.
  Load("smoke");
  std::vector<u8> none(CartSoundStateSize());
  PutCartSoundState(none.data());
  EXPECT_TRUE(CheckCartSoundState(none));
  EXPECT_FALSE(CheckCartSoundState(section));
}

}  // namespace
