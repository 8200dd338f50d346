// Forwarders from the machine to the installed host, with their defaults.
#include "core/host.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/frame.h"
#include "ppu/ppu.h"

namespace {

void NullPresentFrame() {}
void NullSampleButtons(u32* pad1, u32* pad2, u32* system) {
  *pad1 = 0;
  *pad2 = 0;
  *system = QuitFlag.load() ? 1 : 0;
}
int NullSoundOpen(u32, u32) { return 1; }
void NullSoundWrite(u32, const u8*, const u8*, const u8*, const u8*, const u8*) {}
void NullSoundClose() {}
void StderrErrorBox(const char* text) { std::fputs(text, stderr); }

constexpr HostOps kDefaultHost = {
    NullPresentFrame, NullSampleButtons, NullSoundOpen, NullSoundWrite, NullSoundClose,
    StderrErrorBox,
};

}  // namespace

HostOps Host = kDefaultHost;

void SetHost(const HostOps* ops) {
  Host = kDefaultHost;
  if (!ops) return;
  if (ops->PresentFrame) Host.PresentFrame = ops->PresentFrame;
  if (ops->SampleButtons) Host.SampleButtons = ops->SampleButtons;
  if (ops->SoundOpen) Host.SoundOpen = ops->SoundOpen;
  if (ops->SoundWrite) Host.SoundWrite = ops->SoundWrite;
  if (ops->SoundClose) Host.SoundClose = ops->SoundClose;
  if (ops->ErrorBox) Host.ErrorBox = ops->ErrorBox;
}

void PresentFrame() { Host.PresentFrame(); }
void SampleButtons(u32* pad1, u32* pad2, u32* system) { Host.SampleButtons(pad1, pad2, system); }
int HostSoundOpen(u32 samplesPerFrame, u32 rate) { return Host.SoundOpen(samplesPerFrame, rate); }
void HostSoundWrite(u32 count, const u8* pulse1, const u8* pulse2, const u8* triangle,
                    const u8* noise, const u8* dmc) {
  Host.SoundWrite(count, pulse1, pulse2, triangle, noise, dmc);
}
void HostSoundClose() { Host.SoundClose(); }

void ShowErrorBox(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Host.ErrorBox(text);
}

namespace {

// 15-bit colour (red in bits 14-10, bit 15 the backdrop mark) to 5-6-5:
// red and green move up one bit, blue stays. The shift drops the mark, and
// taking blue off once undoes its share of the doubling (the same value as
// ((pixel & 0x7FE0) << 1) | (pixel & 0x1F), in fewer vector steps).
inline u16 To565(u16 pixel) { return u16(u16(pixel << 1) - (pixel & 0x1F)); }

// A 16-bit store into screen memory that the compiler may not assume to be
// of another type than the bytes the caller passed.
using ScreenPixel = u16 __attribute__((may_alias));

}  // namespace

void CopyFrameToScreen(u8* dst, int xPitch, int yPitch) {
  u8* row = dst + kScreenTop * yPitch;
  const u16* src = FrameBuffer + 8;
  // Contiguous, aligned pixels (the usual screen memory): one straight loop
  // per line that the compiler turns into vector code.
  if (xPitch == int(sizeof(u16)) && reinterpret_cast<std::uintptr_t>(dst) % alignof(u16) == 0 &&
      yPitch % int(alignof(u16)) == 0) {
    for (int line = 0; line < kFrameHeight; line++, src += kFrameWidth, row += yPitch) {
      ScreenPixel* out = reinterpret_cast<ScreenPixel*>(row);
      for (int x = 0; x < kScreenWidth; x++) out[x] = To565(src[x]);
    }
    return;
  }
  for (int line = 0; line < kFrameHeight; line++, src += kFrameWidth, row += yPitch) {
    u8* out = row;
    for (int x = 0; x < kScreenWidth; x++, out += xPitch) {
      u16 converted = To565(src[x]);
      std::memcpy(out, &converted, sizeof converted);
    }
  }
}
