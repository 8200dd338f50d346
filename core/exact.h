// The exact machine: the console cycle by cycle. One clock drives it: every
// processor cycle makes one bus access, and each access advances the picture
// processor three dots and the sound unit one cycle. It shares the memories,
// the loader, the boards, the register rules of the picture processor and
// the sound synthesis with the scanline machine (core/frame.cpp); its own
// parts live in cpu/exact_cpu.cpp (processor and bus), ppu/exact_timing.cpp
// (the dot clock, vertical blank and NMI), apu/exact_apu.cpp (frame counter,
// length counters, $4015, the sample reader) and core/exact_frame.cpp (the
// frame loop).
#pragma once

#include "core/machine.h"

// ---- Clock -------------------------------------------------------------------
// Processor cycles since power-on.
extern u64 ExactCycles;

// ---- Picture processor timing ------------------------------------------------
// The dot being drawn (0-340) of line ExactLine (0-261: 0-239 drawn, 241 the
// start of vertical blank, 261 the pre-render line).
extern u16 ExactDot;
extern u16 ExactLine;
extern u8 ExactOddFrame;   // the frame now running is odd (its pre-render line may be short)
extern u16 ExactNextEvent; // the next dot of this line with work to do
extern u8 ExactFrameEnded; // set at the start of vertical blank, cleared by the frame loop
extern u8 ExactVBlankSuppressed;  // a $2002 read just before the flag's dot keeps it down this frame
extern u8 ExactSkipArmed;         // rendering was on when the odd frame's short line was decided

void ExactPpuEvent();
// One dot.
inline void ExactPpuDot() {
  if (++ExactDot == ExactNextEvent) ExactPpuEvent();
}
void ExactPpuPowerOn();
// After ExactLine and ExactDot were set from a state: the shared line
// number and the next event follow them.
void ExactPpuResume();
// The NMI output of the picture processor: vertical blank and NMI enable.
bool ExactNmiOutput();
u8 ExactPpuRead(u16 address);
void ExactPpuWrite(u16 address, u8 value);
// The scanline machine's line number for an exact line, which the shared
// register rules and the boards' line hooks count in.
u16 ExactSharedLine(u16 line);

// ---- Sound unit timing -------------------------------------------------------
struct ExactLengthCounter {
  u8 length;
  u8 halt;
  u8 enabled;
  u8 pendingHalt;
  u8 pendingLoad;  // 0: none, else the value to load
  u8 hasPendingLoad;
};

struct ExactApuRecord {
  ExactLengthCounter counters[4];  // pulse 1, pulse 2, triangle, noise
  u32 frameCycle;    // processor cycles since the frame counter's sequence began
  u8 fiveStep;       // $4017 bit 7
  u8 inhibit;        // $4017 bit 6
  u8 frameFlag;      // the frame interrupt flag ($4015 bit 6)
  u8 resetDelay;     // cycles until a written $4017 takes effect, 0 when none
  u8 pendingControl; // the value written
  // The sample channel's reader and output unit (rates in processor cycles).
  u8 dmcControl;     // $4010
  u8 dmcIrqFlag;     // $4015 bit 7
  u16 dmcTimer;
  u16 dmcAddress;
  u16 dmcRemaining;  // bytes still to read
  u8 dmcBufferFull;
  u8 dmcBits;        // bits left in the output shift register's cycle
  u8 dmcSilence;
  u8 dmcStartAddressReg, dmcLengthReg;
  u8 dmcFetchPending;
};
extern ExactApuRecord ExactApu;

void ExactApuPowerOn();
// The sound unit's next cycle with work to do: the frame counter's next
// step, a write waiting to land, the sample channel's timer running out.
// Not part of a state: 0 makes the next cycle find it again.
extern u32 ExactApuQuietUntil;
void ExactApuBusyCycle();
// One cycle.
inline void ExactApuCycle() {
  if (ExactApu.frameCycle + 1 < ExactApuQuietUntil && ExactApu.dmcTimer > 1) {
    ExactApu.frameCycle++;
    ExactApu.dmcTimer--;
    return;
  }
  ExactApuBusyCycle();
}
// $4000-$4013, $4015, $4017.
void ExactApuWrite(u16 address, u8 value);
u8 ExactApuReadStatus();
// The byte the sample reader asked for (ExactApu.dmcFetchPending), read by
// the processor's bus.
void ExactDmcTakeByte(u8 value);
// The interrupt line as the sound unit holds it (the sample channel's flag).
inline bool ExactApuIrq() { return ExactApu.dmcIrqFlag != 0; }

// ---- Processor ---------------------------------------------------------------
struct ExactCpuRecord {
  u8 nmiLevel;    // the NMI line at the last cycle's end
  u8 nmiPending;  // an NMI edge seen and not yet taken
  u8 nmiNow, irqNow;    // what this cycle's end saw
  u8 nmiPoll, irqPoll;  // what the cycle before saw: the poll before the last cycle
  u8 halted;      // a halting opcode stopped the processor
  u8 dmaPending;  // a $4014 write waits for the next read cycle
  u8 dmaPage;
  u8 busValue;   // the last value on the data bus: what open addresses answer
};
extern ExactCpuRecord ExactCpu;

// The 7-cycle reset sequence from the loaded vector, with the console's
// power-on registers.
void ExactCpuPowerOn();
// The same sequence from the reset button: A, X, Y and memory kept.
void ExactCpuReset();
// One instruction, or the interrupt entry, or one cycle of a halted processor.
void ExactCpuStep();

// ---- Frame loop --------------------------------------------------------------
// Power-on of the exact parts after MachineSetUp.
void ExactPowerOn();
// The console's reset button: the sound silenced and its frame counter
// restarted in its mode, the picture registers as after a reset, the
// processor's reset sequence; memory and the board kept.
void ExactSoftReset();
// Runs to the next start of vertical blank and its frame boundary (buttons,
// sound, state); 1 when the button sample reported the quit bit.
int ExactRunFrame();
