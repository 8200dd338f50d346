// Running the built corvane-headless from a test: by the shell for statuses
// and messages, or as a child process that the test can signal.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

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

// Starts the runner with these arguments, its output going to files; gives
// the child's process number.
struct RunnerChild {
  pid_t pid = -1;
  std::string outPath, errPath;
};
RunnerChild StartRunner(const std::vector<std::string>& args);
// Waits for the child at most timeoutSeconds (then kills it and gives -1).
Outcome WaitRunner(const RunnerChild& child, double timeoutSeconds = 30);

std::string ReadText(const std::string& path);
