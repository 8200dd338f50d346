// Any bytes as the runner's command line: the input split at NUL bytes into
// arguments. A parse fails with a message, or gives options within their
// ranges; the options it gives, written out again as a command line (every
// option of the table, kRunnerOptions), parse to the same options.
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

  std::vector<std::string> again = WriteRunnerOptions(options);
  RunnerOptions reparsed;
  if (!Parse(again, reparsed, error)) FuzzFail("written options do not parse", error.c_str());
  if (!SameRunnerOptions(options, reparsed)) FuzzFail("written options parse differently", "reparse");
  return 0;
}
