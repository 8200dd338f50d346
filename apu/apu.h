// The sound generator: queued register writes and the per-frame synthesis of
// five channels.
#pragma once

#include "core/machine.h"

constexpr u32 kSamplesPerFrame = 735;
constexpr u32 kSampleRate = 44100;

using ApuWriteHandler = void (*)(u16 address, u8 value);
extern const ApuWriteHandler ApuWriteHandlers[20];
void ApuWriteEnable(u16 address, u8 value);
u8 ApuReadStatus();
void ApuReset();
void ApuFinish();
void ApuRenderFrame();

// The mixing rule for the output device: the sum of the five channel samples
// divided by 5, one unsigned byte per sample.
void MixSoundFrame(u32 count, const u8* pulse1, const u8* pulse2, const u8* triangle,
                   const u8* noise, const u8* dmc, u8* out);
