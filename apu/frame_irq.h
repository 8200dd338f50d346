// The frame interrupt: the sound generator's frame counter, which requests
// an IRQ every kFrameIrqPeriod processor cycles unless $4017 disabled it,
// and shows the request in bit 6 of $4015. This is the one place that
// changes its state; the bus, the frame loop, the sound generator's status
// read and the power-on set-up call the routines below.
#pragma once

#include "core/machine.h"
#include "cpu/cpu.h"

constexpr int kFrameIrqPeriod = 29828;  // processor cycles between requests

extern u16 FrameIrqCounter;  // cycles since the last request or $4017 write
extern u8 FrameIrqEnabled;   // 1 while $4017 bits 6-7 are both clear
extern u8 FrameIrqFlag;      // bit 6: a request was raised since the last $4015 read

// Power-on: counter at 0, disabled (the flag keeps its value).
void FrameIrqPowerOn();
// A $4017 write: restarts the count; enabled while bits 6-7 are both clear;
// bit 6 clears the flag and withdraws the request.
void FrameIrqWriteControl(u8 value);
// The $4015 read: bit 6 of the flag, which the read clears, withdrawing the
// request with it.
u8 FrameIrqTakeFlag();

// The frame loop, once per line of `cycles` processor cycles: past the
// period (while enabled) the count wraps, the IRQ is requested and the flag
// set.
inline void FrameIrqClock(int cycles) {
  FrameIrqCounter = u16(FrameIrqCounter + cycles);
  if (FrameIrqCounter > kFrameIrqPeriod && FrameIrqEnabled) {
    FrameIrqCounter = u16(FrameIrqCounter % kFrameIrqPeriod);
    RequestIrq(kIrqFrame);
    FrameIrqFlag |= 0x40;
  }
}
