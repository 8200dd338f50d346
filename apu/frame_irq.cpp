// The frame interrupt's state and its register accesses.
#include "apu/frame_irq.h"

u16 FrameIrqCounter;
u8 FrameIrqEnabled;
u8 FrameIrqFlag;

void FrameIrqPowerOn() {
  FrameIrqCounter = 0;
  FrameIrqEnabled = 0;
}

void FrameIrqWriteControl(u8 value) {
  FrameIrqCounter = 0;
  FrameIrqEnabled = (value & 0xC0) == 0 ? 1 : 0;
  // Bit 6 is the interrupt inhibit: setting it clears the flag and withdraws
  // the frame counter's request from the line at once (a board's own
  // request stays).
  if (value & 0x40) {
    FrameIrqFlag = u8(FrameIrqFlag & ~0x40);
    AcknowledgeIrq(kIrqFrame);
  }
}

u8 FrameIrqTakeFlag() {
  // Reading the status acknowledges the frame interrupt: its request is
  // withdrawn with the flag.
  const u8 flag = FrameIrqFlag & 0x40;
  FrameIrqFlag &= u8(~0x40);
  AcknowledgeIrq(kIrqFrame);
  return flag;
}
