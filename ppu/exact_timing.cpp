// The exact machine's picture processor timing: 341 dots by 262 lines, the
// short pre-render line of odd frames with rendering on, the vertical-blank
// flag and the NMI output at their dots with the races of a $2002 read at
// the edge. The picture is still drawn a line at a time by the scanline
// renderer (ppu/render.cpp), at the dot where the line's pixels are done,
// and the boards' line hooks run at the dot where the console's picture
// processor ends its sprite fetches.
#include <algorithm>

#include "core/exact.h"
#include "core/frame.h"
#include "core/host.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

u16 ExactDot;
u16 ExactLine;
u8 ExactOddFrame;
u16 ExactNextEvent;
u8 ExactFrameEnded;
u8 ExactVBlankSuppressed;
u8 ExactSkipArmed;

namespace {

constexpr u16 kDotsPerLine = 341;
constexpr u16 kPostRenderLine = 240;
constexpr u16 kVBlankStartLine = 241;
constexpr u16 kPreRenderLine = 261;
constexpr u16 kDrawDot = 256;   // the line's last pixel is out
constexpr u16 kOddSkipDot = 339;

// The dot of the sprite-0 hit on this line, 0 for none.
u16 HitDot;

// The dot of the boards' line hook: where the board's chip sees the line
// (MMC3 at its processor cycle 87, about dot 260), else the line's end.
u16 BoardDot() { return OnScanlineCycle ? u16(std::min(OnScanlineCycle * 3, 339)) : 0; }

// The next dot after `dot` on this line with work to do.
u16 NextEvent(u16 dot) {
  const u16 line = ExactLine;
  u16 next = kDotsPerLine;
  auto consider = [&](u16 at) {
    if (at > dot && at < next) next = at;
  };
  if (line == kVBlankStartLine || line == kPreRenderLine) consider(1);
  if (line < kFrameHeight) {
    if (HitDot) consider(HitDot);
    consider(kDrawDot);
  }
  consider(BoardDot());
  if (line == kPreRenderLine) {
    consider(kOddSkipDot - 1);
    consider(kOddSkipDot);
  }
  return next;
}

void StartLine(u16 line) {
  ExactLine = line;
  ExactDot = 0;
  ScanLine = ExactSharedLine(line);
  if (line == kPostRenderLine && FrameSkipCount == 0) PresentFrame();
  // The sprite-0 hit of the line, at the pixel where it falls
  // (tests/asm/ppu_sprite0_hit.s).
  HitDot = 0;
  if (line < kFrameHeight && line >= Sprite0Line && !(PpuStatus & kStatusSprite0Hit)) {
    const int x = Sprite0HitX();
    if (x >= 0) HitDot = u16(x + 2);
  }
  ExactNextEvent = NextEvent(0);
}

void EndLine() {
  if (!OnScanlineCycle) MapperHooks.OnScanline();
  // The next line's scroll, as the scanline machine takes it at a line's end.
  LatchLineScroll();
  if (ExactLine == kPreRenderLine) {
    ExactOddFrame ^= 1;
    StartLine(0);
  } else {
    StartLine(u16(ExactLine + 1));
  }
}

}  // namespace

u16 ExactSharedLine(u16 line) { return line <= kPostRenderLine ? line : u16(line + 1); }

bool ExactNmiOutput() { return (PpuStatus & kStatusVBlank) && (PpuCtrl & kCtrlNmi); }

void ExactPpuEvent() {
  const u16 dot = ExactDot;
  const u16 line = ExactLine;
  if (dot == kDotsPerLine) {
    EndLine();
    return;
  }
  if (dot == 1 && line == kVBlankStartLine) {
    // Vertical blank begins, unless a $2002 read one dot earlier kept the
    // flag down (tests/asm/exact_vbl_nmi.s).
    if (!ExactVBlankSuppressed) PpuStatus = u8(PpuStatus | kStatusVBlank);
    ExactVBlankSuppressed = 0;
    MapperHooks.OnVBlank();
    ExactFrameEnded = 1;
  }
  if (dot == 1 && line == kPreRenderLine) {
    PpuStatus = 0;
    if ((CartHeader.chr_count == 0 || PatternCacheDirty != 0) && FrameSkipCount == 0) RefreshPatternCache();
    FindSprite0Line();
  }
  if (line < kFrameHeight && dot == HitDot) PpuStatus |= kStatusSprite0Hit;
  if (line < kFrameHeight && dot == kDrawDot) {
    EvaluateSpriteOverflow();
    if (FrameSkipCount == 0) RenderLine();
  }
  if (OnScanlineCycle && dot == BoardDot()) MapperHooks.OnScanline();
  if (line == kPreRenderLine && dot == kOddSkipDot - 1) ExactSkipArmed = RenderingEnabled() ? 1 : 0;
  if (line == kPreRenderLine && dot == kOddSkipDot) {
    // The odd frame's pre-render line is one dot short when rendering was
    // on a dot before.
    if (ExactOddFrame && ExactSkipArmed) ExactDot = u16(kDotsPerLine - 1);
  }
  ExactNextEvent = NextEvent(ExactDot);
}

void ExactPpuPowerOn() {
  ExactOddFrame = 0;
  ExactFrameEnded = 0;
  ExactVBlankSuppressed = 0;
  ExactSkipArmed = 0;
  StartLine(0);
}

u8 ExactPpuRead(u16 address) {
  if ((address & 7) != 2) return PpuReadRegister(address & 7);
  // A read one dot before the flag comes up reads it clear and keeps it
  // down for this frame; a read at its dot or the next one clears it before
  // the processor samples the NMI line, so no NMI follows.
  if (ExactLine == kVBlankStartLine && ExactDot == 0) ExactVBlankSuppressed = 1;
  const u8 status = u8((PpuStatus & 0xE0) | (PpuBusLatch & 0x1F));
  PpuStatus = u8(PpuStatus & ~kStatusVBlank);
  WriteToggle = 0;
  return status;
}

void ExactPpuWrite(u16 address, u8 value) { PpuWriteRegister(address & 7, value); }

void ExactPpuResume() {
  ScanLine = ExactSharedLine(ExactLine);
  HitDot = 0;
  ExactNextEvent = NextEvent(ExactDot);
}
