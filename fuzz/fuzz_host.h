// Shared pieces of the fuzz targets: a quiet host for the machine and the
// window check run after every line.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/machine.h"

// Installs a host that shows no error boxes, presents nothing and reads every
// byte of each sound buffer it is given (so the sanitizer sees a buffer that
// is shorter than its count). Pad bits come from `padSeed`, changed per frame.
void InstallQuietHost(u32 padSeed);

// From the next button sample on, the quiet host asks to quit at the
// `frames`-th sample (through the system word, as a player's Exit does) and
// checks the windows at every sample and every presented frame. 0 turns it
// off (InstallQuietHost does too). At each of those samples it also checks
// that the state saved there restores and saves again byte for byte.
void QuitAfterFrames(u32 frames);

// Aborts with a message when a program, pattern or name-table window does not
// lie wholly in valid memory: inside PrgRom, ChrRom, SaveRam or PpuRam, or in
// addressable static memory of the program (a board's own RAM).
void CheckWindows(const char* where);

// Saves the machine, restores that state and saves again: aborts when the
// state is refused or the two differ. At a frame boundary only.
void CheckStateRoundTrip();

// Stops the run with a message the fuzzer keeps beside the input.
[[noreturn]] inline void FuzzFail(const char* what, const char* where) {
  std::fprintf(stderr, "fuzz check failed: %s (%s)\n", what, where);
  std::abort();
}

// A fresh folder for one target's files, on tmpfs when there is one (the save
// store syncs every file it writes), removed at exit. `tag` names it.
std::string MakeFuzzTempDir(const char* tag);
