// Running the built corvane-headless from a test: by the shell for statuses
// and messages, or as a child process that the test can signal.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "core/machine.h"

struct Outcome {
  int status = -1;         // the exit status; 128 + N when killed by signal N
  bool killed = false;     // ended by a signal rather than by exiting
  std::string out, err;
};

// Path of the built runner (or of the one CORVANE_RUNNER names).
std::string RunnerBinary();

// Runs the runner through the shell with the arguments as written (stdin
// from /dev/null), under `timeout` so that a hanging runner fails the test
// instead of stopping it (status 124 then).
Outcome RunBinary(const std::string& args, int timeoutSeconds = 60);

// A runner started as a child process, its output going to files. A child
// not waited for is killed when this goes out of scope, so that a failed
// check never leaves a runner working on (and filling the disk).
struct RunnerChild {
  pid_t pid = -1;
  std::string outPath, errPath;

  RunnerChild() = default;
  RunnerChild(const RunnerChild&) = delete;
  RunnerChild& operator=(const RunnerChild&) = delete;
  ~RunnerChild();
};
// Starts the runner with these arguments into child.
void StartRunner(RunnerChild& child, const std::vector<std::string>& args);
// Waits for the child at most timeoutSeconds (then kills it; status -1).
Outcome WaitRunner(RunnerChild& child, double timeoutSeconds = 30);

std::string ReadText(const std::string& path);

// The samples of a plain WAV file as the runner writes it: the data chunk's
// length is at byte 40 (a pad byte may follow an odd length). Empty when the
// file is shorter than its header.
std::vector<u8> WavSamples(const std::string& path);
