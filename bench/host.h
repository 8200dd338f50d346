// The host the benchmarks run the machine with, as a real front end would:
// every drawn frame is copied into a 240x320 screen memory of 5-6-5 pixels,
// and every frame of sound is mixed into one output block.
#pragma once

#include "apu/apu.h"
#include "core/host.h"
#include "core/machine.h"

namespace bench {

extern u16 Screen[kScreenWidth * kScreenHeight];
extern u8 MixedSound[kSamplesPerFrame];
// Frames whose button sample has run since the last LoadBenchCart.
extern u32 FramesSampled;

// Installs the host, loads the cartridge and does the thread-start set-up.
// Returns 1 on success, 0 on failure (with the reason on stderr).
int LoadBenchCart(const char* path);
// Ends the run: closes the sound and frees the image.
void UnloadBenchCart();

}  // namespace bench
