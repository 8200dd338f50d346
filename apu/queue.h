// Internal to the sound generator: limits of the write queue shared by the
// register side and the frame render, and the frame counter's clocks.
#pragma once

#include <cstdint>

#include "apu/apu.h"

// Stamps are clamped to this, so a position of kApplyAll lies beyond every
// record and an applier called with it applies all that remain.
constexpr i32 kLatestStamp = 0x3FFFFFFF;
constexpr i32 kApplyAll = INT32_MAX;

// Applies every queued record to the channels now, in order, and empties the
// queue; the records then take effect from the first sample of the next
// render.
void ApplyWholeQueue();
// The $4017 records of the queue applied to the frame counter's sequence at
// once (for ApplyWholeQueue).
void ApplyFrameCounterRecords();

// A channel's quarter- and half-frame clocks (kQuarterFrame, kHalfFrame).
void ClockPulse(int channel, u8 clocks);
void ClockTriangle(u8 clocks);
void ClockNoise(u8 clocks);

// The sample channel's reader fetches its next byte into the buffer when the
// buffer is empty and bytes are left.
void DmcFetch();

// The output filters at rest for the channels' present levels (no click
// when the machine starts).
void ResetOutputFilters();
