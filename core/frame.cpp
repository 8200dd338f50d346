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
u64 LineStartCycle;

int QuitRequested() { return QuitFlag.load() ? -1 : 0; }

void BeginEmulation() {
  BuildFlagTables();
  for (int line = 0; line < kLinesPerFrame; line++) {
    LineKind[line] = line < kVisibleLines ? 1 : line < kVBlankLine ? 3 : 4;
  }
}

namespace {

// Runs the processor from cycle `from` of the line to cycle `to`, calling a
// mid-line OnScanline (OnScanlineCycle) where it falls in between.
void RunLineCycles(u16 from, u16 to) {
  const u16 hook = OnScanlineCycle;
  if (hook != 0 && hook > from && hook <= to) {
    CpuRun(u16(hook - from));
    MapperHooks.OnScanline();
    from = hook;
  }
  CpuRun(u16(to - from));
}

}  // namespace

int RunLine() {
  if (SoftResetPending) TakeSoftReset();
  LineStartCycle = CpuCycles;
  const int hitX = ScanLine >= Sprite0Line && LineKind[ScanLine] == 1 && !(PpuStatus & kStatusSprite0Hit)
                       ? Sprite0HitX()
                       : -1;
  if (hitX >= 0) {
    // The pixel of the hit decides how far into the line it happens
    // (tests/asm/ppu_sprite0_hit.s).
    u16 c = u16((hitX * kCyclesPerLine) / 256);
    RunLineCycles(0, c);
    PpuStatus |= kStatusSprite0Hit;
    RunLineCycles(c, kCyclesPerLine);
  } else if (OnScanlineCycle != 0) {
    RunLineCycles(0, kCyclesPerLine);
  } else {
    CpuRun(kCyclesPerLine);
  }

  FrameIrqClock(kCyclesPerLine);
  DmcIrqClock();

  if (OnScanlineCycle == 0) MapperHooks.OnScanline();

  SpriteListsChecked = EvaluateSpriteOverflow();
  if (FrameSkipCount == 0 && LineKind[ScanLine] == 1) RenderLine();
  SpriteListsChecked = false;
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
      // Vertical blank begins; the sprite-0 hit and a sprite overflow of
      // the drawn lines stay up until line 0 (a program that reads the hit
      // just after vertical blank began, the time of a sprite DMA later
      // than it read before, still sees it).
      PpuStatus = u8(PpuStatus | kStatusVBlank);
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
