// Command-line options of corvane-headless.
#pragma once

#include <string>

#include "core/machine.h"

struct RunnerOptions {
  u32 frames = 600;  // 6000 with --test-status unless --frames is given
  std::string png;        // --png: the last drawn frame, 256 x 240 RGB
  std::string screenPng;  // --screen-png: the 240 x 320 handheld screen
  std::string dumpRam;    // --dump-ram: WorkRam then SaveRam
  std::string trace;      // --trace: one line per instruction
  std::string input;      // --input: button script for pad 1
  std::string wav;        // --wav: the mixed sound
  std::string importSav;  // --import-sav: raw 8192-byte battery RAM, loaded before the run
  std::string exportSav;  // --export-sav: the battery RAM raw, after the run
  std::string loadState;  // --load-state: a machine state restored before the first frame
  std::string saveState;  // --save-state: the machine state after the last frame
  bool hasStartPc = false;
  u16 startPc = 0;
  int frameSkip = -1;  // -1: leave the load's 0
  bool noSave = false;
  bool noSound = false;
  bool bench = false;
  bool noSpriteLimit = false;  // --no-sprite-limit: every sprite of a line is drawn
  bool testStatus = false;  // --test-status: run to the program's verdict at $6000
  bool help = false;
  bool version = false;
  std::string cartridge;
};

// Parses argv[1..argc-1]. Options may be given as "--name VALUE" or
// "--name=VALUE"; "--" ends the options. On failure gives false with a
// one-line message. --help and --version need no cartridge.
bool ParseRunnerOptions(int argc, char** argv, RunnerOptions& options, std::string& error);

extern const char kRunnerUsage[];
