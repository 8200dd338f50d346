// Rewind: a ring of the machine states of the last frames, kept as
// differences from one state to the next so that half a minute of play fits
// in a few megabytes.
//
// The newest state is kept whole; each older one is stored as the run-length
// coded XOR of it and its successor, so a step back applies the newest
// difference and drops it, and the oldest difference is dropped when the
// memory budget is reached. All memory is taken by RewindReset; capturing and
// stepping allocate nothing.
#pragma once

#include <cstddef>

#include "core/machine.h"

// Sizes the ring for the loaded cartridge: at most `frames` states in at
// most `budgetBytes` bytes of differences. Forgets every captured state.
// 0 on success, -1 when the memory cannot be had (rewind then stays empty).
int RewindReset(size_t frames, size_t budgetBytes);
// Frees the ring.
void RewindRelease();
// Takes the machine state at the frame boundary into the ring.
void RewindCapture();
// Restores the newest captured state and drops it from the ring, so the
// next step goes one further back. 0 on success, -1 when the ring is empty.
int RewindStepBack();
// Captured states now held, and the bytes their differences take.
size_t RewindDepth();
size_t RewindBytes();
