// Runs the built corvane-headless as a separate process, for its exit
// status and what it prints.
#pragma once

#include <string>

struct Outcome {
  int status = -1;  // exit status, -1 when the process did not exit normally
  std::string out, err;
};

// `args` is one shell-quoted argument string; stdin is /dev/null.
Outcome RunBinary(const std::string& args);

// The whole file as text ("" when it cannot be read).
std::string ReadText(const std::string& path);
