#include "frontends/headless/signals.h"

#include <unistd.h>

#include <cstring>

#include "base/atomic_file.h"
#include "core/frame.h"

namespace {

volatile sig_atomic_t EndingSignal = 0;

void OnEndingSignal(int signal) {
  if (EndingSignal == 0) {
    EndingSignal = signal;
    QuitFlag.store(1);  // lock-free, so safe here
    return;
  }
  DiscardAllAtomicTemps();
  _exit(128 + signal);
}

}  // namespace

EndingSignalGuard::EndingSignalGuard() {
  EndingSignal = 0;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnEndingSignal;
  // One handler at a time: a second signal waits until the first has
  // raised the quit bit.
  sigemptyset(&action.sa_mask);
  for (int s : kEndingSignals) sigaddset(&action.sa_mask, s);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kEndingSignals); i++) sigaction(kEndingSignals[i], &action, &previous[i]);
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (size_t i = 0; i < std::size(kIgnoredSignals); i++) sigaction(kIgnoredSignals[i], &ignore, &previousIgnored[i]);
}

EndingSignalGuard::~EndingSignalGuard() {
  for (size_t i = 0; i < std::size(kEndingSignals); i++) sigaction(kEndingSignals[i], &previous[i], nullptr);
  for (size_t i = 0; i < std::size(kIgnoredSignals); i++) sigaction(kIgnoredSignals[i], &previousIgnored[i], nullptr);
  QuitFlag.store(0);
  EndingSignal = 0;
}

int EndingSignalNumber() { return int(EndingSignal); }
