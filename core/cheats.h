// Game Genie codes: the six- and eight-letter forms decoded to an address in
// $8000-$FFFF, a value and (eight letters) a compare value, and the set of
// codes the processor's reads of $8000-$FFFF pass through. A six-letter code
// replaces the byte at its address; an eight-letter one only while the byte
// there equals its compare value (so it follows one bank of a switched
// window). With no code active the reads are untouched.
#pragma once

#include <span>
#include <string_view>

#include "core/machine.h"

struct CheatCode {
  u16 address;
  u8 value;
  u8 compare;
  bool has_compare;
  bool operator==(const CheatCode&) const = default;
};

// Decodes a code of six or eight letters from APZLGITYEOXUKSVN (either
// case). False for any other length or letter.
bool DecodeCheat(std::string_view text, CheatCode* out);

constexpr int kMaxCheats = 64;

// Replaces the active codes (at most kMaxCheats; the rest are ignored).
void SetActiveCheats(std::span<const CheatCode> codes);
void ClearCheats();

// Bit w is set while a code lies in the 8 KB window $8000 + w * $2000. The
// processor core checks it before taking a program byte straight from the
// window.
extern u8 CheatWindows;
// The processor core's fetch window over each 8 KB program window: $2000 - 2
// bytes, or 0 (closed) while a code lies in it.
extern u32 ProgramFetchSpan[4];

// The byte a read of `address` gives when the cartridge answers `value`.
u8 CheatRead(u16 address, u8 value);
