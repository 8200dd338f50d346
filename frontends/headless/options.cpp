#include "frontends/headless/options.h"

#include <cstring>

const char kRunnerUsage[] =
    "usage: corvane-headless [options] CARTRIDGE\n"
    "Runs a cartridge without a window, as fast as it goes.\n"
    "\n"
    "  --frames N        run N frames (default 600)\n"
    "  --png FILE        write the last drawn frame as a 256x240 PNG\n"
    "  --screen-png FILE write the 240x320 handheld screen as a PNG\n"
    "  --dump-ram FILE   write work RAM (2048 bytes) and save RAM (8192 bytes)\n"
    "  --trace FILE      write one line per instruction before it executes\n"
    "  --start-pc HEX    start at HEX instead of the reset vector\n"
    "  --input FILE      button script for pad 1: lines of \"FRAME BUTTONS\",\n"
    "                    BUTTONS '-' or names joined by '+' from\n"
    "                    A B Select Start Up Down Left Right, and Reset (the\n"
    "                    console's reset button, pressed where a line starts\n"
    "                    holding it); '#' comments\n"
    "  --frame-skip N    frames skipped after each drawn frame (0-7)\n"
    "  --no-save         neither read nor write the battery save file\n"
    "  --import-sav FILE load a raw 8192-byte battery RAM file (as other\n"
    "                    emulators keep it) into the save before the run\n"
    "  --export-sav FILE write the battery RAM raw (8192 bytes) after the run\n"
    "  --load-state FILE go on from a machine state (of the same cartridge)\n"
    "                    instead of power-on; --frames counts frames after it\n"
    "  --save-state FILE write the machine state after the last frame\n"
    "  --wav FILE        write the sound as 8-bit mono 44100 Hz WAV\n"
    "  --no-sound        do not mix or keep the sound\n"
    "  --bench           print frames, seconds and frames per second\n"
    "  --no-sprite-limit draw every sprite of a line (the console draws eight)\n"
    "  --test-status     run a test program until it reports a result through\n"
    "                    battery RAM ($6000 status, DE B0 61 at $6001, text\n"
    "                    from $6004), at most --frames frames (default 6000),\n"
    "                    pressing the reset button when it asks ($81);\n"
    "                    print its text and the result; the save file is\n"
    "                    neither read nor written\n"
    "  --help            show this text\n"
    "  --version         show the version\n"
    "\n"
    "\n"
    "Outputs are written whole or not at all, never over the cartridge or its\n"
    "save file. SIGINT, SIGTERM or SIGHUP end the run after the current frame\n"
    "with the save and every output stored.\n"
    "\n"
    "Exit status: 0 success, 1 the cartridge cannot be loaded or run, 2 bad usage,\n"
    "128+N ended by signal N.\n"
    "With --test-status: 0 passed, 1 failed (or cannot be run), 2 bad usage,\n"
    "3 no verdict (no status at $6000, still running, or a reset request).\n";

namespace {

bool ParseDecimal(const std::string& text, u64 max, u64& value) {
  if (text.empty() || text.size() > 20) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    u64 digit = u64(c - '0');
    if (digit > max || value > (max - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

bool ParseHex16(std::string text, u16& value) {
  if (!text.empty() && text[0] == '$') {
    text.erase(0, 1);
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.erase(0, 2);
  }
  if (text.empty() || text.size() > 4) return false;
  u32 v = 0;
  for (char c : text) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return false;
    v = v * 16 + u32(d);
  }
  value = u16(v);
  return true;
}

}  // namespace

bool ParseRunnerOptions(int argc, char** argv, RunnerOptions& options, std::string& error) {
  options = RunnerOptions();
  bool haveCartridge = false;
  bool haveFrames = false;
  bool optionsEnded = false;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      if (arg.size() > 1 && arg[0] == '-' && !optionsEnded) {
        error = "unknown option " + arg;
        return false;
      }
      if (haveCartridge) {
        error = "more than one cartridge given (" + options.cartridge + ", " + arg + ")";
        return false;
      }
      options.cartridge = arg;
      haveCartridge = true;
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = arg;
    std::string value;
    bool inlineValue = false;
    size_t eq = arg.find('=');
    if (eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      inlineValue = true;
    }

    // Flags without a value.
    bool* flag = name == "--no-save"    ? &options.noSave
                 : name == "--no-sound" ? &options.noSound
                 : name == "--bench"    ? &options.bench
                 : name == "--no-sprite-limit" ? &options.noSpriteLimit
                 : name == "--test-status" ? &options.testStatus
                 : name == "--help"     ? &options.help
                 : name == "--version"  ? &options.version
                                        : nullptr;
    if (flag) {
      if (inlineValue) {
        error = "option " + name + " takes no value";
        return false;
      }
      *flag = true;
      continue;
    }

    static const char* const kValueOptions[] = {"--frames", "--png",   "--screen-png", "--dump-ram",
                                                "--trace",  "--input", "--wav",        "--start-pc",
                                                "--frame-skip", "--import-sav", "--export-sav",
                                                "--load-state", "--save-state"};
    bool known = false;
    for (const char* o : kValueOptions) known = known || name == o;
    if (!known) {
      error = "unknown option " + name;
      return false;
    }
    if (!inlineValue) {
      if (i + 1 >= argc) {
        error = "option " + name + " needs a value";
        return false;
      }
      value = argv[++i];
    }

    if (name == "--frames") {
      u64 n;
      if (!ParseDecimal(value, 0xFFFFFFFFu, n)) {
        error = "bad frame count \"" + value + "\"";
        return false;
      }
      options.frames = u32(n);
      haveFrames = true;
    } else if (name == "--frame-skip") {
      u64 n;
      if (!ParseDecimal(value, 7, n)) {
        error = "frame skip must be 0-7, not \"" + value + "\"";
        return false;
      }
      options.frameSkip = int(n);
    } else if (name == "--start-pc") {
      if (!ParseHex16(value, options.startPc)) {
        error = "bad address \"" + value + "\" (1-4 hex digits)";
        return false;
      }
      options.hasStartPc = true;
    } else {
      if (value.empty()) {
        error = "option " + name + " needs a file name";
        return false;
      }
      std::string& target = name == "--png"          ? options.png
                            : name == "--screen-png" ? options.screenPng
                            : name == "--dump-ram"   ? options.dumpRam
                            : name == "--trace"      ? options.trace
                            : name == "--input"      ? options.input
                            : name == "--import-sav" ? options.importSav
                            : name == "--export-sav" ? options.exportSav
                            : name == "--load-state" ? options.loadState
                            : name == "--save-state" ? options.saveState
                                                     : options.wav;
      target = value;
    }
  }
  if (options.testStatus && !haveFrames) options.frames = 6000;
  if (options.help || options.version) return true;
  if (options.hasStartPc && !options.loadState.empty()) {
    error = "--start-pc and --load-state exclude each other";
    return false;
  }
  if (!options.wav.empty() && options.noSound) {
    error = "--wav and --no-sound exclude each other";
    return false;
  }
  if (!haveCartridge) {
    error = "no cartridge given";
    return false;
  }
  return true;
}
