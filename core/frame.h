// The frame and scanline loop: 263 lines of 113 processor cycles each.
#pragma once

#include <atomic>

#include "core/machine.h"

constexpr int kCyclesPerLine = 113;
constexpr int kLinesPerFrame = 263;
// The lines of a frame: 0-239 are drawn; the frame is presented at the start
// of line 240; the vertical blank runs from the start of line 243 to the end
// of line 262.
constexpr int kVisibleLines = 240;
constexpr int kPresentLine = 240;
constexpr int kVBlankLine = 243;

extern u16 ScanLine;
extern u8 LineKind[kLinesPerFrame];  // 1 = visible (drawn); built at thread start
extern u16 FrameSkip;                // setting 0-7: frames skipped after each drawn frame
extern u16 FrameSkipCount;           // 0..FrameSkip; a frame is drawn while it is 0
extern std::atomic<u32> QuitFlag;    // set by the host to end the emulation thread
extern u32 FrameNumber;              // vertical blanks since the cartridge was set up
// CpuCycles at the start of the line now running: the processor is at cycle
// CpuCycles + Clock - LineStartCycle of the line.
extern u64 LineStartCycle;

// The emulation thread's body: builds the tables, runs lines until a button
// sample reports the quit bit (SystemWord bit 0), then finishes the sound and
// releases the image.
void EmulationMain();
// EmulationMain after its BeginEmulation: for a host that sets the machine
// up further (a restored state) between the two.
void ContinueEmulation();
// -1 when QuitFlag is set, else 0.
int QuitRequested();

// Building blocks of EmulationMain, for the runner, tests and benchmarks.
// BeginEmulation does the thread-start set-up (flag tables, LineKind).
void BeginEmulation();
// Runs one line; returns 1 when the line ended a frame whose button sample
// reported the quit bit, else 0.
int RunLine();
// Runs lines up to and including the next vertical-blank line; returns
// RunLine's result for that line.
int RunFrame();
