// Command-line options of corvane-headless, from one table: the parser, the
// usage text, the checks of the files the run reads and writes, and the
// option fuzz target's round trip are all made from kRunnerOptions. A new
// option is a field of RunnerOptions and a row of the table (and a line of
// the README and of fuzz/options.dict, which a test holds to the table).
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "core/machine.h"
#include "core/machine_choice.h"

struct RunnerOptions {
  u32 frames = 600;  // 6000 with --test-status unless --frames is given
  std::string png;        // --png: the last drawn frame, 256 x 240 RGB
  std::string screenPng;  // --screen-png: the 240 x 320 handheld screen
  std::string dumpRam;    // --dump-ram: WorkRam then SaveRam
  std::string trace;      // --trace: one line per instruction ("-": standard output)
  std::string input;      // --input: button script for pad 1 ("-": standard input)
  std::string wav;        // --wav: the mixed sound
  std::string importSav;  // --import-sav: raw 8192-byte battery RAM, loaded before the run
  std::string exportSav;  // --export-sav: the battery RAM raw, after the run
  std::string loadState;  // --load-state: a machine state restored before the first frame
  std::string saveState;  // --save-state: the machine state after the last frame
  MachineKind machine = MachineKind::Specified;  // --machine
  bool hasStartPc = false;
  u16 startPc = 0;
  int frameSkip = -1;  // -1: leave the load's 0
  bool noSave = false;
  bool waitForSave = false;  // --wait-for-save: wait while another run holds the save
  bool noSound = false;
  bool bench = false;      // --bench: the frame rate of frames as a player gets them
  bool benchCore = false;  // --bench-core: the same line, the machine alone
  bool noSpriteLimit = false;  // --no-sprite-limit: every sprite of a line is drawn
  bool testStatus = false;  // --test-status: run to the program's verdict at $6000
  bool help = false;
  bool version = false;
  std::string cartridge;
};

// What an option's value is.
enum class OptionKind : u8 {
  kFlag,       // no value; sets `flag`
  kFrames,     // a frame count, 0 to 2^32 - 1
  kFrameSkip,  // 0-7
  kAddress,    // 1-4 hex digits, with '$' or "0x" before them or not
  kInput,      // a file the run reads, which no output may be
  kOutput,     // a file the run writes: checked and opened before the first frame
  kMachine,    // "specified" or "exact" (core/machine_choice.h)
};

struct RunnerOption {
  const char* name;      // "--png"
  const char* argument;  // the value's word in the usage text ("FILE", "N"), "" for a flag
  const char* help;      // its usage text; '\n' starts a further line
  OptionKind kind;
  bool RunnerOptions::*flag = nullptr;         // kFlag
  std::string RunnerOptions::*path = nullptr;  // kInput, kOutput
};

inline constexpr RunnerOption kRunnerOptions[] = {
    {"--frames", "N", "run N frames (default 600)", OptionKind::kFrames},
    {"--png", "FILE", "write the last drawn frame as a 256x240 PNG", OptionKind::kOutput, nullptr,
     &RunnerOptions::png},
    {"--screen-png", "FILE", "write the 240x320 handheld screen as a PNG", OptionKind::kOutput, nullptr,
     &RunnerOptions::screenPng},
    {"--dump-ram", "FILE", "write work RAM (2048 bytes) and save RAM (8192 bytes)", OptionKind::kOutput, nullptr,
     &RunnerOptions::dumpRam},
    {"--trace", "FILE", "write one line per instruction before it executes\n('-': to standard output)",
     OptionKind::kOutput, nullptr, &RunnerOptions::trace},
    {"--start-pc", "HEX", "start at HEX instead of the reset vector", OptionKind::kAddress},
    {"--input", "FILE",
     "button script for pad 1: lines of \"FRAME BUTTONS\",\nBUTTONS '-' or names joined by '+' from\n"
     "A B Select Start Up Down Left Right, and Reset (the\nconsole's reset button, pressed where a line starts\n"
     "holding it); '#' comments ('-': from standard\ninput; a pipe works too)",
     OptionKind::kInput, nullptr, &RunnerOptions::input},
    {"--frame-skip", "N", "frames skipped after each drawn frame (0-7)", OptionKind::kFrameSkip},
    {"--no-save", "", "neither read nor write the battery save file", OptionKind::kFlag, &RunnerOptions::noSave},
    {"--wait-for-save", "",
     "when another run holds the save file, wait for it to\nend (else this run goes on without storing the save)",
     OptionKind::kFlag, &RunnerOptions::waitForSave},
    {"--import-sav", "FILE",
     "load a raw 8192-byte battery RAM file (as other\nemulators keep it) into the save before the run",
     OptionKind::kInput, nullptr, &RunnerOptions::importSav},
    {"--export-sav", "FILE", "write the battery RAM raw (8192 bytes) after the run", OptionKind::kOutput, nullptr,
     &RunnerOptions::exportSav},
    {"--load-state", "FILE",
     "go on from a machine state (of the same cartridge)\ninstead of power-on; --frames counts frames after it",
     OptionKind::kInput, nullptr, &RunnerOptions::loadState},
    {"--save-state", "FILE", "write the machine state after the last frame", OptionKind::kOutput, nullptr,
     &RunnerOptions::saveState},
    {"--wav", "FILE", "write the sound as 8-bit mono 44100 Hz WAV", OptionKind::kOutput, nullptr,
     &RunnerOptions::wav},
    {"--no-sound", "", "do not mix or keep the sound", OptionKind::kFlag, &RunnerOptions::noSound},
    {"--bench", "",
     "print frames, seconds and frames per second, each\nframe copied into the screen as a player's is",
     OptionKind::kFlag, &RunnerOptions::bench},
    {"--bench-core", "", "the same line for the machine alone (no screen copy)", OptionKind::kFlag,
     &RunnerOptions::benchCore},
    {"--machine", "NAME",
     "the machine that runs the cartridge: \"specified\" (the\ndefault, a line at a time) or \"exact\" (cycle by cycle)",
     OptionKind::kMachine},
    {"--no-sprite-limit", "", "draw every sprite of a line (the console draws eight)", OptionKind::kFlag,
     &RunnerOptions::noSpriteLimit},
    {"--test-status", "",
     "run a test program until it reports a result through\nbattery RAM ($6000 status, DE B0 61 at $6001, text\n"
     "from $6004), at most --frames frames (default 6000),\npressing the reset button when it asks ($81);\n"
     "print its text and the result; the save file is\nneither read nor written",
     OptionKind::kFlag, &RunnerOptions::testStatus},
    {"--help", "", "show this text", OptionKind::kFlag, &RunnerOptions::help},
    {"--version", "", "show the version", OptionKind::kFlag, &RunnerOptions::version},
};
inline constexpr size_t kRunnerOptionCount = std::size(kRunnerOptions);

// The row of an option by its name, or null.
const RunnerOption* FindRunnerOption(const std::string& name);

// Parses argv[1..argc-1]. Options may be given as "--name VALUE" or
// "--name=VALUE"; "--" ends the options. On failure gives false with a
// one-line message. --help and --version need no cartridge.
bool ParseRunnerOptions(int argc, char** argv, RunnerOptions& options, std::string& error);

// The --help text, made from the table.
const std::string& RunnerUsage();

// The options as a command line that parses to them again: "--name=value"
// words (a frame count always), the cartridge after "--".
std::vector<std::string> WriteRunnerOptions(const RunnerOptions& options);
// Whether two parses give the same run (the start address counts only when
// one is given).
bool SameRunnerOptions(const RunnerOptions& a, const RunnerOptions& b);
