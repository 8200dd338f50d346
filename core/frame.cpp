// The frame and scanline loop.
#include "core/frame.h"

#include "apu/apu.h"
#include "apu/frame_irq.h"
#include "core/host.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

u16 ScanLine;
u8 LineKind[kLinesPerFrame];
u16 FrameSkip;
u16 FrameSkipCount;
std::atomic<u32> QuitFlag{0};
u32 FrameNumber;

int QuitRequested() { return QuitFlag.load() ? -1 : 0; }

void BeginEmulation() {
  BuildFlagTables();
  for (int line = 0; line < kLinesPerFrame; line++) {
    LineKind[line] = line < kVisibleLines ? 1 : line < kVBlankLine ? 3 : 4;
  }
}

int RunLine() {
  if (ScanLine == Sprite0Line && LineKind[ScanLine] == 1) {
    // Sprite 0's x decides how far into the line the hit happens.
    u16 c = u16((SpriteRam[3] * kCyclesPerLine) / 256);
    CpuRun(c);
    if ((PpuMask & kMaskRendering) == kMaskRendering) PpuStatus |= kStatusSprite0Hit;
    if ((PpuCtrl & kCtrlSprite0Nmi) && (PpuMask & kMaskSprites)) NmiState = 0;
    CpuRun(u16(kCyclesPerLine - c));
  } else {
    CpuRun(kCyclesPerLine);
  }

  FrameIrqClock(kCyclesPerLine);
  DmcIrqClock();

  MapperHooks.OnScanline();

  if (FrameSkipCount == 0 && LineKind[ScanLine] == 1) RenderLine();
  LatchLineScroll();
  ScanLine = ScanLine == kLinesPerFrame - 1 ? 0 : u16(ScanLine + 1);

  switch (ScanLine) {
    case 0:
      PpuStatus = 0;
      // Pattern RAM written during the last frame is decoded here; boards
      // that keep RAM pages beside pattern ROM mark them dirty the same way.
      if ((CartHeader.chr_count == 0 || PatternCacheDirty != 0) && FrameSkipCount == 0) {
        RefreshPatternCache();
      }
      FindSprite0Line();
      break;
    case kPresentLine:
      if (FrameSkipCount == 0) PresentFrame();
      break;
    case kVBlankLine:
      FrameNumber++;
      FrameSkipCount = FrameSkipCount < FrameSkip ? u16(FrameSkipCount + 1) : 0;
      // Vertical blank begins; a sprite overflow of the drawn lines stays
      // up until line 0.
      PpuStatus = u8(kStatusVBlank | (PpuStatus & kStatusOverflow));
      WriteToggle = 0;
      ApuRenderFrame();
      MapperHooks.OnVBlank();
      if (PpuCtrl & kCtrlNmi) NmiState = 0;
      // The frame boundary: the machine stands still here while the host
      // samples the buttons, and a machine state is taken or restored here.
      SampleButtons(&PadState[0], &PadState[1], &SystemWord);
      if (SystemWord & kSystemQuit) return 1;
      if (SystemWord & kSystemReset) SoftReset();
      break;
    default:
      break;
  }
  return 0;
}

int RunFrame() {
  for (;;) {
    int end = RunLine();
    if (ScanLine == kVBlankLine) return end;
  }
}

void EmulationMain() {
  BeginEmulation();
  ContinueEmulation();
}

void ContinueEmulation() {
  // The loop ends at the vertical blank whose button sample reports the quit
  // bit (the sampler copies QuitFlag into it); a quit requested before the
  // start runs no line at all.
  if (QuitRequested() == 0) {
    while (RunLine() == 0) {
    }
  }
  ApuFinish();
  ReleaseImage();
}
