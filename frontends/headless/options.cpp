#include "frontends/headless/options.h"

#include <algorithm>
#include <cstring>

namespace {

// Accepts plain digits only: no sign, space or prefix. Leading zeros are fine, but count towards
// the 20 characters, the length of the largest u64. On failure value may hold a partial number, so
// callers must not use it.
bool ParseDecimal(const std::string& text, u64 max, u64& value) {
  if (text.empty() || text.size() > 20) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    u64 digit = u64(c - '0');
    // Tests before multiplying, so value can neither pass max nor wrap. The first half keeps max -
    // digit from going below zero. With max 7, "10" fails at its second digit: value is 1 and (7 -
    // 0) / 10 is 0.
    if (digit > max || value > (max - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

// Takes "C000", "$C000" and "0xC000" alike. The text comes by value because the prefix is cut off
// it; value is set only on success.
bool ParseHex16(std::string text, u16& value) {
  if (!text.empty() && text[0] == '$') {
    // One prefix is removed, not both: "$0x12" still has its 'x' and fails as a digit. A lone "$"
    // becomes empty and is refused below.
    text.erase(0, 1);
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.erase(0, 2);
  }
  // Four digits give at most 0xFFFF, so the cast to u16 at the end loses nothing.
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

const RunnerOption* FindRunnerOption(const std::string& name) {
  for (const RunnerOption& o : kRunnerOptions) {
    if (name == o.name) return &o;
  }
  return nullptr;
}

const std::string& RunnerUsage() {
  static const std::string text = [] {
    std::string t =
        "usage: corvane-headless [options] CARTRIDGE\n"
        "Runs a cartridge without a window, as fast as it goes.\n"
        "\n";
    constexpr size_t kHelpColumn = 20;
    for (const RunnerOption& o : kRunnerOptions) {
      std::string head = std::string("  ") + o.name + (*o.argument ? std::string(" ") + o.argument : "");
      head.resize(std::max(head.size() + 1, kHelpColumn), ' ');
      t += head;
      for (const char* line = o.help; *line;) {
        const char* stop = std::strchr(line, '\n');
        const size_t n = stop ? size_t(stop - line) : std::strlen(line);
        if (line != o.help) t += std::string(kHelpColumn, ' ');
        t.append(line, n);
        t += '\n';
        line += n + (stop ? 1 : 0);
      }
    }
    t +=
        "\n"
        "Outputs are written whole or not at all, never over the cartridge, its\n"
        "save file or the save's backups. SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2\n"
        "or SIGALRM end the run after the current frame with the save and every\n"
        "output stored; an output that cannot be written (a closed pipe, a size\n"
        "limit) fails the run, with the save still stored.\n"
        "\n"
        "Exit status: 0 success, 1 the cartridge cannot be loaded or run (or the\n"
        "save or an output cannot be read or written), 2 bad usage, 128+N ended\n"
        "by signal N.\n"
        "With --test-status: 0 passed, 1 failed (or cannot be run), 2 bad usage,\n"
        "3 no verdict (no status at $6000, still running, or a reset request).\n";
    return t;
  }();
  return text;
}

std::vector<std::string> WriteRunnerOptions(const RunnerOptions& o) {
  std::vector<std::string> args;
  for (const RunnerOption& row : kRunnerOptions) {
    const std::string name = row.name;
    switch (row.kind) {
      case OptionKind::kFlag:
        if (o.*row.flag) args.push_back(name);
        break;
      case OptionKind::kFrames:
        args.push_back(name + "=" + std::to_string(o.frames));
        break;
      case OptionKind::kFrameSkip:
        if (o.frameSkip >= 0) args.push_back(name + "=" + std::to_string(o.frameSkip));
        break;
      case OptionKind::kAddress:
        if (o.hasStartPc) {
          static const char kHex[] = "0123456789ABCDEF";
          std::string hex = name + "=";
          for (int shift = 12; shift >= 0; shift -= 4) hex += kHex[(o.startPc >> shift) & 15];
          args.push_back(hex);
        }
        break;
      case OptionKind::kInput:
      case OptionKind::kOutput:
        if (!(o.*row.path).empty()) args.push_back(name + "=" + o.*row.path);
        break;
      case OptionKind::kMachine:
        if (o.machine != MachineKind::Specified) args.push_back(name + "=" + MachineName(o.machine));
        break;
    }
  }
  args.push_back("--");
  args.push_back(o.cartridge);
  return args;
}

bool SameRunnerOptions(const RunnerOptions& a, const RunnerOptions& b) {
  for (const RunnerOption& row : kRunnerOptions) {
    if (row.flag && a.*row.flag != b.*row.flag) return false;
    if (row.path && a.*row.path != b.*row.path) return false;
  }
  return a.frames == b.frames && a.hasStartPc == b.hasStartPc && (!a.hasStartPc || a.startPc == b.startPc) &&
         a.frameSkip == b.frameSkip && a.machine == b.machine && a.cartridge == b.cartridge;
}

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

    const RunnerOption* row = FindRunnerOption(name);
    if (!row) {
      error = "unknown option " + name;
      return false;
    }
    if (row->kind == OptionKind::kFlag) {
      if (inlineValue) {
        error = "option " + name + " takes no value";
        return false;
      }
      options.*row->flag = true;
      continue;
    }
    if (!inlineValue) {
      if (i + 1 >= argc) {
        error = "option " + name + " needs a value";
        return false;
      }
      value = argv[++i];
    }

    u64 n = 0;
    switch (row->kind) {
      case OptionKind::kFrames:
        if (!ParseDecimal(value, 0xFFFFFFFFu, n)) {
          error = "bad frame count \"" + value + "\"";
          return false;
        }
        options.frames = u32(n);
        haveFrames = true;
        break;
      case OptionKind::kFrameSkip:
        if (!ParseDecimal(value, 7, n)) {
          error = "frame skip must be 0-7, not \"" + value + "\"";
          return false;
        }
        options.frameSkip = int(n);
        break;
      case OptionKind::kAddress:
        if (!ParseHex16(value, options.startPc)) {
          error = "bad address \"" + value + "\" (1-4 hex digits)";
          return false;
        }
        options.hasStartPc = true;
        break;
      case OptionKind::kMachine:
        if (!ParseMachineName(value.c_str(), options.machine)) {
          error = "machine must be specified or exact, not \"" + value + "\"";
          return false;
        }
        break;
      default:
        if (value.empty()) {
          error = "option " + name + " needs a file name";
          return false;
        }
        options.*row->path = value;
        break;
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
