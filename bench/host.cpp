#include "bench/host.h"

#include <cstdio>
#include <cstring>

#include "core/frame.h"
#include "core/session.h"

namespace bench {

u16 Screen[kScreenWidth * kScreenHeight];
u8 MixedSound[kSamplesPerFrame];
u32 FramesSampled;

namespace {

void BenchPresentFrame() {
  CopyFrameToScreen(reinterpret_cast<u8*>(Screen), int(sizeof(u16)), int(sizeof(u16)) * kScreenWidth);
}

// No button is pressed: the cartridges run their attract loops.
void BenchSampleButtons(u32* pad1, u32* pad2, u32* system) {
  *pad1 = 0;
  *pad2 = 0;
  *system = 0;
  FramesSampled++;
}

void BenchSoundWrite(u32 count, const u8* samples) {
  if (count > kSamplesPerFrame) count = kSamplesPerFrame;
  std::memcpy(MixedSound, samples, count);
}

void BenchErrorBox(const char* text) { std::fprintf(stderr, "corvane bench: %s\n", text); }

const HostOps kBenchHost = {BenchPresentFrame, BenchSampleButtons, nullptr, BenchSoundWrite, nullptr,
                            BenchErrorBox};

}  // namespace

int LoadBenchCart(const char* path) {
  SetHost(&kBenchHost);
  FramesSampled = 0;
  if (OpenSession(path, SaveFileUse::Unused) != 0) {
    std::fprintf(stderr, "corvane bench: %s: %s\n", path, LastLoadErrorText().c_str());
    return 0;
  }
  FrameSkip = 0;
  return 1;
}

void UnloadBenchCart() {
  CloseSession();
  SetHost(nullptr);
}

}  // namespace bench
