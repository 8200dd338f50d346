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
#include "ppu/ppu.h"

void ExactPowerOn() {
  ExactCycles = 0;
  CpuCycles = 0;
  Clock = 0;
  ExactApuPowerOn();
  // At power-on the frame counter starts as after a $4017 write of $00.
  ExactApuWrite(0x4017, 0x00);
  ApuWriteFrameCounter(0x00);
  ExactPpuPowerOn();
  ExactCpuPowerOn();
}

int ExactRunFrame() {
  // A press of the reset button (SoftReset) is taken where the frame goes
  // on, as in the scanline machine; a state keeps it pending.
  if (SoftResetPending) {
    SoftResetPending = 0;
    ExactSoftReset();
  }
  while (!ExactFrameEnded) ExactCpuStep();
  ExactFrameEnded = 0;
  FrameNumber++;
  FrameSkipCount = FrameSkipCount < FrameSkip ? u16(FrameSkipCount + 1) : 0;
  ApuRenderFrame();
  SampleButtons(&PadState[0], &PadState[1], &SystemWord);
  if (SystemWord & kSystemQuit) return 1;
  if (SystemWord & kSystemReset) SoftReset();
  return 0;
}

void ExactSoftReset() {
  ExactApuWrite(0x4015, 0);
  ApuWriteEnable(0x4015, 0);
  IoShadow[0x15] = 0;
  // The frame counter restarts as after a write of the last $4017 value,
  // with its interrupt flag down (tests/asm/exact_reset.s).
  ExactApu.frameFlag = 0;
  AcknowledgeIrq(kIrqFrame);
  ExactApuWrite(0x4017, IoShadow[0x17]);
  ApuWriteFrameCounter(IoShadow[0x17]);
  PpuSoftReset();
  ExactCpuReset();
}
