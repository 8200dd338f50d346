// Internal to the sound generator: limits of the write queue shared by the
// register side and the frame render.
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
