// --save-state and --load-state: a run of N frames saved and a run of M more
// from that state end exactly as one run of N + M frames (RAM, picture and
// the sound of the M frames), and a state that does not belong is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/cart.h"
#include "tests/support/runner_kit.h"

namespace {

// The first run covers frames [0, first) and the resumed one the next more frames. One script
// serves both parts, so its frame numbers count from the start of the whole run, not from the
// loaded state.
struct Case {
  std::string rom;
  int first, more;
  std::string script;  // button script lines, "" for none
};

// A failed ASSERT here returns only from this helper, so the caller's loop still goes on to the
// next cartridge.
void ExpectResumedRunMatches(const Case& c) {
  SCOPED_TRACE(c.rom);
  const std::string dir = TempDir();
  std::string input;
  if (!c.script.empty()) {
    std::vector<u8> text(c.script.begin(), c.script.end());
    WriteFile(dir + "/buttons.txt", text);
    input = " --input " + dir + "/buttons.txt";
  }
  // All three runs share these options, so they differ only in frame count, state and output
  // files.
  const std::string common = " --no-save" + input + " ";
  Outcome straight = RunBinary("--frames " + std::to_string(c.first + c.more) + common + "--dump-ram " + dir +
                               "/straight.ram --png " + dir + "/straight.png --wav " + dir + "/straight.wav " + c.rom);
  ASSERT_EQ(straight.status, 0) << straight.err;
  Outcome saved = RunBinary("--frames " + std::to_string(c.first) + common + "--save-state " + dir + "/state " + c.rom);
  ASSERT_EQ(saved.status, 0) << saved.err;
  Outcome resumed = RunBinary("--frames " + std::to_string(c.more) + common + "--load-state " + dir +
                              "/state --dump-ram " + dir + "/resumed.ram --png " + dir + "/resumed.png --wav " + dir +
                              "/resumed.wav " + c.rom);
  ASSERT_EQ(resumed.status, 0) << resumed.err;

  EXPECT_EQ(ReadFileBytes(dir + "/resumed.ram"), ReadFileBytes(dir + "/straight.ram")) << "RAM";
  EXPECT_EQ(ReadFileBytes(dir + "/resumed.png"), ReadFileBytes(dir + "/straight.png")) << "picture";
  std::vector<u8> all = WavSamples(dir + "/straight.wav"), tail = WavSamples(dir + "/resumed.wav");
  // This holds only if every frame gives the same number of samples: for 120 + 80 frames the tail
  // is 80/200 of the whole. It must be an ASSERT, since a tail longer than the whole would put the
  // start of the comparison below before the first sample.
  ASSERT_EQ(tail.size(), all.size() * size_t(c.more) / size_t(c.first + c.more));
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), all.end() - long(tail.size()))) << "sound";
}

TEST(RunnerStates, ResumedRunsEndAsOneRun) {
  const std::string demo = std::string(CORVANE_BINARY_DIR) + "/nes/demo.nes";
  const Case cases[] = {
      {demo, 120, 80, "30 Right\n90 Start\n92 -\n150 A\n152 -\n170 Select\n171 -\n"},
      {TestRom("tune"), 37, 50, ""},
      {TestRom("pads"), 10, 30, "5 A+B\n12 Up\n25 -\n"},
      {TestRom("mmc3_split"), 61, 20, ""},
      // Across the console's reset button: saved before it and after it.
      {TestRom("status_reset"), 8, 30, "14 Reset\n"},
      {TestRom("status_reset"), 20, 15, "14 Reset\n"},
  };
  for (const Case& c : cases) ExpectResumedRunMatches(c);
}

TEST(RunnerStates, AStateThatDoesNotBelongIsRefused) {
  const std::string dir = TempDir();
  ASSERT_EQ(RunBinary("--frames 5 --no-save --save-state " + dir + "/tune.state " + TestRom("tune")).status, 0);
  Outcome other = RunBinary("--frames 5 --no-save --load-state " + dir + "/tune.state " + TestRom("pads"));
  EXPECT_EQ(other.status, 1);
  EXPECT_NE(other.err.find("another cartridge"), std::string::npos) << other.err;

  std::vector<u8> state = ReadFileBytes(dir + "/tune.state");
  ASSERT_GT(state.size(), 100u);
  state.resize(state.size() / 2);
  WriteFile(dir + "/half.state", state);
  Outcome half = RunBinary("--frames 5 --no-save --load-state " + dir + "/half.state " + TestRom("tune"));
  EXPECT_EQ(half.status, 1);
  EXPECT_NE(half.err.find("truncated"), std::string::npos) << half.err;

  // An empty file is no state either, however many frames are asked for.
  WriteFile(dir + "/empty.state", {});
  for (const char* frames : {"5", "0"}) {
    Outcome empty = RunBinary(std::string("--frames ") + frames + " --no-save --png " + dir +
                              "/empty.png --load-state " + dir + "/empty.state " + TestRom("tune"));
    EXPECT_EQ(empty.status, 1) << frames;
    EXPECT_NE(empty.err.find("not a Corvane state"), std::string::npos) << empty.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/empty.png")) << "no output of a refused run";
  }

  Outcome overItself = RunBinary("--frames 5 --no-save --load-state " + dir + "/tune.state --save-state " + dir +
                                 "/tune.state " + TestRom("tune"));
  EXPECT_EQ(overItself.status, 2) << "the state read is not written over";
}

// --frames counts from the state's frame: a count that would pass the last
// frame number is refused before any frame runs, and --bench counts the
// frames this run ran, not the state's.
TEST(RunnerStates, FramesAfterAStateAreThisRunsFrames) {
  const std::string dir = TempDir();
  ASSERT_EQ(RunBinary("--frames 5 --no-save --save-state " + dir + "/five.state " + TestRom("tune")).status, 0);
  Outcome wraps = RunBinary("--frames 4294967291 --no-save --load-state " + dir + "/five.state " + TestRom("tune"));
  EXPECT_EQ(wraps.status, 2) << wraps.err;
  EXPECT_NE(wraps.err.find("4294967291"), std::string::npos) << wraps.err;

  Outcome bench = RunBinary("--frames 3 --no-save --bench --load-state " + dir + "/five.state " + TestRom("tune"));
  ASSERT_EQ(bench.status, 0) << bench.err;
  EXPECT_EQ(bench.out.rfind("frames=3 ", 0), 0u) << bench.out;
}

// A state brings the battery RAM it was taken with: the newer save it
// replaces is kept beside it as NAME.srm.bak, as an imported one is.
TEST(RunnerStates, TheSaveAStateReplacesIsKept) {
  const std::string dir = TempDir() + "/replaced";
  std::filesystem::create_directories(dir);
  const std::string game = dir + "/counter.nes";
  WriteFile(game, ReadFileBytes(TestRom("battery_counter")));
  ASSERT_EQ(RunBinary("--frames 5 --save-state " + dir + "/early.state " + game).status, 0);
  ASSERT_EQ(RunBinary("--frames 40 " + game).status, 0);
  const std::vector<u8> newer = ReadFileBytes(dir + "/counter.srm");
  ASSERT_FALSE(newer.empty());

  Outcome loaded = RunBinary("--frames 1 --load-state " + dir + "/early.state " + game);
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  EXPECT_NE(loaded.err.find("counter.srm.bak"), std::string::npos) << loaded.err;
  EXPECT_EQ(ReadFileBytes(dir + "/counter.srm.bak"), newer);
  EXPECT_NE(ReadFileBytes(dir + "/counter.srm"), newer) << "the state's older save is the save now";
}

}  // namespace
