// The runner's ending signals. The first SIGINT, SIGTERM or SIGHUP ends the
// run at the next frame boundary through the quit bit, like the desktop's
// Exit: the save and every output are then stored. A second one during that
// clean-up ends the process at once; the outputs not yet renamed into place
// are removed, and no file is torn, since each is replaced only by a rename.
#pragma once

#include <csignal>
#include <iterator>

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Installs the handlers for its lifetime; the previous ones, QuitFlag 0 and
// no signal seen come back at its end.
struct EndingSignalGuard {
  struct sigaction previous[std::size(kEndingSignals)];

  EndingSignalGuard();
  ~EndingSignalGuard();
  EndingSignalGuard(const EndingSignalGuard&) = delete;
  EndingSignalGuard& operator=(const EndingSignalGuard&) = delete;
};

// The first ending signal received under the guard, or 0.
int EndingSignalNumber();
