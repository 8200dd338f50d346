// The choice of machine.
#include "core/machine_choice.h"

#include <cstring>

#include "apu/apu.h"
#include "core/exact.h"
#include "core/frame.h"

MachineKind ChosenMachine = MachineKind::Specified;

namespace {
constexpr const char* kNames[kMachineKinds] = {"specified", "exact"};
}

const char* MachineName(MachineKind kind) { return kNames[int(kind) & 1]; }

bool ParseMachineName(const char* name, MachineKind& kind) {
  for (int i = 0; i < kMachineKinds; i++) {
    if (std::strcmp(name, kNames[i]) == 0) {
      kind = MachineKind(i);
      return true;
    }
  }
  return false;
}

void BeginChosenMachine() {
  BeginEmulation();
  if (ChosenMachine == MachineKind::Exact) ExactPowerOn();
}

int RunChosenFrame() { return ChosenMachine == MachineKind::Exact ? ExactRunFrame() : RunFrame(); }

void RunChosenMachine() {
  if (ChosenMachine != MachineKind::Exact) {
    ContinueEmulation();
    return;
  }
  if (QuitRequested() == 0) {
    while (ExactRunFrame() == 0) {
    }
  }
  ApuFinish();
  ReleaseImage();
}
