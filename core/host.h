// The operations the machine needs from its host, and the hook table through
// which a front end (the headless runner, the desktop application, a test)
// provides them. The machine calls the free functions below; each forwards to
// the installed HostOps entry. Every entry has a harmless default, so a host
// only fills what it needs.
#pragma once

#include "core/machine.h"

// Bits of the system word a host's button sample fills.
constexpr u32 kSystemQuit = 1;   // end the emulation at this frame boundary
constexpr u32 kSystemReset = 2;  // the console's reset button: SoftReset at once

struct HostOps {
  // Start of line 240 of a drawn frame: FrameBuffer holds the finished picture.
  void (*PresentFrame)();
  // Once per frame at line 243: fill both pad words and the system word
  // (kSystemQuit, kSystemReset).
  void (*SampleButtons)(u32* pad1, u32* pad2, u32* system);
  // Sound output: opened by ApuReset with 735 samples at 44100 Hz, written
  // once per frame with the frame's mixed samples (unsigned 8-bit, silence
  // at 128), closed by ApuFinish.
  int (*SoundOpen)(u32 samplesPerFrame, u32 rate);
  void (*SoundWrite)(u32 count, const u8* samples);
  void (*SoundClose)();
  // A finished error message (already formatted) for the user.
  void (*ErrorBox)(const char* text);
};

// The installed host. SetHost(nullptr) restores the defaults.
extern HostOps Host;
void SetHost(const HostOps* ops);

// Called by the machine.
void PresentFrame();
void SampleButtons(u32* pad1, u32* pad2, u32* system);
int HostSoundOpen(u32 samplesPerFrame, u32 rate);
void HostSoundWrite(u32 count, const u8* samples);
void HostSoundClose();
// printf-style, formatted into at most 1023 characters.
void ShowErrorBox(const char* format, ...) __attribute__((format(printf, 1, 2)));
