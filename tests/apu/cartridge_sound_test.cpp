// The boards' sound chips end to end: each program of ours (tests/asm) plays
// known tones through the headless runner's --wav, and the mixed sound is
// measured for pitch, duty or waveform and level. With the console's
// channels silent the output is the chip's signal divided by 5, so a chip
// pulse as loud as a console pulse at volume 15 peaks at 51.
//
// Then the chip's part of the machine state: a restored state plays on
// exactly as the machine it came from, and the section's check refuses what
// the chip could not take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
  std::vector<int> x;
  int lo = 0, hi = 0;
  double mean = 0;

  Stretch(const std::vector<u8>& s, int from, int to) {
    x.assign(s.begin() + long(from) * kSamplesPerFrame,
             s.begin() + std::min<long>(long(s.size()), long(to) * kSamplesPerFrame));
    lo = *std::min_element(x.begin(), x.end());
    hi = *std::max_element(x.begin(), x.end());
    mean = std::accumulate(x.begin(), x.end(), 0.0) / double(x.size());
  }
  double Middle() const { return (lo + hi) / 2.0; }
  // Rising crossings of `level`, and the mean distance between them.
  std::vector<size_t> Rises(double level) const {
    std::vector<size_t> r;
    for (size_t i = 1; i < x.size(); i++) {
      if (x[i - 1] <= level && x[i] > level) r.push_back(i);
    }
    return r;
  }
  double EdgePeriod() const {
    std::vector<size_t> r = Rises(Middle());
    return r.size() < 2 ? 0.0 : double(r.back() - r.front()) / double(r.size() - 1);
  }
  double HighShare() const {
    return double(std::count_if(x.begin(), x.end(), [&](int v) { return v > Middle(); })) / double(x.size());
  }
  size_t Levels() const { return std::set<int>(x.begin(), x.end()).size(); }
  // The lag in [first, last] at which the stretch best matches itself.
  int RepeatLag(int first, int last) const {
    int best = first;
    double bestScore = -1e300;
    for (int lag = first; lag <= last; lag++) {
      double score = 0;
      for (size_t i = 0; i + size_t(lag) < x.size(); i++) score += (x[i] - mean) * (x[i + size_t(lag)] - mean);
      score /= double(x.size() - size_t(lag));
      if (score > bestScore) bestScore = score, best = lag;
    }
    return best;
  }
};

// Output samples per cycle of a tone of `cycles` processor cycles.
double Samples(double cycles) { return cycles * 44100.0 / kCpuHz; }

TEST(CartridgeSound, Vrc6PulsesSawtoothAndFrequencyScaleOnBothBoards) {
  for (const char* rom : {"vrc6a_tones", "vrc6b_tones"}) {
    SCOPED_TRACE(rom);
    const std::vector<u8> s = Play(rom, 150);
    // Pulse 1: 16 steps of 512 cycles, high for 4 of them, as loud as a
    // console pulse.
    Stretch p1(s, 5, 25);
    EXPECT_NEAR(p1.EdgePeriod(), Samples(16 * 512), 0.3);
    EXPECT_NEAR(p1.HighShare(), 4 / 16.0, 0.02);
    EXPECT_EQ(p1.lo, 0);
    EXPECT_EQ(p1.hi, 51);
    // The sawtooth: 14 clocks of 512 cycles, six rises of 42 and a drop;
    // the accumulator's five high bits top out at 31 steps.
    Stretch saw(s, 35, 55);
    EXPECT_NEAR(saw.EdgePeriod(), Samples(14 * 512), 0.3);
    EXPECT_EQ(saw.Levels(), 7u);
    EXPECT_EQ(saw.hi, 31 * 17 / 5);
    // Duty ignored: the volume itself, 8 steps.
    Stretch flat(s, 65, 85);
    EXPECT_EQ(flat.lo, 8 * 17 / 5);
    EXPECT_EQ(flat.hi, 8 * 17 / 5);
    // $9003 bit 1 shifts the period right by 4: $1FF plays as $1F.
    Stretch fast(s, 95, 115);
    EXPECT_NEAR(fast.EdgePeriod(), Samples(16 * 32), 0.05);
    EXPECT_NEAR(fast.HighShare(), 0.5, 0.02);
    EXPECT_EQ(fast.hi, 51);
    EXPECT_EQ(Stretch(s, 125, 150).hi, 0);
  }
}

TEST(CartridgeSound, Sunsoft5bSquareVolumesNoiseAndEnvelope) {
  const std::vector<u8> s = Play("sunsoft5b_tones", 150);
  // A square of period 256 flips every 16 x 256 cycles; volume 12 is as
  // loud as a console pulse, volume 15 is 9 dB (2.82 times) louder.
  Stretch v12(s, 5, 25), v15(s, 35, 55);
  EXPECT_NEAR(v12.EdgePeriod(), Samples(32 * 256), 0.3);
  EXPECT_NEAR(v12.HighShare(), 0.5, 0.01);
  EXPECT_EQ(v12.hi, 51);
  EXPECT_NEAR(v15.EdgePeriod(), Samples(32 * 256), 0.3);
  EXPECT_NEAR(double(v15.hi) / v12.hi, std::pow(10.0, 9.0 / 20), 0.05);
  // The noise: on and off at random, about half the time on, at the level
  // of volume 12; its runs have many lengths (a square's would have one).
  Stretch noise(s, 65, 85);
  EXPECT_EQ(noise.hi, 51);
  EXPECT_NEAR(noise.HighShare(), 0.5, 0.1);
  std::set<size_t> runs;
  std::vector<size_t> r = noise.Rises(noise.Middle());
  for (size_t i = 1; i < r.size(); i++) runs.insert(r[i] - r[i - 1]);
  EXPECT_GT(runs.size(), 10u);
  // The envelope's triangle carries square B through many of the 32 levels,
  // up to the top one.
  Stretch env(s, 95, 115);
  EXPECT_GE(env.Levels(), 16u);
  EXPECT_EQ(env.hi, v15.hi);
  EXPECT_EQ(Stretch(s, 125, 150).hi, 0);
}

TEST(CartridgeSound, Namco163WavetableAndChannelMultiplexing) {
  const std::vector<u8> s = Play("namco163_tones", 90);
  // One channel: a 16-sample wave stepped by $800 / $10000 of a sample
  // every 15 cycles, so 16 x 32 x 15 cycles a cycle; 15 x 15 steps at full,
  // 12 dB over a console pulse (4 x 51).
  Stretch one(s, 5, 25);
  EXPECT_NEAR(one.EdgePeriod(), Samples(16 * 32 * 15), 0.3);
  EXPECT_NEAR(one.HighShare(), 0.5, 0.02);
  EXPECT_NEAR(one.hi, 4 * 51, 2);
  // Two channels: each is updated every other slot (half the pitch) and
  // shown half the time (half the mean level, the silent channel 6 the
  // other half).
  Stretch two(s, 35, 55);
  EXPECT_NEAR(two.EdgePeriod(), Samples(2 * 16 * 32 * 15), 0.5);
  EXPECT_NEAR(two.mean, one.mean / 2, 2.0);
  EXPECT_EQ(Stretch(s, 65, 90).hi, 0) << "$E000 bit 6 turns the sound off";
}

TEST(CartridgeSound, Mmc5PulsesPcmAndTheReadModeInterrupt) {
  const std::vector<u8> s = Play("mmc5_sound", 130);
  // The pulses are the console's: 8 steps of 2 x 254 cycles; duty 2 is
  // half, duty 1 a quarter, with no sweep unit to silence anything.
  Stretch p1(s, 5, 25), p2(s, 35, 55);
  EXPECT_NEAR(p1.EdgePeriod(), Samples(16 * 254), 0.2);
  EXPECT_NEAR(p1.HighShare(), 0.5, 0.01);
  EXPECT_EQ(p1.hi, 51);
  EXPECT_NEAR(p2.EdgePeriod(), Samples(16 * 254), 0.2);
  EXPECT_NEAR(p2.HighShare(), 0.25, 0.01);
  EXPECT_EQ(p2.hi, 51);
  // The PCM written: 200 of 255.
  Stretch pcm(s, 65, 85);
  EXPECT_EQ(pcm.lo, 200 / 5);
  EXPECT_EQ(pcm.hi, 200 / 5);
  // Read mode: the byte read ($F0) plays; the $00 read raises the interrupt,
  // whose handler finds the flag in $5010 and writes 64.
  Stretch read(s, 93, 102), after(s, 110, 130);
  EXPECT_EQ(read.lo, 0xF0 / 5);
  EXPECT_EQ(read.hi, 0xF0 / 5);
  EXPECT_EQ(after.lo, 64 / 5);
  EXPECT_EQ(after.hi, 64 / 5);
}

TEST(CartridgeSound, Vrc7CarrierModulatorAndRelease) {
  const std::vector<u8> s = Play("vrc7_tone", 90);
  const double tone = 44100.0 * (1 << 15) / (49716.0 * 288);  // samples per cycle: 49716 x 288 / 2^15 Hz
  // The carrier alone: a sine at the tone, 11 dB (3.55 times) above a
  // console pulse's swing of 51, around the chip's resting level of 640 / 5.
  Stretch sine(s, 5, 25);
  EXPECT_NEAR(sine.RepeatLag(60, 160), tone, 1.0);
  EXPECT_NEAR(sine.EdgePeriod(), tone, 0.3);
  EXPECT_NEAR(sine.hi - sine.lo, 51 * std::pow(10.0, 11.0 / 20), 3);
  EXPECT_NEAR(sine.mean, 640 / 5.0, 1.0);
  EXPECT_GT(sine.Levels(), 40u) << "a sine, not a square";
  // The modulator at full level: the same pitch, with overtones that cross
  // the middle several times a cycle.
  Stretch fm(s, 35, 55);
  EXPECT_NEAR(fm.RepeatLag(60, 160), tone, 1.0);
  EXPECT_GT(double(fm.Rises(fm.mean).size()), 1.5 * double(sine.Rises(sine.mean).size()));
  // Key off with release rate 15: silence, at the resting level.
  Stretch off(s, 65, 90);
  EXPECT_EQ(off.lo, off.hi);
  EXPECT_EQ(off.lo, 640 / 5);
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
  // Each is saved in the middle of a tone (the VRC6 sawtooth, the 5B
  // envelope, the N163 in two-channel mode, the MMC5 pulse, the FM carrier).
  const struct {
    const char* rom;
    int at;
  } cases[] = {{"vrc6a_tones", 40}, {"vrc6b_tones", 100}, {"sunsoft5b_tones", 100},
               {"namco163_tones", 40}, {"mmc5_sound", 10},  {"vrc7_tone", 40}};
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
