// Placeholder until the sound generator lands.
#include "apu/apu.h"

#include "core/host.h"

namespace {
void QueueWrite(u16, u8) {}
}  // namespace

const ApuWriteHandler ApuWriteHandlers[20] = {
    QueueWrite, QueueWrite, QueueWrite, QueueWrite, QueueWrite, QueueWrite, QueueWrite,
    QueueWrite, QueueWrite, QueueWrite, QueueWrite, QueueWrite, QueueWrite, QueueWrite,
    QueueWrite, QueueWrite, QueueWrite, QueueWrite, QueueWrite, QueueWrite,
};
void ApuWriteEnable(u16, u8) {}
u8 ApuReadStatus() { return 0; }
void ApuReset() { HostSoundOpen(kSamplesPerFrame, kSampleRate); }
void ApuFinish() { HostSoundClose(); }
void ApuRenderFrame() {}
void MixSoundFrame(u32 count, const u8* p1, const u8* p2, const u8* tri, const u8* noise,
                   const u8* dmc, u8* out) {
  for (u32 i = 0; i < count; i++) out[i] = u8((p1[i] + p2[i] + tri[i] + noise[i] + dmc[i]) / 5);
}
