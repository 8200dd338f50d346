// Pieces shared by the Konami VRC boards and the boards built in their
// manner (a register of its own per window, pattern banks loaded a nibble at
// a time).
#pragma once

#include "core/machine.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

// The installing part of these boards' Init: the defaults, the board's own
// Init, write routine and (when given) line routine, the save RAM window.
inline void VrcBeginInit(void (*init)(), void (*writeRom)(u16, u8), void (*onScanline)()) {
  InstallDefaultHooks();
  MapperHooks.Init = init;
  MapperHooks.WriteRom = writeRom;
  if (onScanline) MapperHooks.OnScanline = onScanline;
  SramWindow = SaveRam;
}

// $8000 = bank 0, $A000 = bank 1, $C000 and $E000 = the last two 8 KB banks.
inline void VrcMapStandardPrg() {
  MapPrg8(0, 0);
  MapPrg8(1, 1);
  MapPrg8(2, PrgBanks8() - 2);
  MapPrg8(3, PrgBanks8() - 1);
}

// Pattern windows 0-7 on the first 8 KB of pattern ROM, when there is one.
inline void VrcMapFirstChr() {
  if (CartHeader.chr_count == 0) return;
  MapChr8(0);
  RefreshPatternCache();
}

// Pattern window `slot` on 1 KB bank `bank`; without pattern ROM nothing moves.
inline void VrcShowChr(int slot, int bank) {
  if (CartHeader.chr_count == 0) return;
  MapChr1(slot, bank);
  RefreshPatternCache();
}

// Replaces the low or the high nibble of a bank register with v & $F.
inline void VrcSetNibble(u8& reg, bool high, u8 v) {
  reg = high ? u8((reg & 0x0F) | ((v & 0x0F) << 4)) : u8((reg & 0xF0) | (v & 0x0F));
}
