// The processor's 64 KB address space.
#pragma once

#include "core/machine.h"

extern u8 IoShadow[24];
extern u32 PadState[2];
extern u32 SystemWord;
extern u32 PadReadPos[2];
extern u16 FrameIrqCounter;
extern u8 FrameIrqEnabled;
extern u8 FrameIrqFlag;

u8 BusRead(u16 address);
void BusWrite(u16 address, u8 value);
inline u8 ZeroPageRead(u16 address) { return WorkRam[address & 0xFF]; }
