// The picture processor: registers, video memory port, palette, sprite DMA,
// and the scanline renderer with its decoded-pattern cache.
#pragma once

#include "core/machine.h"

// ---- Registers and internal state -------------------------------------------
extern u8 PpuCtrl;
extern u8 PpuMask;
extern u8 PpuStatus;

// PpuCtrl ($2000) bits.
constexpr u8 kCtrlNameTable = 0x03;        // the top-left name table, 0-3
constexpr u8 kCtrlIncrement32 = 0x04;      // the data port steps by 32, else by 1
constexpr u8 kCtrlSpriteTable = 0x08;      // 8x8 sprites from pattern table 1
constexpr u8 kCtrlBackgroundTable = 0x10;  // background from pattern table 1
constexpr u8 kCtrlSprites8x16 = 0x20;
constexpr u8 kCtrlSlave = 0x40;            // the master/slave pins: nothing on this console
constexpr u8 kCtrlNmi = 0x80;              // an NMI at the vertical blank
// PpuMask ($2001) bits.
constexpr u8 kMaskBackgroundLeft = 0x02;  // background in the leftmost 8 pixels
constexpr u8 kMaskSpritesLeft = 0x04;     // sprites in the leftmost 8 pixels
constexpr u8 kMaskBackground = 0x08;
constexpr u8 kMaskSprites = 0x10;
constexpr u8 kMaskRendering = kMaskBackground | kMaskSprites;
// PpuStatus ($2002) bits.
constexpr u8 kStatusOverflow = 0x20;   // more than eight sprites on a drawn line
constexpr u8 kStatusSprite0Hit = 0x40;
constexpr u8 kStatusVBlank = 0x80;

// Rendering is on while the background or the sprites are shown: the
// condition under which the boards' line counters count.
inline bool RenderingEnabled() { return (PpuMask & kMaskRendering) != 0; }
extern u8 OamAddr;
extern u16 VramAddr;
extern u16 VramLatch;
extern u8 WriteToggle;
extern u8 ReadBuffer;
extern u8 PpuBusLatch;  // the data latch of the port: the last value written to any register
extern u16 VramIncrement;
extern u8 NameTableSel;       // 8-11: PpuBank entry of the name table the next line is drawn from
extern u16 SpriteHeight;      // 8 or 16
extern u8 BgPatternBase;      // pattern table 0 or 1
extern u8 SpritePatternBase;  // pattern table 0 or 1
// The scroll: one latch (VramLatch) fed by $2000, $2005 and $2006, plus the
// fine horizontal scroll. CoarseX, CoarseY and FineY are the latch's fields
// (tile column 0-31, tile row 0-31, pixel row 0-7), FineX the pixel column.
extern u8 CoarseX, FineX, CoarseY, FineY;
// The position the next line is drawn from: its tile column and pixel, its
// tile row and pixel row, in the name table NameTableSel.
extern u8 LineCoarseX, LineFineX, LineCoarseY, LineFineY;
// Set by a second $2006 write during lines 0-239: the lines after it are
// drawn from SplitAddr.
extern u8 SplitPending;
extern u16 SplitAddr;
extern u8 SplitEarly;  // the split was written before dot 256 of its line
// The processor cycle of a line at which dot 256 (the vertical step) falls.
constexpr u32 kFineYStepCycle = 85;

// Colours ready for the frame buffer: 15-bit RGB, bit 15 marks the backdrop.
constexpr u16 kBackdropMark = 0x8000;
extern u16 PaletteLookup[32];
extern const u16 NesPalette[64];
// $2001 bits 0 (greyscale) and 5-7 (colour emphasis) that the colours in
// PaletteLookup are made for.
extern u8 ColourMode;

// The "Clip" setting: blank lines 0-7 and 233-239.
extern u8 Clip;
// Eight sprites a line, as on the console (games hide sprites behind the
// limit and rely on it); false draws every sprite of a line. A setting of
// the front ends, not part of the machine state.
extern bool SpriteLimit;

u8 PpuReadRegister(int reg);
void PpuWriteRegister(int reg, u8 value);
void SpriteDma(u8 page);

// Power-on values of the registers above (called by PpuPowerOn).
void PpuResetRegisters();
// The console's reset button: $2000, $2001, the scroll and the write toggle
// cleared, the read buffer emptied; the address register, OAMADDR, the
// status flags and every memory (name tables, palette, sprites) stay.
void PpuSoftReset();

// End of a line (the frame loop, after the line is drawn): the next line's
// position. The horizontal scroll and the horizontal name-table bit come
// from the latch on every line; after a $2006 split the vertical position
// comes from the written address; at the end of line 262 the vertical
// scroll and both name-table bits come from the latch for the new frame; a
// line drawn with rendering on moves the position one pixel row down (a
// split's too, when it was written before dot 256).
void LatchLineScroll();

// Rebuilds PaletteLookup from the palette bytes for the greyscale and
// emphasis bits of PpuMask (the renderer calls it when they change).
void ApplyColourMode();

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
constexpr u16 kNoSprite0Line = 241;  // Sprite0Line when there is no hit this frame
// The first line sprite 0 has an opaque pixel on (FindSprite0Line, at line
// 0); from there the frame loop looks for the hit line by line.
extern u16 Sprite0Line;

void RenderLine();
void RefreshPatternCache();
// Around a change of the whole machine (a state restored): HoldPatternPages
// keeps a copy of the bytes each decoded page came from; afterwards
// RefreshChangedPatternPages decodes only the pages whose window moved or
// whose bytes now differ (the same result as decoding all eight).
void HoldPatternPages();
void RefreshChangedPatternPages();
void FindSprite0Line();
// The sprite evaluation of a drawn line (ScanLine, with rendering on, the
// background alone too) for the line below it: more than eight sprites
// there raise the overflow flag, which stays up until line 0 clears the
// status. Line 239 evaluates sprites at y 239 as well
// (tests/asm/ppu_sprite_overflow.s). Returns whether it brought the
// per-line sprite lists up to date (it does whenever rendering is on).
bool EvaluateSpriteOverflow();

// Set by the frame loop between a line's overflow check and its drawing,
// where no program runs and nothing writes sprite memory: the lists the
// check just brought up to date are used as they are.
extern bool SpriteListsChecked;
// The sprite-0 hit on the line about to run (ScanLine, drawn from the
// position latched for it): the first x where an opaque pixel of sprite 0
// lies over an opaque background pixel, with both shown (the left column
// only where $2001 shows both there), never x = 255; -1 for none.
int Sprite0HitX();
