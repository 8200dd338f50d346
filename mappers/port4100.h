// The command/data port of the $4100 boards (port4100_command.cpp,
// port4100_registers.cpp): a write to $4100 stores a command byte, a write
// to $4101 loads the register the command picks.
#pragma once

#include "core/machine.h"

// The address bits a board decodes: every bit (the port answers at exactly
// $4100/$4101), or bits 0, 8 and 14 only (every expansion-area address with
// the same bits reaches it).
inline constexpr u16 kPortExact = 0xFFFF;
inline constexpr u16 kPortBits = 0x4101;

// Decodes one expansion-area write: at $4100 stores v & commandMask in
// `command` and gives false; gives true for a data write at $4101, false
// for every other address.
inline bool PortDataWrite(u8& command, u16 address, u8 v, u16 decode, u8 commandMask = 0xFF) {
  const u16 a = address & decode;
  if (a == 0x4100) {
    command = v & commandMask;
    return false;
  }
  return a == 0x4101;
}
