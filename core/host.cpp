// Forwarders from the machine to the installed host, with their defaults.
#include "core/host.h"

#include <cstdarg>
#include <cstdio>

#include "core/frame.h"

namespace {

void NullPresentFrame() {}
void NullSampleButtons(u32* pad1, u32* pad2, u32* system) {
  *pad1 = 0;
  *pad2 = 0;
  *system = QuitFlag.load() ? 1 : 0;
}
int NullSoundOpen(u32, u32) { return 1; }
void NullSoundWrite(u32, const u8*) {}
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
void HostSoundWrite(u32 count, const u8* samples) {
  Host.SoundWrite(count, samples);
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
