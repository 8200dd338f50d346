// The runner's ending signals. The first SIGINT, SIGTERM, SIGHUP, SIGUSR1,
// SIGUSR2, SIGALRM or SIGVTALRM (every signal whose default is to end the
// process without a core) ends the run at the next frame boundary through
// the quit bit, like the desktop's Exit: the save and every output are then
// stored. A second one during that clean-up ends the process at once; the
// outputs not yet renamed into place are removed, and no file is torn,
// since each is replaced only by a rename.
//
// SIGPIPE and SIGXFSZ are ignored under the guard: a write to a reader
// that went away, or past the file-size limit, fails with EPIPE or EFBIG
// instead, and the run reports that output as failed.
#pragma once

#include <csignal>
#include <iterator>

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM};
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};

// Installs the handlers for its lifetime; the previous ones, QuitFlag 0 and
// no signal seen come back at its end.
struct EndingSignalGuard {
  struct sigaction previous[std::size(kEndingSignals)];
  struct sigaction previousIgnored[std::size(kIgnoredSignals)];

  EndingSignalGuard();
  ~EndingSignalGuard();
  EndingSignalGuard(const EndingSignalGuard&) = delete;
  EndingSignalGuard& operator=(const EndingSignalGuard&) = delete;
};

// The first ending signal received under the guard, or 0.
int EndingSignalNumber();
