// corvane-headless --test-status: the protocol bytes as read from battery
// RAM, the option, whole runs of our own protocol programs
// (tests/asm/status_*.s), and scripts/conformance.sh over a folder of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "frontends/headless/options.h"
#include "frontends/headless/test_status.h"
#include "tests/support/cart.h"
#include "tests/support/runner_kit.h"

namespace {

// Pads to 8 KB with zeros, which also end any text in head. An empty head becomes a status byte of
// 0 with no signature, the case that must not count as a pass.
std::vector<u8> Ram(std::vector<u8> head) {
  head.resize(0x2000, 0);
  return head;
}

TEST(TestStatus, VerdictsFromTheProtocolBytes) {
  const struct {
    const char* name;
    std::vector<u8> bytes;
    TestVerdict verdict;
    bool final;
    int exit;
  } cases[] = {
      {"passed", {0x00, 0xDE, 0xB0, 0x61}, TestVerdict::kPassed, true, 0},
      {"failed with code 2", {0x02, 0xDE, 0xB0, 0x61}, TestVerdict::kFailed, true, 1},
      {"code $FF is a failure too", {0xFF, 0xDE, 0xB0, 0x61}, TestVerdict::kFailed, true, 1},
      {"running", {0x80, 0xDE, 0xB0, 0x61}, TestVerdict::kRunning, false, 3},
      {"reset wanted", {0x81, 0xDE, 0xB0, 0x61}, TestVerdict::kResetWanted, false, 3},
      {"a 0 without the signature is no pass", {0x00, 0xDE, 0xB0, 0x60}, TestVerdict::kNoSignature, false, 3},
      {"empty battery RAM", {}, TestVerdict::kNoSignature, false, 3},
  };
  for (const auto& c : cases) {
    std::vector<u8> ram = Ram(c.bytes);
    TestStatus status = ReadTestStatus(ram);
    EXPECT_EQ(status.verdict, c.verdict) << c.name;
    EXPECT_EQ(TestStatusFinal(ram), c.final) << c.name;
    EXPECT_EQ(TestStatusExitCode(status.verdict), c.exit) << c.name;
  }
  // Too short to hold the signature.
  const u8 tiny[2] = {0, 0xDE};
  EXPECT_EQ(ReadTestStatus(tiny).verdict, TestVerdict::kNoSignature);
  EXPECT_FALSE(TestStatusFinal(tiny));
}

TEST(TestStatus, TextIsMadePrintable) {
  // The first 0 ends the text, so the y after it is lost. An escape goes as a whole, from 0x1B to
  // its final m, not just its first byte. Newline and tab stay, other control bytes vanish, and
  // 0xC1 turns into a single question mark.
  const struct {
    const char* name;
    std::vector<u8> text;
    std::string want;
  } cases[] = {
      {"plain lines", {'o', 'k', '\n', '\t', 'x', 0, 'y'}, "ok\n\tx"},
      {"colour escapes go", {0x1B, '[', '0', ';', '3', '7', 'm', 'A', 0x1B, '[', 'm', 'B', 0}, "AB"},
      {"control bytes go, high bytes show as ?", {'a', 0x07, 0x0D, 'b', 0xC1, 'c', 0}, "ab?c"},
      {"an escape cut off by the terminator", {'a', 0x1B, '[', '3', 0, 'z'}, "a"},
  };
  for (const auto& c : cases) {
    // The status and signature fill the first four bytes, so the text pushed after them starts at
    // offset 4, where the reader looks for it.
    std::vector<u8> head = {0x00, 0xDE, 0xB0, 0x61};
    for (u8 b : c.text) head.push_back(b);
    EXPECT_EQ(ReadTestStatus(Ram(head)).text, c.want) << c.name;
  }
  // Without a terminator the text ends with battery RAM.
  std::vector<u8> full(0x2000, 'x');
  // Only the four header bytes are replaced, so no 0 is left anywhere and the text runs for 0x2000
  // - 4 = 8188 characters. Reading on for a terminator would leave the buffer.
  full[0] = 0x01;
  full[1] = 0xDE;
  full[2] = 0xB0;
  full[3] = 0x61;
  EXPECT_EQ(ReadTestStatus(full).text, std::string(0x2000 - 4, 'x'));
}

// argv points into the strings of args, so the program name has to be inserted before the pointers
// are taken: an insertion moves the strings. The by-value copy gives the parser writable
// characters and lives until it returns.
bool Parse(std::vector<std::string> args, RunnerOptions& options, std::string& error) {
  args.insert(args.begin(), "corvane-headless");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return ParseRunnerOptions(int(argv.size()), argv.data(), options, error);
}

TEST(TestStatus, OptionAndItsFrameLimit) {
  const struct {
    std::vector<std::string> args;
    u32 frames;
  } cases[] = {
      {{"--test-status", "t.nes"}, 6000},
      {{"--test-status", "--frames", "50", "t.nes"}, 50},
      {{"--frames=50", "--test-status", "t.nes"}, 50},
      {{"--frames", "600", "--test-status", "t.nes"}, 600},
  };
  for (const auto& c : cases) {
    RunnerOptions o;
    std::string error;
    ASSERT_TRUE(Parse(c.args, o, error)) << error;
    EXPECT_TRUE(o.testStatus);
    EXPECT_EQ(o.frames, c.frames) << c.args[1];
  }
  RunnerOptions o;
  std::string error;
  EXPECT_FALSE(Parse({"--test-status=yes", "t.nes"}, o, error));
  EXPECT_NE(error.find("takes no value"), std::string::npos) << error;
  // --help describes the option and its exit statuses.
  const std::string usage = RunnerUsage();
  EXPECT_NE(usage.find("--test-status"), std::string::npos);
  EXPECT_NE(usage.find("3 no verdict"), std::string::npos);
}

TEST(TestStatusRun, OurProtocolPrograms) {
  const struct {
    std::string args;
    int status;
    std::string out;
  } cases[] = {
      {TestRom("status_pass"), 0, "one plus one\n\nshift left\n\npassed\nresult: passed\n"},
      {TestRom("status_fail"), 1, "counting frames\n\nthree is four\n\nfailed, got $03\nresult: failed with code 2\n"},
      {"--frames 50 " + TestRom("status_running"), 3,
       "waiting for ever\n\nresult: no verdict, still running after 50 frames\n"},
      {TestRom("status_running"), 3, "waiting for ever\n\nresult: no verdict, still running after 6000 frames\n"},
      // The runner presses the reset button when the program asks, and the
      // program goes on to its result.
      {TestRom("status_reset"), 0,
       "pulse length running\n\npress reset\nstack pointer 3 down\n\nI flag set\n\nframe interrupt flag cleared\n\n"
       "no NMI after the reset\n\n"
       "sound channels silenced\n\npassed\nresult: passed\n"},
      {"--frames 8 " + TestRom("status_reset"), 3,
       "pulse length running\n\npress reset\nresult: no verdict, the program asks for the reset button\n"},
      {TestRom("smoke"), 3, "result: no verdict, no test status at $6000 (no DE B0 61 at $6001)\n"},
  };
  for (const auto& c : cases) {
    Outcome o = RunBinary("--test-status " + c.args);
    EXPECT_EQ(o.status, c.status) << c.args << "\n" << o.err;
    EXPECT_EQ(o.out, c.out) << c.args;
    EXPECT_EQ(o.err, "") << c.args;
  }
  // A cartridge that cannot be run is a failure, never "no verdict".
  Outcome missing = RunBinary("--test-status " + TempDir() + "/missing.nes");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
}

TEST(TestStatusRun, EndsAtTheVerdict) {
  // --bench counts the frames run: the program passes in its first frame
  // and fails after three.
  const struct {
    const char* program;
    unsigned most;
  } cases[] = {{"status_pass", 1}, {"status_fail", 5}, {"status_reset", 30}};
  for (const auto& c : cases) {
    Outcome o = RunBinary("--test-status --bench " + TestRom(c.program));
    unsigned frames = 0;
    ASSERT_EQ(std::sscanf(o.out.c_str(), "frames=%u", &frames), 1) << o.out;
    EXPECT_GE(frames, 1u) << c.program;
    EXPECT_LE(frames, c.most) << c.program;
  }
}

// Reset in a button script is the console's button: the program that asks
// for it goes on to pass; without it, it still waits.
TEST(TestStatusRun, ResetInAButtonScript) {
  const std::string dir = TempDir();
  for (const auto& [script, status] : {std::pair<std::string, u8>{"14 Reset\n", 0x00}, {"14 A\n", 0x81}}) {
    WriteFile(dir + "/buttons.txt", std::vector<u8>(script.begin(), script.end()));
    Outcome o = RunBinary("--frames 40 --no-save --input " + dir + "/buttons.txt --dump-ram " + dir + "/ram " +
                          TestRom("status_reset"));
    ASSERT_EQ(o.status, 0) << o.err;
    std::vector<u8> ram = ReadFileBytes(dir + "/ram");
    ASSERT_EQ(ram.size(), 0x800u + 0x2000u);
    EXPECT_EQ(ram[0x800], status) << script;
  }
}

// A verdict left in the save file by an earlier run is not this run's.
TEST(TestStatusRun, TheSaveFileIsNeitherReadNorWritten) {
  std::string dir = TempDir() + "/status_save";
  std::filesystem::create_directories(dir);
  auto withBattery = [](const std::string& program) {
    std::vector<u8> image = ReadFileBytes(TestRom(program));
    // Bit 1 of byte 6 in the iNES header marks battery-backed RAM; with it set, an ordinary run
    // writes the save file.
    image[6] |= 0x02;
    return image;
  };
  // Both programs are written to the same cartridge path in turn, so the second run finds the save
  // of the first beside it.
  const std::string cart = dir + "/t.nes", save = dir + "/t.srm";
  WriteFile(cart, withBattery("status_pass"));
  ASSERT_EQ(RunBinary("--frames 5 " + cart).status, 0);  // an ordinary run keeps a save
  const std::vector<u8> kept = ReadFileBytes(save);
  // Two empty vectors would compare equal at the end and prove nothing, so the save must hold
  // something first.
  ASSERT_FALSE(kept.empty());

  WriteFile(cart, withBattery("status_running"));
  Outcome o = RunBinary("--test-status --frames 20 " + cart);
  EXPECT_EQ(o.status, 3) << o.out;
  EXPECT_NE(o.out.find("still running after 20 frames"), std::string::npos) << o.out;
  EXPECT_EQ(ReadFileBytes(save), kept);
}

// scripts/conformance.sh over a folder of our programs: one line each, in
// path order, and the summary.
TEST(Conformance, OneLinePerProgramAndASummary) {
  namespace fs = std::filesystem;
  const std::string dir = TempDir() + "/collection";
  const struct {
    const char* path;
    const char* program;
  } files[] = {
      {"a/pass.nes", "status_pass"},       {"a/fail.nes", "status_fail"},
      {"b/running.nes", "status_running"}, {"b/reset.nes", "status_reset"},
      {"plain.nes", "smoke"},              {"sprite_overflow_tests/old.nes", "ram_result"},
  };
  for (const auto& f : files) {
    fs::create_directories(fs::path(dir + "/" + f.path).parent_path());
    fs::copy_file(TestRom(f.program), dir + "/" + f.path, fs::copy_options::overwrite_existing);
  }
  WriteFile(dir + "/junk.nes", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});

  const std::string script = std::string(CORVANE_SOURCE_DIR) + "/scripts/conformance.sh";
  const std::string runner = std::string(CORVANE_BINARY_DIR) + "/corvane-headless";
  const std::string out = dir + ".txt";
  const std::string command =
      "bash " + script + " --runner " + runner + " --frames 30 --jobs 2 " + dir + " >" + out + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadText(out);
  EXPECT_EQ(ReadText(out),
            "FAIL  a/fail.nes  code 2: three is four\n"
            "PASS  a/pass.nes\n"
            "PASS  b/reset.nes\n"
            "NONE  b/running.nes  still running after 30 frames\n"
            "ERR   junk.nes  not an NES cartridge image\n"
            "----  plain.nes  no test status\n"
            "PASS  sprite_overflow_tests/old.nes  (RAM $F8)\n"
            "7 programs: 3 passed, 1 failed, 1 without a verdict, 1 without a test status, 1 could not be run\n");

  EXPECT_NE(std::system(("bash " + script + " " + dir + "/none >/dev/null 2>&1").c_str()), 0);
}

}  // namespace
