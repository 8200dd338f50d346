// The runner's option parser, button scripts and instruction disassembly.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "frontends/headless/options.h"
#include "frontends/headless/script.h"
#include "frontends/headless/trace.h"

namespace {

// Feeds text and bytes held in memory to three parts of the headless runner and compares the
// results with tables of cases. Option tests go through Parse, which puts the program name in
// front and hands the parser a C-style argument array. Script tests parse a whole text, then ask
// for the buttons held at given frames. Disassembly tests pass an address and three bytes, and
// check both the text and the instruction length. The array Parse builds points into its own copy
// of the arguments and has no closing null, so the parser has to go by the count.
bool Parse(std::vector<std::string> args, RunnerOptions& options, std::string& error) {
  args.insert(args.begin(), "corvane-headless");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return ParseRunnerOptions(int(argv.size()), argv.data(), options, error);
}

// One options object serves all the calls, so the defaults are checked after the first, before
// another option has been set. Later checks look only at fields their own call sets.
TEST(RunnerOptions, AcceptedForms) {
  RunnerOptions o;
  std::string error;
  ASSERT_TRUE(Parse({"game.nes"}, o, error)) << error;
  EXPECT_EQ(o.frames, 600u);
  // -1 lies outside the accepted range 0-7, so it cannot be mistaken for a given value.
  EXPECT_EQ(o.frameSkip, -1);
  EXPECT_FALSE(o.hasStartPc);
  EXPECT_EQ(o.cartridge, "game.nes");

  // Mixes both ways to give a value, --png=a.png and --screen-png s.png. 7 is the largest frame
  // skip, and the address mixes upper and lower case digits.
  ASSERT_TRUE(Parse({"--frames", "12", "--png=a.png", "--screen-png", "s.png", "--dump-ram", "r.bin",
                     "--trace", "t.txt", "--input", "i.txt", "--wav", "w.wav", "--frame-skip", "7",
                     "--no-save", "--bench", "--start-pc", "$c0F1", "--import-sav", "in.sav",
                     "--export-sav=out.sav", "game.nes"},
                    o, error))
      << error;
  EXPECT_EQ(o.frames, 12u);
  EXPECT_EQ(o.png, "a.png");
  EXPECT_EQ(o.screenPng, "s.png");
  EXPECT_EQ(o.dumpRam, "r.bin");
  EXPECT_EQ(o.trace, "t.txt");
  EXPECT_EQ(o.input, "i.txt");
  EXPECT_EQ(o.wav, "w.wav");
  EXPECT_EQ(o.frameSkip, 7);
  EXPECT_TRUE(o.noSave);
  EXPECT_TRUE(o.bench);
  EXPECT_TRUE(o.hasStartPc);
  EXPECT_EQ(o.startPc, 0xC0F1);
  EXPECT_EQ(o.importSav, "in.sav");
  EXPECT_EQ(o.exportSav, "out.sav");

  // Addresses are hexadecimal with or without a prefix: plain 8000 means $8000, not decimal, and a
  // lone f is padded to $000F.
  const struct {
    const char* text;
    u16 pc;
  } pcs[] = {{"8000", 0x8000}, {"0x1234", 0x1234}, {"f", 0x000F}, {"$FFFF", 0xFFFF}};
  for (const auto& c : pcs) {
    ASSERT_TRUE(Parse({"--start-pc", c.text, "x.nes"}, o, error)) << c.text;
    EXPECT_EQ(o.startPc, c.pc) << c.text;
  }

  // "--" ends the options; --help and --version need no cartridge.
  ASSERT_TRUE(Parse({"--no-sound", "--", "--odd-name.nes"}, o, error)) << error;
  EXPECT_TRUE(o.noSound);
  // Without the "--" before it, a name with leading dashes would be taken for an option.
  EXPECT_EQ(o.cartridge, "--odd-name.nes");
  ASSERT_TRUE(Parse({"--help"}, o, error));
  EXPECT_TRUE(o.help);
  ASSERT_TRUE(Parse({"--version"}, o, error));
  EXPECT_TRUE(o.version);
}

TEST(RunnerOptions, Refused) {
  // Each message is a part of the expected error text. Several cases sit just past a limit:
  // 4294967296 is 2^32, one more than a 32-bit frame count holds, and 10000 is read as $10000, one
  // more than a 16-bit address. --frame is refused, so a shortened option name does not stand for
  // the full one.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "no cartridge"},
      {{"--frames", "5"}, "no cartridge"},
      {{"--frames"}, "needs a value"},
      {{"--frames", "-1", "x.nes"}, "bad frame count"},
      {{"--frames", "4294967296", "x.nes"}, "bad frame count"},
      {{"--frames", "", "x.nes"}, "bad frame count"},
      {{"--frame-skip", "8", "x.nes"}, "0-7"},
      {{"--frame-skip", "x", "x.nes"}, "0-7"},
      {{"--start-pc", "10000", "x.nes"}, "bad address"},
      {{"--start-pc", "12G4", "x.nes"}, "bad address"},
      {{"--start-pc", "$", "x.nes"}, "bad address"},
      {{"--png", "", "x.nes"}, "needs a file name"},
      {{"--bench=1", "x.nes"}, "takes no value"},
      {{"--frame", "1", "x.nes"}, "unknown option --frame"},
      {{"-f", "x.nes"}, "unknown option -f"},
      {{"a.nes", "b.nes"}, "more than one cartridge"},
      {{"--wav", "w.wav", "--no-sound", "x.nes"}, "exclude"},
  };
  for (const auto& c : cases) {
    // Fresh for each case, so that no setting or message is left over from the one before.
    RunnerOptions o;
    std::string error;
    EXPECT_FALSE(Parse(c.args, o, error)) << c.message;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

// Every row of the option table parses in both forms, comes back through
// the written command line (the option fuzz target's round trip), is in
// --help, and is named in the README and in the option fuzz target's
// dictionary: a new row that one of them lacks fails here.
TEST(RunnerOptions, EveryOptionOfTheTableRoundTripsAndIsNamed) {
  auto read = [](const char* path) {
    std::FILE* f = std::fopen((std::string(CORVANE_SOURCE_DIR) + "/" + path).c_str(), "rb");
    std::string text;
    if (!f) return text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
    return text;
  };
  const std::string readme = read("README.md"), dict = read("fuzz/options.dict");
  ASSERT_FALSE(readme.empty());
  ASSERT_FALSE(dict.empty());
  for (const RunnerOption& row : kRunnerOptions) {
    SCOPED_TRACE(row.name);
    const std::string name = row.name;
    EXPECT_NE(RunnerUsage().find("  " + name + " "), std::string::npos) << "in --help";
    EXPECT_NE(readme.find("`" + name), std::string::npos) << "in the README";
    EXPECT_NE(dict.find("\"" + name + "\"\n"), std::string::npos) << "in fuzz/options.dict";

    const std::string value = row.kind == OptionKind::kFrames      ? "77"
                              : row.kind == OptionKind::kFrameSkip ? "3"
                              : row.kind == OptionKind::kAddress   ? "C0DE"
                              : row.kind == OptionKind::kMachine   ? "exact"
                                                                   : "some file";
    std::vector<std::vector<std::string>> forms;
    if (row.kind == OptionKind::kFlag) {
      forms = {{name, "x.nes"}};
    } else {
      forms = {{name, value, "x.nes"}, {name + "=" + value, "x.nes"}};
    }
    for (const auto& args : forms) {
      RunnerOptions o, again;
      std::string error;
      ASSERT_TRUE(Parse(args, o, error)) << error;
      RunnerOptions plain;
      plain.cartridge = "x.nes";
      ASSERT_FALSE(SameRunnerOptions(o, plain)) << "the option changed nothing";
      if (o.help || o.version) continue;
      ASSERT_TRUE(Parse(WriteRunnerOptions(o), again, error)) << error;
      EXPECT_TRUE(SameRunnerOptions(o, again));
    }
  }
}

TEST(ButtonScripts, ParsesAndHoldsUntilTheNextLine) {
  ButtonScript script;
  std::string error;
  // The text also covers a line ending in CR LF and a last line with no line end at all.
  ASSERT_TRUE(ParseButtonScript("# a comment\n"
                                "\n"
                                "  3   A+B   # trailing comment\n"
                                "10 -\n"
                                "12 select+START+Up+Down+Left+Right\r\n"
                                "4000000000 Right",
                                script, error))
      << error;
  // A step holds until the next one begins: A+B from frame 3 gives bits 0 and 1, $03, up to frame
  // 9, and the "-" at 10 releases them. Before the first step nothing is held. The frames from
  // 4000000000 on would turn negative in a signed 32-bit comparison.
  const struct {
    u32 frame, buttons;
  } held[] = {{0, 0x00}, {2, 0x00}, {3, 0x03}, {9, 0x03}, {10, 0x00}, {11, 0x00},
              {12, 0xFC}, {100000, 0xFC}, {4000000000u, 0x80}, {0xFFFFFFFFu, 0x80}};
  for (const auto& h : held) EXPECT_EQ(script.ButtonsAt(h.frame), h.buttons) << "frame " << h.frame;
  // The order of the names is the order of the bits, from A = $01 to Right = $80.
  for (int k = 0; k < 8; k++) {
    static const char* names[] = {"A", "B", "Select", "Start", "Up", "Down", "Left", "Right"};
    EXPECT_EQ(ButtonBit(names[k]), 1u << k) << names[k];
  }
}

TEST(ButtonScripts, ResetIsPressedWhereALineBeginsHoldingIt) {
  ButtonScript script;
  std::string error;
  ASSERT_TRUE(ParseButtonScript("0 Reset\n2 A\n5 reset+A\n6 Reset\n9 -\n", script, error)) << error;
  // The pad never sees the reset bit's frames as a pad button.
  EXPECT_EQ(script.ButtonsAt(5) & 0xFF, 0x01u);
  const bool pressed[] = {true, false, false, false, false, true, false, false, false, false};
  for (u32 f = 0; f < 10; f++) EXPECT_EQ(script.ResetPressedAt(f), pressed[f]) << "frame " << f;
}

TEST(ButtonScripts, BadLinesNameTheirLine) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"0 A\nx B\n", "line 2: bad frame number \"x\""},
      {"0 A\n\n# c\n7\n", "line 4: missing buttons"},
      {"1 A B\n", "line 1: unexpected \"B\""},
      {"1 A+Turbo\n", "line 1: unknown button \"Turbo\""},
      {"1 A++B\n", "line 1: empty button name"},
      {"1 +\n", "line 1: empty button name"},
      {"5 A\n5 B\n", "line 2: frame 5 does not follow frame 5"},
      {"5 A\n3 B\n", "line 2: frame 3 does not follow frame 5"},
      {"-1 A\n", "line 1: bad frame number"},
      {"4294967296 A\n", "line 1: bad frame number"},
  };
  for (const auto& c : cases) {
    ButtonScript script;
    std::string error;
    EXPECT_FALSE(ParseButtonScript(c.text, script, error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
    // A refused text leaves no steps behind, even when lines before the bad one were good, as in
    // the first case.
    EXPECT_TRUE(script.steps.empty());
  }
}

TEST(Disassembly, ModesLengthsAndUndocumentedOpcodes) {
  const struct {
    u16 pc;
    int bytes[3];
    const char* text;
    int length;
  } cases[] = {
      {0x8000, {0xEA, -1, -1}, " NOP", 1},
      {0x8000, {0x0A, -1, -1}, " ASL A", 1},
      {0x8000, {0xA9, 0x1F, -1}, " LDA #$1F", 2},
      {0x8000, {0xA5, 0x80, -1}, " LDA $80", 2},
      {0x8000, {0xB5, 0x80, -1}, " LDA $80,X", 2},
      {0x8000, {0xB6, 0x80, -1}, " LDX $80,Y", 2},
      {0x8000, {0xAD, 0x34, 0x12}, " LDA $1234", 3},
      {0x8000, {0x9D, 0x34, 0x12}, " STA $1234,X", 3},
      {0x8000, {0xB9, 0x34, 0x12}, " LDA $1234,Y", 3},
      {0x8000, {0xA1, 0x40, -1}, " LDA ($40,X)", 2},
      {0x8000, {0xB1, 0x40, -1}, " LDA ($40),Y", 2},
      {0x8000, {0x6C, 0xFF, 0x10}, " JMP ($10FF)", 3},
      {0x20FC, {0xD0, 0x04, -1}, " BNE $2102", 2},
      {0x20FC, {0xD0, 0xFE, -1}, " BNE $20FC", 2},
      {0xFFFE, {0x10, 0x10, -1}, " BPL $0010", 2},  // wraps at 16 bits
      // The machine runs undocumented opcodes as NOPs of these lengths.
      {0x8000, {0x02, 0x11, 0x22}, "*NOP", 1},
      {0x8000, {0xA7, 0x11, 0x22}, "*NOP", 1},
      {0x8000, {0xEB, 0x11, 0x22}, "*NOP", 1},
      {0x8000, {0x89, 0x11, 0x22}, "*NOP #$11", 2},
      {0x8000, {0x64, 0x11, 0x22}, "*NOP $11", 2},
      {0x8000, {0xF4, 0x11, 0x22}, "*NOP $11,X", 2},
      {0x8000, {0x0C, 0x11, 0x22}, "*NOP $2211", 3},
      {0x8000, {0xFC, 0x11, 0x22}, "*NOP $2211,X", 3},
      {0x8000, {0x8D, 0x00, -1}, " STA $??00", 3},
      {0x8000, {-1, -1, -1}, " ???", 1},
  };
  for (const auto& c : cases) {
    char text[32];
    // The result is the instruction's length in bytes, not the number of characters written.
    EXPECT_EQ(Disassemble(c.pc, c.bytes, text, sizeof text), c.length) << c.text;
    EXPECT_STREQ(text, c.text);
  }
}

}  // namespace
