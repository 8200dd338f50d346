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
}

u8 FrameIrqTakeFlag() {
  const u8 flag = FrameIrqFlag & 0x40;
  FrameIrqFlag &= u8(~0x40);
  return flag;
}
