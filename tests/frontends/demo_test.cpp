// The bundled demo cartridge (build/nes/demo.nes) run end to end through
// corvane-headless: the D-pad moves the creature, the buttons make sound,
// the status bar stays put above the scrolling area, and the start counter
// in battery RAM survives through the save file.
#include <gtest/gtest.h>
#include <png.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/cart.h"

namespace {

using Bytes = std::vector<u8>;

const std::string kRunner = std::string(CORVANE_BINARY_DIR) + "/corvane-headless";
const std::string kDemo = std::string(CORVANE_BINARY_DIR) + "/nes/demo.nes";

constexpr size_t kSamplesPerFrame = 735;

// Where the demo keeps what the tests look at (see nes/demo/main.s).
constexpr size_t kCreatureY = 0x0204;  // sprite 1's Y in the sprite table at $0200
constexpr size_t kCreatureX = 0x0207;
constexpr int kStartX = 120;
constexpr int kStartY = 158;
constexpr size_t kWorkRamSize = 2048;  // the dump: work RAM, then save RAM

// A fresh directory holding a copy of the demo, so its save file lands there.
std::string CopyDemo(const std::string& name) {
  std::string dir = TempDir() + "/" + name;
  std::filesystem::create_directories(dir);
  std::string image = dir + "/demo.nes";
  std::filesystem::copy_file(kDemo, image, std::filesystem::copy_options::overwrite_existing);
  return image;
}

// Runs corvane-headless with the arguments and gives its exit status.
int RunRunner(const std::string& args) {
  std::string command = kRunner + " " + args + " >/dev/null 2>&1 </dev/null";
  int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Runs the demo for some frames with a button script and gives the RAM dump.
Bytes RunWithButtons(const std::string& name, const std::string& script, int frames) {
  std::string image = CopyDemo(name);
  std::string dir = std::filesystem::path(image).parent_path();
  WriteText(dir + "/input.txt", script);
  EXPECT_EQ(RunRunner("--no-save --no-sound --frames " + std::to_string(frames) + " --input " + dir +
                "/input.txt --dump-ram " + dir + "/ram.bin " + image),
            0);
  return ReadFileBytes(dir + "/ram.bin");
}

// Runs the demo with a button script and gives the mixed sound.
Bytes RecordSound(const std::string& name, const std::string& script, int frames) {
  std::string image = CopyDemo(name);
  std::string dir = std::filesystem::path(image).parent_path();
  WriteText(dir + "/input.txt", script);
  EXPECT_EQ(RunRunner("--no-save --frames " + std::to_string(frames) + " --input " + dir + "/input.txt --wav " +
                dir + "/sound.wav " + image),
            0);
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  SNDFILE* file = sf_open((dir + "/sound.wav").c_str(), SFM_READ, &info);
  if (!file) {
    ADD_FAILURE() << "no sound file";
    return {};
  }
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.samplerate, 44100);
  Bytes samples(size_t(info.frames));
  samples.resize(size_t(sf_read_raw(file, samples.data(), sf_count_t(samples.size()))));
  sf_close(file);
  return samples;
}

// The spread (largest minus smallest sample) over frames [first, last).
int Spread(const Bytes& samples, size_t first, size_t last) {
  size_t begin = std::min(first * kSamplesPerFrame, samples.size());
  size_t end = std::min(last * kSamplesPerFrame, samples.size());
  if (begin == end) return -1;
  auto [low, high] = std::minmax_element(samples.begin() + long(begin), samples.begin() + long(end));
  return int(*high) - int(*low);
}

struct Picture {
  int width = 0, height = 0;
  Bytes rgb;
  // The RGB bytes of lines [first, last).
  Bytes Lines(int first, int last) const {
    return Bytes(rgb.begin() + long(first) * width * 3, rgb.begin() + long(last) * width * 3);
  }
};

Picture Screenshot(const std::string& name, int frames) {
  std::string image = CopyDemo(name);
  std::string png = std::filesystem::path(image).parent_path() / "frame.png";
  EXPECT_EQ(RunRunner("--no-save --no-sound --frames " + std::to_string(frames) + " --png " + png + " " + image), 0);
  png_image info;
  std::memset(&info, 0, sizeof info);
  info.version = PNG_IMAGE_VERSION;
  Picture picture;
  if (!png_image_begin_read_from_file(&info, png.c_str())) {
    ADD_FAILURE() << "no picture";
    return picture;
  }
  info.format = PNG_FORMAT_RGB;
  picture.width = int(info.width);
  picture.height = int(info.height);
  picture.rgb.assign(PNG_IMAGE_SIZE(info), 0);
  EXPECT_TRUE(png_image_finish_read(&info, nullptr, picture.rgb.data(), 0, nullptr));
  return picture;
}

TEST(DemoCartridge, DPadMovesTheCreatureTwoPixelsAFrameWithinTheField) {
  struct Case {
    const char* button;
    int frames_held;
    int dx, dy;  // expected movement, at 2 pixels a frame
  };
  const Case cases[] = {
      {"Right", 30, +60, 0},
      {"Left", 30, -60, 0},
      {"Down", 20, 0, +40},
      {"Up", 30, 0, -60},
      {"Left", 100, 8 - kStartX, 0},  // stops at the left edge, x = 8
      {"Down", 60, 0, 220 - kStartY},   // stops above the bottom, y = 220
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " for " + std::to_string(c.frames_held) + " frames");
    // Held from frame 10, released after frames_held frames; the run goes on
    // for 20 frames more, so the creature must have stopped again.
    std::string script = "10 " + std::string(c.button) + "\n" + std::to_string(10 + c.frames_held) + " -\n";
    Bytes ram = RunWithButtons("move" + std::to_string(serial++), script, 10 + c.frames_held + 20);
    ASSERT_EQ(ram.size(), kWorkRamSize + 8192);
    // One frame's read may fall either side of an edge of the script.
    int dx = int(ram[kCreatureX]) - kStartX;
    int dy = int(ram[kCreatureY]) - kStartY;
    EXPECT_NEAR(dx, c.dx, 2);
    EXPECT_NEAR(dy, c.dy, 2);
    EXPECT_EQ(dx % 2, 0);
    EXPECT_EQ(dy % 2, 0);
  }
}

TEST(DemoCartridge, TheCreatureStaysPutWithoutButtons) {
  Bytes ram = RunWithButtons("still", "", 60);
  ASSERT_EQ(ram.size(), kWorkRamSize + 8192);
  EXPECT_EQ(ram[kCreatureX], kStartX);
  EXPECT_EQ(ram[kCreatureY], kStartY);
}

TEST(DemoCartridge, SilentUntilAButtonMakesASound) {
  Bytes quiet = RecordSound("quiet", "", 60);
  ASSERT_EQ(quiet.size(), 60 * kSamplesPerFrame);
  EXPECT_EQ(Spread(quiet, 0, 60), 0);

  // A: pulse note, B: triangle note, Select: noise burst, Start: the tune.
  // The triangle's E4 lies below the console's 440 Hz high-pass filter,
  // which takes about half of its swing.
  struct Case {
    const char* button;
    int min_spread;
  };
  for (const Case& c : {Case{"A", 20}, Case{"B", 10}, Case{"Select", 2}, Case{"Start", 20}}) {
    SCOPED_TRACE(c.button);
    Bytes sound = RecordSound(std::string("button") + c.button, "20 " + std::string(c.button) + "\n22 -\n", 60);
    ASSERT_EQ(sound.size(), 60 * kSamplesPerFrame);
    EXPECT_EQ(Spread(sound, 0, 20), 0) << "sound before the button";
    EXPECT_GE(Spread(sound, 21, 35), c.min_spread) << "no sound after the button";
  }
}

TEST(DemoCartridge, TheTuneLoopsUntilStartStopsIt) {
  // One pass of the tune is 32 rows of 8 frames: 256 frames.
  Bytes sound = RecordSound("tune", "20 Start\n22 -\n330 Start\n332 -\n", 400);
  ASSERT_EQ(sound.size(), 400 * kSamplesPerFrame);
  for (size_t first = 30; first < 330; first += 50) {
    SCOPED_TRACE("frames from " + std::to_string(first));
    EXPECT_GT(Spread(sound, first, first + 50), 20);
  }
  EXPECT_EQ(Spread(sound, 340, 400), 0) << "still playing after the second Start";
}

TEST(DemoCartridge, StatusBarStaysWhileTheAreaBelowTheSpriteZeroSplitScrolls) {
  Picture early = Screenshot("early", 100);
  Picture later = Screenshot("later", 140);
  ASSERT_EQ(early.width, 256);
  ASSERT_EQ(early.height, 240);
  ASSERT_EQ(later.width, 256);
  ASSERT_EQ(later.height, 240);
  // Lines 0-23 hold the status text (the split comes on line 25, in the bar).
  EXPECT_EQ(early.Lines(0, 24), later.Lines(0, 24));
  // The sky, title, mountains and ground below it have moved on by 40 pixels.
  EXPECT_NE(early.Lines(32, 240), later.Lines(32, 240));
  // ...and a line of the ground is the same line shifted left by 40 pixels.
  Bytes line_early = early.Lines(200, 201), line_later = later.Lines(200, 201);
  std::rotate(line_early.begin(), line_early.begin() + 40 * 3, line_early.end());
  EXPECT_EQ(line_early, line_later);
}

TEST(DemoCartridge, StartCounterGrowsAcrossRunsThroughTheSaveFile) {
  std::string image = CopyDemo("save");
  std::string dir = std::filesystem::path(image).parent_path();
  std::string save = dir + "/demo.srm";
  auto starts_after_run = [&](int run) {
    std::string dump = dir + "/ram" + std::to_string(run) + ".bin";
    EXPECT_EQ(RunRunner("--no-sound --frames 10 --dump-ram " + dump + " " + image), 0);
    Bytes ram = ReadFileBytes(dump);
    if (ram.size() != kWorkRamSize + 8192) {
      ADD_FAILURE() << "no RAM dump";
      return -1;
    }
    const u8* save_ram = &ram[kWorkRamSize];
    EXPECT_EQ(save_ram[0], 'C');
    EXPECT_EQ(save_ram[1], 'V');
    return save_ram[2] | save_ram[3] << 8;
  };
  EXPECT_EQ(starts_after_run(1), 1);
  EXPECT_TRUE(std::filesystem::exists(save));
  EXPECT_EQ(starts_after_run(2), 2);
  EXPECT_EQ(starts_after_run(3), 3);

  // A save file of garbage (8192 bytes of $5A, written with marker $01)
  // fails the signature test: counting starts again at 1.
  Bytes garbage(8193, 0x5A);
  garbage[0] = 0x01;
  WriteFile(save, garbage);
  EXPECT_EQ(starts_after_run(4), 1);
  EXPECT_EQ(starts_after_run(5), 2);
}

}  // namespace
