// Pieces shared by the Konami VRC boards and the boards built in their
// manner (a register of its own per window, pattern banks loaded a nibble at
// a time).
#pragma once

#include "core/machine.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

// Replaces the low or the high nibble of a bank register with v & $F.
inline void VrcSetNibble(u8& reg, bool high, u8 v) {
  reg = high ? u8((reg & 0x0F) | ((v & 0x0F) << 4)) : u8((reg & 0xF0) | (v & 0x0F));
}
