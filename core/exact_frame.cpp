// The exact machine's frame loop: instructions run until the picture
// processor reaches the start of vertical blank; the frame boundary (the
// button sample, the frame's sound, a state taken or restored) falls
// between that instruction and the next.
#include "apu/apu.h"
#include "core/exact.h"
#include "core/frame.h"
#include "core/host.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

void ExactPowerOn() {
  ExactCycles = 0;
  CpuCycles = 0;
  Clock = 0;
  ExactApuPowerOn();
  ExactPpuPowerOn();
  ExactCpuPowerOn();
}

int ExactRunFrame() {
  while (!ExactFrameEnded) ExactCpuStep();
  ExactFrameEnded = 0;
  FrameNumber++;
  FrameSkipCount = FrameSkipCount < FrameSkip ? u16(FrameSkipCount + 1) : 0;
  ApuRenderFrame();
  SampleButtons(&PadState[0], &PadState[1], &SystemWord);
  return (SystemWord & 1) ? 1 : 0;
}
