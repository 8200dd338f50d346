// The processor's 64 KB address space.
#pragma once

#include "core/machine.h"

extern u8 IoShadow[24];
extern u32 PadState[2];
extern u32 SystemWord;
extern u32 PadReadPos[2];

u8 BusRead(u16 address);
void BusWrite(u16 address, u8 value);
inline u8 ZeroPageRead(u16 address) { return WorkRam[address & 0xFF]; }
// The accesses of the bus that touch nothing but memory, for callers (the
// processor core) that take them inline: work RAM with its mirrors at
// $0000-$1FFF and the program windows at $8000-$FFFF.
inline u8 ReadWorkRam(u16 address) { return WorkRam[address & 0x7FF]; }
inline void WriteWorkRam(u16 address, u8 value) { WorkRam[address & 0x7FF] = value; }
inline u8 ReadProgramWindow(u16 address) { return PrgWindow[(address >> 13) & 3][address & 0x1FFF]; }
