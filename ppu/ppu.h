// The picture processor: registers, video memory port, palette, sprite DMA,
// and the scanline renderer with its decoded-pattern cache.
#pragma once

#include "core/machine.h"

// ---- Registers and internal state -------------------------------------------
extern u8 PpuCtrl;
extern u8 PpuMask;
extern u8 PpuStatus;
extern u8 OamAddr;
extern u16 VramAddr;
extern u16 VramLatch;
extern u8 WriteToggle;
extern u8 ReadBuffer;
extern u8 PpuBusLatch;  // the data latch of the port: the last value written to any register
extern u16 VramIncrement;
extern u8 NameTableSel;       // 8-11: PpuBank entry of the top-left name table
extern u16 SpriteHeight;      // 8 or 16
extern u8 BgPatternBase;      // pattern table 0 or 1
extern u8 SpritePatternBase;  // pattern table 0 or 1
extern u8 CoarseX, FineX, CoarseY, FineY;
extern u8 LineCoarseX, LineFineX, LineCoarseY, LineFineY;

// Colours ready for the frame buffer: 15-bit RGB, bit 15 marks the backdrop.
constexpr u16 kBackdropMark = 0x8000;
extern u16 PaletteLookup[32];
extern const u16 NesPalette[64];

// The "Clip" setting: blank lines 0-7 and 233-239.
extern u8 Clip;

u8 PpuReadRegister(int reg);
void PpuWriteRegister(int reg, u8 value);
void SpriteDma(u8 page);

// Power-on values of the registers above (called by PpuPowerOn).
void PpuResetRegisters();

// True when p lies inside the loaded pattern ROM image, which the data port
// never writes on cartridges without pattern RAM.
bool PointsIntoChrRom(const u8* p);

// ---- Renderer -------------------------------------------------------------------
constexpr int kFrameWidth = 256;
constexpr int kFrameHeight = 240;
extern u16 FrameBuffer[kFrameWidth * kFrameHeight];
extern u8 PatternCache[8 * 4096];
extern const u8* PatternCacheSource[8];
extern u8 PatternCacheDirty;
extern u16 Sprite0Line;  // 241 = no hit this frame

void RenderLine();
void RefreshPatternCache();
void FindSprite0Line();
