// Any bytes as the runner's command line: the input split at NUL bytes into
// arguments. A parse fails with a message, or gives options within their
// ranges; the options it gives, written out again as a command line, parse
// to the same options.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frontends/headless/options.h"
#include "fuzz/fuzz_host.h"

namespace {

constexpr std::size_t kMaxArgs = 64;

bool Parse(std::vector<std::string>& args, RunnerOptions& options, std::string& error) {
  std::vector<char*> argv;
  static char program[] = "corvane-headless";
  argv.push_back(program);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return ParseRunnerOptions(int(argv.size() - 1), argv.data(), options, error);
}

bool SameOptions(const RunnerOptions& a, const RunnerOptions& b) {
  return a.frames == b.frames && a.png == b.png && a.screenPng == b.screenPng &&
         a.dumpRam == b.dumpRam && a.trace == b.trace && a.input == b.input && a.wav == b.wav &&
         a.hasStartPc == b.hasStartPc && (!a.hasStartPc || a.startPc == b.startPc) &&
         a.frameSkip == b.frameSkip && a.noSave == b.noSave && a.noSound == b.noSound &&
         a.bench == b.bench && a.help == b.help && a.version == b.version &&
         a.cartridge == b.cartridge;
}

// The options as a command line of "--name=value" words, the cartridge
// after "--" so that a name starting with '-' stays a name.
std::vector<std::string> Written(const RunnerOptions& o) {
  std::vector<std::string> args;
  args.push_back("--frames=" + std::to_string(o.frames));
  const std::pair<const char*, const std::string*> files[] = {
      {"--png", &o.png},     {"--screen-png", &o.screenPng}, {"--dump-ram", &o.dumpRam},
      {"--trace", &o.trace}, {"--input", &o.input},          {"--wav", &o.wav}};
  for (const auto& [name, value] : files) {
    if (!value->empty()) args.push_back(std::string(name) + "=" + *value);
  }
  if (o.hasStartPc) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string hex = "--start-pc=";
    for (int shift = 12; shift >= 0; shift -= 4) hex += kHex[(o.startPc >> shift) & 15];
    args.push_back(hex);
  }
  if (o.frameSkip >= 0) args.push_back("--frame-skip=" + std::to_string(o.frameSkip));
  if (o.noSave) args.push_back("--no-save");
  if (o.noSound) args.push_back("--no-sound");
  if (o.bench) args.push_back("--bench");
  if (o.help) args.push_back("--help");
  if (o.version) args.push_back("--version");
  args.push_back("--");
  args.push_back(o.cartridge);
  return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size && args.size() <= kMaxArgs; i++) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += char(data[i]);
    }
  }
  if (size == 0) args.clear();

  RunnerOptions options;
  std::string error;
  if (!Parse(args, options, error)) {
    if (error.empty()) FuzzFail("failure without a message", "parse");
    return 0;
  }
  if (options.frameSkip < -1 || options.frameSkip > 7) FuzzFail("frame skip out of range", "parse");
  // --help and --version end the parse's checks: nothing else is run.
  if (options.help || options.version) return 0;
  if (!options.wav.empty() && options.noSound) FuzzFail("--wav with --no-sound", "parse");

  std::vector<std::string> again = Written(options);
  RunnerOptions reparsed;
  if (!Parse(again, reparsed, error)) FuzzFail("written options do not parse", error.c_str());
  if (!SameOptions(options, reparsed)) FuzzFail("written options parse differently", "reparse");
  return 0;
}
