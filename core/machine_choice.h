// Which machine runs the cartridge: the scanline machine ("specified", the
// default) or the cycle-by-cycle one ("exact", core/exact.h). This is the one
// place that decides; the session, the runner and the benchmarks run frames
// through it.
#pragma once

#include "core/machine.h"

enum class MachineKind : u8 { Specified = 0, Exact = 1 };
constexpr int kMachineKinds = 2;

// Chosen before a session opens; kept across sessions.
extern MachineKind ChosenMachine;

// "specified" or "exact".
const char* MachineName(MachineKind kind);
// false for a name that is neither.
bool ParseMachineName(const char* name, MachineKind& kind);

// After the machine set-up (a load): the thread-start set-up of the chosen
// machine (BeginEmulation, and the exact machine's power-on).
void BeginChosenMachine();
// One frame of the chosen machine; 1 when the button sample reported the
// quit bit.
int RunChosenFrame();
// Frames until the quit bit (at once when QuitFlag is set), then the sound
// finished and the image released.
void RunChosenMachine();
