// Placeholder until the picture processor lands.
#include "ppu/ppu.h"

u8 PpuCtrl, PpuMask, PpuStatus, OamAddr;
u16 VramAddr, VramLatch;
u8 WriteToggle, ReadBuffer;
u16 VramIncrement = 1;
u8 NameTableSel = 8;
u16 SpriteHeight = 8;
u8 BgPatternBase, SpritePatternBase = 1;
u8 CoarseX, FineX, CoarseY, FineY;
u8 LineCoarseX, LineFineX, LineCoarseY, LineFineY;
u16 PaletteLookup[32];
const u16 NesPalette[64] = {};
u8 Clip;

u8 PpuReadRegister(int) { return ReadBuffer; }
void PpuWriteRegister(int, u8) {}
void SpriteDma(u8) {}
void PpuResetRegisters() {}
