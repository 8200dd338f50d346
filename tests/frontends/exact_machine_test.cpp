// The exact machine through the runner (--machine exact): our timing
// programs (tests/asm/exact_*.s) pass there, the register rules our other
// programs show hold there too, its states resume as one run and are
// refused by the other machine, and its trace carries the cycle and the dot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/cart.h"
#include "tests/support/runner_kit.h"

namespace {

const std::string kExact = "--machine exact ";

TEST(ExactMachine, OurTimingProgramsPass) {
  const char* const programs[] = {
      "exact_dummy_reads", "exact_dummy_writes", "exact_undocumented", "exact_interrupts",
      "exact_vbl_nmi",     "exact_dma",          "exact_frame_counter", "exact_reset",
      // The register rules of the console, which both machines keep.
      "cpu_brk_keeps_d", "apu_4017_clears_frame_irq", "ppu_status_clears_vblank", "ppu_oam_read",
      "ppu_palette_read", "ppu_open_bus", "ppu_sprite_overflow", "mmc1_power_on_chr", "mmc5_irq_enable",
  };
  for (const char* program : programs) {
    Outcome o = RunBinary(kExact + "--test-status --frames 600 " + TestRom(program));
    EXPECT_EQ(o.status, 0) << program << "\n" << o.out << o.err;
    EXPECT_NE(o.out.find("\n\npassed\nresult: passed\n"), std::string::npos) << program << "\n" << o.out;
  }
}

TEST(ExactMachine, AHaltingOpcodeStopsTheProcessorForGood) {
  // The program would pass (or fail in its NMI handler) if anything ran
  // after the halt.
  Outcome o = RunBinary(kExact + "--test-status --frames 120 " + TestRom("exact_halt"));
  EXPECT_EQ(o.status, 3) << o.out << o.err;
  EXPECT_NE(o.out.find("still running after 120 frames"), std::string::npos) << o.out;
}

TEST(ExactMachine, ResumedRunsEndAsOneRun) {
  const std::string demo = std::string(CORVANE_BINARY_DIR) + "/nes/demo.nes";
  struct Case {
    std::string rom;
    int first, more;
  };
  const Case cases[] = {{demo, 100, 60}, {TestRom("tune"), 37, 50}, {TestRom("mmc3_split"), 61, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rom);
    const std::string dir = TempDir();
    const std::string common = kExact + "--no-save ";
    ASSERT_EQ(RunBinary(common + "--frames " + std::to_string(c.first + c.more) + " --dump-ram " + dir +
                        "/straight.ram --png " + dir + "/straight.png --wav " + dir + "/straight.wav " + c.rom)
                  .status,
              0);
    ASSERT_EQ(RunBinary(common + "--frames " + std::to_string(c.first) + " --save-state " + dir + "/state " + c.rom)
                  .status,
              0);
    Outcome resumed = RunBinary(common + "--frames " + std::to_string(c.more) + " --load-state " + dir +
                                "/state --dump-ram " + dir + "/resumed.ram --png " + dir + "/resumed.png --wav " +
                                dir + "/resumed.wav " + c.rom);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(ReadFileBytes(dir + "/resumed.ram"), ReadFileBytes(dir + "/straight.ram")) << "RAM";
    EXPECT_EQ(ReadFileBytes(dir + "/resumed.png"), ReadFileBytes(dir + "/straight.png")) << "picture";
    std::vector<u8> all = WavSamples(dir + "/straight.wav"), tail = WavSamples(dir + "/resumed.wav");
    ASSERT_EQ(tail.size(), all.size() * size_t(c.more) / size_t(c.first + c.more));
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), all.end() - long(tail.size()))) << "sound";
  }
}

TEST(ExactMachine, EachMachineRefusesTheOthersStates) {
  const std::string dir = TempDir();
  const std::string rom = TestRom("tune");
  struct Case {
    const char* taken;
    const char* loading;
    const char* message;
  };
  const Case cases[] = {
      {"exact", "specified", "the state was taken in the exact machine, not the specified one"},
      {"specified", "exact", "the state was taken in the specified machine, not the exact one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.taken);
    const std::string state = dir + "/" + c.taken + ".state";
    ASSERT_EQ(RunBinary(std::string("--machine ") + c.taken + " --frames 5 --no-save --save-state " + state + " " + rom)
                  .status,
              0);
    Outcome o = RunBinary(std::string("--machine ") + c.loading + " --frames 5 --no-save --load-state " + state + " " +
                          rom);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
  }
}

TEST(ExactMachine, TheTraceCarriesTheCycleAndTheDot) {
  const std::string dir = TempDir();
  ASSERT_EQ(RunBinary(kExact + "--frames 1 --no-save --trace " + dir + "/trace " + TestRom("status_pass")).status, 0);
  const std::string trace = ReadText(dir + "/trace");
  const std::string first = trace.substr(0, trace.find('\n'));
  // Three cycles of waiting and the reset sequence's 7 are 30 dots of line 0.
  EXPECT_NE(first.find(" CYC:10 PPU:0,30"), std::string::npos) << first;
  // The lines that follow count up: the second instruction (SEI, 2 cycles
  // in our programs) starts 6 dots later.
  const size_t second = trace.find('\n') + 1;
  const std::string next = trace.substr(second, trace.find('\n', second) - second);
  EXPECT_NE(next.find(" CYC:12 PPU:0,36"), std::string::npos) << next;
}

TEST(ExactMachine, TheRunnerTakesOnlyTheTwoMachines) {
  Outcome bad = RunBinary("--machine fast --frames 1 " + TestRom("status_pass"));
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("machine must be specified or exact, not \"fast\""), std::string::npos) << bad.err;
  EXPECT_EQ(RunBinary("--machine specified --test-status " + TestRom("status_pass")).status, 0);
}

// scripts/conformance.sh --machine: the programs run on the machine named.
TEST(ExactMachine, TheConformanceScriptRunsTheMachineNamed) {
  namespace fs = std::filesystem;
  const std::string dir = TempDir() + "/exact_collection";
  fs::create_directories(dir);
  fs::copy_file(TestRom("exact_dummy_reads"), dir + "/dummy.nes", fs::copy_options::overwrite_existing);
  fs::copy_file(TestRom("exact_halt"), dir + "/halt.nes", fs::copy_options::overwrite_existing);
  const std::string script = std::string(CORVANE_SOURCE_DIR) + "/scripts/conformance.sh";
  const std::string runner = std::string(CORVANE_BINARY_DIR) + "/corvane-headless";
  const std::string out = dir + ".txt";
  auto run = [&](const std::string& machine) {
    return std::system(("bash " + script + " --runner " + runner + " --frames 30 --jobs 2 " + machine + dir + " >" +
                        out + " 2>&1")
                           .c_str());
  };
  ASSERT_EQ(run("--machine exact "), 0) << ReadText(out);
  EXPECT_EQ(ReadText(out),
            "PASS  dummy.nes\n"
            "NONE  halt.nes  still running after 30 frames\n"
            "2 programs: 1 passed, 0 failed, 1 without a verdict, 0 without a test status, 0 could not be run\n");
  ASSERT_EQ(run(""), 0) << ReadText(out);
  EXPECT_EQ(ReadText(out).substr(0, 16), "FAIL  dummy.nes ") << ReadText(out);
  EXPECT_NE(run("--machine fast "), 0);
}

}  // namespace
