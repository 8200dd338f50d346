// corvane-headless end to end: pictures, RAM dumps, button scripts, the save
// file, the trace, the sound file and the exit statuses.
#include <gtest/gtest.h>
#include <png.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apu/apu.h"
#include "frontends/headless/runner.h"
#include "frontends/headless/options.h"
#include "tests/support/cart.h"
#include "tests/support/runner_kit.h"

namespace {

using Bytes = std::vector<u8>;

struct Rgb {
  int width = 0, height = 0;
  Bytes pixels;  // RGB triplets
  const u8* At(int x, int y) const { return &pixels[(size_t(y) * width + x) * 3]; }
};

bool ReadPng(const std::string& path, Rgb& out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  out.width = int(image.width);
  out.height = int(image.height);
  out.pixels.assign(PNG_IMAGE_SIZE(image), 0);
  return png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) != 0;
}

// Calls the runner in this process with the given arguments.
int RunInProcess(std::vector<std::string> args) {
  args.insert(args.begin(), "corvane-headless");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return HeadlessMain(int(args.size()), argv.data());
}

std::string NewDir() {
  static int serial = 0;
  std::string dir = TempDir() + "/runner" + std::to_string(serial++);
  std::filesystem::create_directories(dir);
  return dir;
}

// ---- The picture program (tests/asm/picture.s) ----------------------------

// Its colours, 15-bit, from the console palette.
constexpr u16 kBackdrop = 0x1EFF;  // $21
constexpr u16 kRed = 0x6CA0;       // $16, palette 0 colour 1
constexpr u16 kGreen = 0x2769;     // $2A, palette 0 colour 2
constexpr u16 kOrange = 0x7E67;    // $27, palette 1 colour 1
constexpr u16 kPale = 0x7F94;      // $38, palette 1 colour 3
constexpr u16 kWhite = 0x7FFF;     // $30, sprite colour 1

// The picture it draws, as 15-bit colours.
std::vector<u16> ExpectedPicture() {
  std::vector<u16> frame(256 * 240, kBackdrop);
  for (int y = 16; y < 24; y++) {
    for (int x = 16; x < 24; x++) frame[y * 256 + x] = kRed;     // tile 1
    for (int x = 24; x < 32; x++) frame[y * 256 + x] = kGreen;   // tile 2
    for (int x = 32; x < 40; x++) frame[y * 256 + x] = kPale;    // tile 3, palette 1
    for (int x = 40; x < 44; x++) frame[y * 256 + x] = kOrange;  // tile 4, palette 1
    for (int x = 44; x < 48; x++) frame[y * 256 + x] = kPale;
  }
  for (int y = 100; y < 108; y++) {
    for (int x = 100; x < 108; x++) frame[y * 256 + x] = kWhite;  // sprite 0
  }
  return frame;
}

u8 Wide5(unsigned c) { return u8((c << 3) | (c >> 2)); }
u8 Wide6(unsigned c) { return u8((c << 2) | (c >> 4)); }

TEST(Runner, PictureProgramAsFrameAndScreen) {
  std::string dir = NewDir();
  ASSERT_EQ(RunInProcess({"--frames", "3", "--png", dir + "/frame.png", "--screen-png", dir + "/screen.png",
                 "--no-save", TestRom("picture")}),
            0);
  std::vector<u16> expected = ExpectedPicture();

  Rgb frame;
  ASSERT_TRUE(ReadPng(dir + "/frame.png", frame));
  ASSERT_EQ(frame.width, 256);
  ASSERT_EQ(frame.height, 240);
  int wrong = 0;
  for (int y = 0; y < 240; y++) {
    for (int x = 0; x < 256; x++) {
      u16 c = expected[y * 256 + x];
      const u8* p = frame.At(x, y);
      bool same = p[0] == Wide5(c >> 10) && p[1] == Wide5((c >> 5) & 31) && p[2] == Wide5(c & 31);
      if (!same && wrong++ < 5) ADD_FAILURE() << "frame pixel " << x << "," << y;
    }
  }
  EXPECT_EQ(wrong, 0);

  // The screen: columns 8-247 of every line at rows 26-265, in 5-6-5 (the
  // lowest green bit 0); the rest of the screen black.
  Rgb screen;
  ASSERT_TRUE(ReadPng(dir + "/screen.png", screen));
  ASSERT_EQ(screen.width, 240);
  ASSERT_EQ(screen.height, 320);
  wrong = 0;
  for (int y = 0; y < 320; y++) {
    for (int x = 0; x < 240; x++) {
      u8 want[3] = {0, 0, 0};
      if (y >= 26 && y < 266) {
        u16 c = expected[(y - 26) * 256 + x + 8];
        want[0] = Wide5(c >> 10);
        want[1] = Wide6(((c >> 5) & 31) << 1);
        want[2] = Wide5(c & 31);
      }
      if (std::memcmp(screen.At(x, y), want, 3) != 0 && wrong++ < 5) {
        ADD_FAILURE() << "screen pixel " << x << "," << y;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(Runner, FrameSkipLeavesTheLastDrawnFrame) {
  // Frame 0 is drawn before the program has set the picture up (all black);
  // with seven frames skipped after it, frames 1-7 are not drawn.
  std::string dir = NewDir();
  ASSERT_EQ(RunInProcess({"--frames", "8", "--frame-skip", "7", "--png", dir + "/skip.png", TestRom("picture")}), 0);
  Rgb skipped;
  ASSERT_TRUE(ReadPng(dir + "/skip.png", skipped));
  for (u8 b : skipped.pixels) ASSERT_EQ(b, 0);

  ASSERT_EQ(RunInProcess({"--frames", "9", "--frame-skip", "7", "--png", dir + "/drawn.png", TestRom("picture")}), 0);
  Rgb drawn;
  ASSERT_TRUE(ReadPng(dir + "/drawn.png", drawn));
  const u8* p = drawn.At(104, 104);  // frame 8 is drawn: the sprite shows
  EXPECT_EQ(p[0], 0xFF);
  EXPECT_EQ(p[1], 0xFF);
  EXPECT_EQ(p[2], 0xFF);
}

// ---- The pad program (tests/asm/pads.s) -------------------------------------

TEST(Runner, ButtonScriptReachesTheProgramFrameByFrame) {
  std::string dir = NewDir();
  std::string script = dir + "/input.txt";
  std::ofstream(script) << "# pad 1\n"
                           "0 -\n"
                           "2 A+Right\n"
                           "\n"
                           "4 start   # names in any case\n"
                           "6 Up+Down+Left+B+Select\n";
  std::string dump = dir + "/ram.bin";
  ASSERT_EQ(RunInProcess({"--frames", "8", "--input", script, "--dump-ram", dump, "--no-save", TestRom("pads")}), 0);
  Bytes ram = ReadFileBytes(dump);
  ASSERT_EQ(ram.size(), 2048u + 8192u);
  // NMI n reads the buttons sampled for frame n; the run ends at the eighth
  // vertical blank before its NMI, so seven were taken.
  EXPECT_EQ(ram[0x10], 7);
  const u8 expected[7] = {0x00, 0x00, 0x81, 0x81, 0x08, 0x08, 0x76};
  for (int n = 0; n < 7; n++) EXPECT_EQ(ram[0x300 + n], expected[n]) << "frame " << n;
  // SaveRam follows WorkRam: the boot counter at $6000.
  EXPECT_EQ(ram[2048], 1);
}

TEST(Runner, SaveFileIsKeptBetweenRuns) {
  std::string dir = NewDir();
  std::string cart = dir + "/pads.nes";
  std::filesystem::copy_file(TestRom("pads"), cart);
  std::string dump = dir + "/ram.bin";
  for (int run = 1; run <= 3; run++) {
    ASSERT_EQ(RunInProcess({"--frames", "2", "--dump-ram", dump, cart}), 0);
    EXPECT_EQ(ReadFileBytes(dump)[2048], run);
  }
  EXPECT_TRUE(std::filesystem::exists(dir + "/pads.srm"));

  // --no-save neither reads nor writes it.
  Bytes before = ReadFileBytes(dir + "/pads.srm");
  ASSERT_EQ(RunInProcess({"--frames", "2", "--dump-ram", dump, "--no-save", cart}), 0);
  EXPECT_EQ(ReadFileBytes(dump)[2048], 1);
  EXPECT_EQ(ReadFileBytes(dir + "/pads.srm"), before);
}

// ---- Trace ----------------------------------------------------------------------

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "PPPP  BB BB BB  [ *]MMM operand...  A:hh X:hh Y:hh P:hh SP:hh CYC:n": the
// PC, a field of 8 for the bytes, one of 32 for the disassembly, registers.
bool TraceLineWellFormed(const std::string& line) {
  const std::string registers = "A:hh X:hh Y:hh P:hh SP:hh CYC:";
  if (line.size() < 47 + registers.size() + 1) return false;
  for (int i = 0; i < 4; i++) {
    if (!IsHexDigit(line[i])) return false;
  }
  if (line.compare(4, 2, "  ") != 0 || line[14] != ' ') return false;
  for (int i = 6; i < 14; i++) {
    if (!IsHexDigit(line[i]) && line[i] != ' ') return false;
  }
  if (line[15] != ' ' && line[15] != '*') return false;
  for (int i = 16; i < 19; i++) {
    if (line[i] < 'A' || line[i] > 'Z') return false;
  }
  for (size_t i = 0; i < registers.size(); i++) {
    char c = line[47 + i];
    if (registers[i] == 'h' ? !IsHexDigit(c) : c != registers[i]) return false;
  }
  for (size_t i = 47 + registers.size(); i < line.size(); i++) {
    if (!IsDigit(line[i])) return false;
  }
  return true;
}

TEST(Runner, TraceLines) {
  std::string dir = NewDir();
  std::string trace = dir + "/trace.txt";
  ASSERT_EQ(RunInProcess({"--frames", "1", "--trace", trace, "--no-save", TestRom("picture")}), 0);
  std::istringstream lines(ReadText(trace));
  std::vector<std::string> first;
  std::string line;
  size_t count = 0;
  u64 lastCycle = 0;
  while (std::getline(lines, line)) {
    if (first.size() < 5) first.push_back(line);
    ASSERT_TRUE(TraceLineWellFormed(line)) << line;
    u64 cycle = std::stoull(line.substr(line.find("CYC:") + 4));
    ASSERT_GT(cycle, lastCycle) << line;
    lastCycle = cycle;
    count++;
  }
  // One frame: the last instruction starts before 263 x 113 cycles after the reset.
  EXPECT_GT(count, 1000u);
  EXPECT_LT(lastCycle, 7u + 263 * 113);
  ASSERT_EQ(first.size(), 5u);
  // The program starts SEI; LDX #$FF; TXS; LDA #0; STA $2000.
  EXPECT_EQ(first[0], "8000  78        SEI                            A:00 X:00 Y:00 P:24 SP:FD CYC:7");
  EXPECT_EQ(first[1], "8001  A2 FF     LDX #$FF                       A:00 X:00 Y:00 P:24 SP:FD CYC:9");
  EXPECT_EQ(first[2], "8003  9A        TXS                            A:00 X:FF Y:00 P:A4 SP:FD CYC:11");
  EXPECT_EQ(first[3], "8004  A9 00     LDA #$00                       A:00 X:FF Y:00 P:A4 SP:FF CYC:13");
  EXPECT_EQ(first[4], "8006  8D 00 20  STA $2000                      A:00 X:FF Y:00 P:26 SP:FF CYC:15");
}

TEST(Runner, StartPcReplacesTheResetVector) {
  std::string dir = NewDir();
  std::string trace = dir + "/trace.txt";
  // $8004 is LDA #0 inside the picture program's start-up.
  ASSERT_EQ(RunInProcess({"--frames", "1", "--start-pc", "8004", "--trace", trace, "--no-save", TestRom("picture")}), 0);
  std::string text = ReadText(trace);
  EXPECT_EQ(text.substr(0, 16), "8004  A9 00     ");
  EXPECT_NE(text.find("CYC:7\n"), std::string::npos);
}

// ---- Sound ------------------------------------------------------------------------

TEST(Runner, WavHoldsTheWholeRunAsUnsigned8BitMono) {
  std::string dir = NewDir();
  std::string wav = dir + "/sound.wav";
  ASSERT_EQ(RunInProcess({"--frames", "10", "--wav", wav, "--no-save", TestRom("picture")}), 0);
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.samplerate, 44100);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
  EXPECT_EQ(info.frames, 10 * 735);
  sf_close(file);
  // The data chunk is the last thing in the file: 8-bit unsigned samples.
  Bytes bytes = ReadFileBytes(wav);
  ASSERT_GE(bytes.size(), 44u + 7350u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
}

// ---- Statuses and messages -------------------------------------------------------

TEST(RunnerBinary, ExitStatusesAndMessages) {
  std::string dir = NewDir();
  CartImage unsupported = MakeCart({.mapper = 98});
  WriteFile(dir + "/m98.nes", unsupported.bytes);
  Bytes truncated = MakeCart({}).bytes;
  truncated.resize(truncated.size() - 100);
  WriteFile(dir + "/short.nes", truncated);
  WriteFile(dir + "/bad.txt", Bytes{'0', ' ', 'A', '\n', '5', ' ', 'A', '+', 'X', '\n'});

  const struct {
    std::string args;
    int status;
    std::string err;  // expected on stderr ("" = nothing at all)
  } cases[] = {
      {"--frames 1 --no-save " + TestRom("picture"), 0, ""},
      {"--frames 1 " + dir + "/m98.nes", 1, "Mapper #98 is unsupported."},
      {"--frames 1 " + dir + "/short.nes", 1, "truncated image"},
      {"--frames 1 " + dir + "/missing.nes", 1, "file not found"},
      {"", 2, "no cartridge"},
      {"--frames", 2, "needs a value"},
      {"--frames ten x.nes", 2, "bad frame count"},
      {"--frame-skip 8 x.nes", 2, "0-7"},
      {"--start-pc 12345 x.nes", 2, "bad address"},
      {"--colour x.nes", 2, "unknown option --colour"},
      {"a.nes b.nes", 2, "more than one cartridge"},
      {"--wav x.wav --no-sound x.nes", 2, "exclude"},
      {"--input " + dir + "/bad.txt " + TestRom("picture"), 2, "line 2: unknown button \"X\""},
      {"--input " + dir + "/none.txt " + TestRom("picture"), 2, "cannot read"},
      {"--png " + dir + "/no/such/dir/x.png --frames 1 --no-save " + TestRom("picture"), 1, "cannot write"},
  };
  for (const auto& c : cases) {
    Outcome o = RunBinary(c.args);
    EXPECT_EQ(o.status, c.status) << c.args << "\n" << o.err;
    if (c.err.empty()) {
      EXPECT_EQ(o.err, "") << c.args;
    } else {
      EXPECT_NE(o.err.find(c.err), std::string::npos) << c.args << "\n" << o.err;
    }
  }

  // The unsupported board is reported once, on one line, after the file.
  Outcome o = RunBinary("--frames 1 " + dir + "/m98.nes");
  EXPECT_EQ(o.err, "corvane-headless: " + dir + "/m98.nes: Mapper #98 is unsupported.\n");
}

TEST(RunnerBinary, HelpVersionAndBench) {
  Outcome help = RunBinary("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: corvane-headless [options] CARTRIDGE\n", 0), 0u);
  for (const RunnerOption& option : kRunnerOptions) {
    EXPECT_NE(help.out.find(std::string("  ") + option.name), std::string::npos) << option.name;
  }

  Outcome version = RunBinary("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "Corvane v0.97J\n");

  Outcome bench = RunBinary("--frames 30 --bench --no-save " + TestRom("picture"));
  EXPECT_EQ(bench.status, 0);
  // frames=N seconds=S.SSS fps=F.F
  unsigned frames = 0;
  double seconds = -1, fps = -1;
  char end = 0;
  EXPECT_EQ(std::sscanf(bench.out.c_str(), "frames=%u seconds=%lf fps=%lf%c", &frames, &seconds, &fps, &end), 4)
      << bench.out;
  EXPECT_EQ(frames, 30u);
  EXPECT_GE(seconds, 0.0);
  EXPECT_GT(fps, 0.0);
  EXPECT_EQ(end, '\n');
  size_t point = bench.out.find('.');
  ASSERT_NE(point, std::string::npos);
  EXPECT_EQ(bench.out.find(' ', point), point + 4) << "seconds with three decimals: " << bench.out;
  EXPECT_EQ(bench.out.size() - bench.out.rfind('.'), 3u) << "fps with one decimal: " << bench.out;
  EXPECT_EQ(bench.err, "");  // no progress line when stderr is no terminal
}

}  // namespace
