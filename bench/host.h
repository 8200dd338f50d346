// The host the benchmarks run the machine with, as a real front end would:
// every drawn frame is copied into a 240x320 screen memory of 5-6-5 pixels,
// and every frame of sound is mixed into one output block.
#pragma once

#include "apu/apu.h"
#include "core/host.h"
#include "core/machine.h"
#include "screen/screen.h"

namespace bench {

extern u16 Screen[kScreenWidth * kScreenHeight];
extern u8 MixedSound[kSamplesPerFrame];
// Frames whose button sample has run since the last LoadBenchCart.
extern u32 FramesSampled;

// Installs the host and opens a session on the cartridge, without its save
// file; the frames then run with RunFrame. Returns 1 on success, 0 on
// failure (with the reason on stderr).
int LoadBenchCart(const char* path);
// Closes the session (the sound closed, the image freed) and the host.
void UnloadBenchCart();

}  // namespace bench
