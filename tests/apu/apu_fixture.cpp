#include "tests/apu/apu_fixture.h"

#include "apu/frame_irq.h"

SoundLog Sound;

namespace {

int LogOpen(u32 samples, u32 rate) {
  Sound.opens++;
  Sound.openSamples = samples;
  Sound.openRate = rate;
  return 1;
}

void LogWrite(u32 count, const u8* samples) {
  Sound.writes++;
  Sound.lastCount = count;
  Sound.lastSamples = samples;
  Sound.mixed.insert(Sound.mixed.end(), samples, samples + count);
}

void LogClose() { Sound.closes++; }

}  // namespace

void ApuTest::SetUp() {
  Sound = SoundLog{};
  HostOps ops{};
  ops.SoundOpen = LogOpen;
  ops.SoundWrite = LogWrite;
  ops.SoundClose = LogClose;
  SetHost(&ops);
  Load(MakeCart({}));
}

void ApuTest::TearDown() { SetHost(nullptr); }

void ApuTest::Load(const CartImage& image) {
  ASSERT_EQ(LoadCart(image), 0);
  FrameIrqFlag = 0;
  frameStart_ = 0;
  CpuCycles = 0;
  Clock = 0;
  Sound.mixed.clear();
}

void ApuTest::WriteAt(i32 cycle, u16 address, u8 value) {
  // Split the position between finished slices and the running slice, as
  // the processor leaves them mid-line.
  u64 at = frameStart_ + u64(cycle);
  Clock = u16(at % 113);
  CpuCycles = at - Clock;
  BusWrite(address, value);
}

void ApuTest::Render(int frames) {
  for (int f = 0; f < frames; f++) {
    frameStart_ += kFrameCycles;
    CpuCycles = frameStart_;
    Clock = 0;
    ApuRenderFrame();
  }
}

std::vector<u8> ApuTest::Collect(int channel, int frames) {
  std::vector<u8> out;
  for (int f = 0; f < frames; f++) {
    Render();
    out.insert(out.end(), Buffer(channel), Buffer(channel) + kSamplesPerFrame);
  }
  return out;
}
