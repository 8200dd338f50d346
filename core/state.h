// Machine states: the whole machine, as it stands at a frame boundary, saved
// into a byte buffer and restored from one (save slots, rewind, the runner's
// --save-state and --load-state).
//
// A state is taken and restored at the vertical-blank boundary (inside the
// host's button sampler, or before the frame loop starts). Its layout:
//
//   "CVST"  u16 version  u16 board number  u64 image hash  u32 body length
//   sections: u32 tag  u32 length  bytes
//   u32 checksum (CRC-32 of everything before it)
//
// All numbers are little-endian. Windows into the image and the memories are
// stored as (memory, offset) pairs, never as pointers. Restoring checks the
// whole state (every length, value range and window) before it changes
// anything: a damaged, truncated or foreign state is refused whole and the
// running machine is left as it was.
#pragma once

#include <cstddef>
#include <span>

#include "core/machine.h"
#include "mappers/mapper.h"

// 2: board records without bool fields, the MMC3 registers in 16 bits.
// 3: MMC5's multiplier operands in 8 bits; the sound's envelopes, sweeps,
//    frame counter, sample reader and output filters.
// 4: board 22's pattern registers; the reset button's press pending in the
//    frame loop.
// 5: the cartridge sound chip's section ("XSND").
// 6: the machine section (which machine took the state, and the exact
//    machine's clock, dot, interrupt latches and sound counters).
constexpr u16 kStateVersion = 6;

// What a board adds to a state is its record (BoardStateView in
// mappers/mapper.h): the regions of plain values and memories it registered
// in its Init, which windows may also point into.

// A 64-bit hash of the loaded image's program and pattern ROM and its header,
// which a state must match: worked out once by NoteImageHash at load.
u64 ImageHash();
void NoteImageHash();

// An upper bound on the size of a state of the loaded cartridge.
size_t MachineStateCapacity();

// Where a state goes. A state that leaves the process (a file, an export, a
// frontend's buffer) carries its checksum; one that only ever stays in this
// process's memory (the rewind ring) needs none, and leaves the checksum
// field 0 so that taking it costs no pass over its bytes.
enum class StateUse : u8 { kShared, kInMemory };

// Writes the state into out and returns its length; 0 when out is too small.
// Allocates nothing.
size_t SaveMachineState(std::span<u8> out, StateUse use = StateUse::kShared);

// 0 when the state was restored; -1 when it was refused (StateErrorText says
// why), with the machine unchanged. Every check but the checksum's is made
// for both uses; kInMemory is only for states this process saved itself
// with kInMemory.
int RestoreMachineState(std::span<const u8> in, StateUse use = StateUse::kShared);
const char* StateErrorText();

// The property every state keeps: what the machine saves it restores, and
// saving again gives the same bytes. Saves into scratch's first half,
// restores it, saves into the second half and compares. -1 when they are the
// same; otherwise the offset of the first differing byte, or -2 when the
// state was refused (StateErrorText says why) or could not be saved. scratch
// holds 2 x MachineStateCapacity() bytes. For the tests and fuzz targets,
// at a frame boundary (in the button sampler).
long StateRoundTripMismatch(std::span<u8> scratch);

// Rewrites the trailing checksum of a state after a deliberate change (for
// tests and the fuzz target that probe the checks behind the checksum).
void SealMachineState(std::span<u8> state);
