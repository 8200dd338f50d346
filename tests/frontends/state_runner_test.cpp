// --save-state and --load-state: a run of N frames saved and a run of M more
// from that state end exactly as one run of N + M frames (RAM, picture and
// the sound of the M frames), and a state that does not belong is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/cart.h"
#include "tests/support/runner_kit.h"

namespace {

struct Case {
  std::string rom;
  int first, more;
  std::string script;  // button script lines, "" for none
};

void ExpectResumedRunMatches(const Case& c) {
  SCOPED_TRACE(c.rom);
  const std::string dir = TempDir();
  std::string input;
  if (!c.script.empty()) {
    std::vector<u8> text(c.script.begin(), c.script.end());
    WriteFile(dir + "/buttons.txt", text);
    input = " --input " + dir + "/buttons.txt";
  }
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

  Outcome overItself = RunBinary("--frames 5 --no-save --load-state " + dir + "/tune.state --save-state " + dir +
                                 "/tune.state " + TestRom("tune"));
  EXPECT_EQ(overItself.status, 2) << "the state read is not written over";
}

}  // namespace
