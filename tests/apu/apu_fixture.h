// Shared set-up of the sound tests: a loaded mapper-0 cartridge, a host that
// records what the sound generator hands it, and register writes placed at
// a chosen processor cycle of the frame.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "apu/apu.h"
#include "core/host.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "tests/support/cart.h"

struct SoundLog {
  int opens = 0;
  u32 openSamples = 0;
  u32 openRate = 0;
  int closes = 0;
  int writes = 0;
  u32 lastCount = 0;
  const u8* lastSamples = nullptr;
  std::vector<u8> mixed;  // every frame's output as the host got it
};
extern SoundLog Sound;

class ApuTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads `image` (the default is a 32 KB mapper-0 cartridge) and starts the
  // frame timeline at processor cycle 0.
  void Load(const CartImage& image);
  // A register write at `cycle` cycles into the current frame.
  void WriteAt(i32 cycle, u16 address, u8 value);
  void Write(u16 address, u8 value) { WriteAt(0, address, value); }
  // Renders `frames` frames, each ending one frame of processor time
  // (29719 cycles) after the previous one.
  void Render(int frames = 1);
  // The samples of one channel over the next `frames` renders.
  std::vector<u8> Collect(int channel, int frames);
  const u8* Buffer(int channel) const { return ChannelBuffers[channel]; }

  u64 frameStart_ = 0;  // processor cycle at which the current frame began
};


// Output samples per waveform cycle of a pulse with timer period p: the
// console's pulse repeats every 16 x (p + 1) processor cycles (the
// triangle's every 32 x (p + 1)).
inline double PulseCycleSamples(u32 period) {
  return 16.0 * (period + 1) * kSampleRate / 1789773.0;
}
