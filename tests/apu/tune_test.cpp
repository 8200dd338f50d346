// End to end: the headless runner plays tests/asm/tune.s and writes the mixed
// sound as a WAV file, in which the notes' pitches are measured.
#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace
