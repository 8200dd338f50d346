// The MMC3 core: the command/data register set, its bank layout and the
// scanline counter. Mapper 4 is built from it; MMC3-derived boards keep a
// state record of their own and reuse these routines, varying what differs
// (their register decode, their bank arithmetic, their counter).
#pragma once

#include "core/machine.h"

struct Mmc3State {
  u8 bank_select;  // bits 0-2 target register, bit 6 program layout, bit 7 pattern layout
  int r[8];  // R0-R1 2 KB pattern banks (as even 1 KB numbers), R2-R5 1 KB, R6-R7 8 KB program
  u8 irq_latch;
  u8 irq_counter;
  u8 irq_enable;    // 0 or 1
  u8 irq_pending;   // 0 or $FF: the request is raised every line while set
  u8 reload;        // $FF: load the counter from the latch at the next counted line
  u8 frame_reload;  // $FF: a reload asked for outside the visible lines
};

// Power-on values: R0-R5 = 0, 2, 4, 5, 6, 7 with pattern ROM (all 0 without),
// R6 = 0, R7 = 1, everything else 0.
void Mmc3PowerOn(Mmc3State& s);

// The layouts as bank numbers, before reduction into the image.
// Program: 8 KB banks for $8000, $A000, $C000, $E000 from R6, R7 and the two
// fixed banks, placed by bank-select bit 6.
void Mmc3PrgLayout(u8 bankSelect, int r6, int r7, int secondLast, int last, int out[4]);
// Pattern: 1 KB banks for PpuBank 0-7 from R0-R5, placed by bank-select bit 7.
void Mmc3ChrLayout(u8 bankSelect, const int r[6], int out[8]);

// Recomputes PrgWindow 0-3 (R6, R7, the second-last and last 8 KB banks).
void Mmc3PrgUpdate(const Mmc3State& s);
// Recomputes PpuBank 0-7 (each bank reduced on its own; PpuRam pages 0-7
// without pattern ROM) and refreshes the pattern cache.
void Mmc3ChrUpdate(const Mmc3State& s);
// The bank-data register ($8001): stores the selected register and updates.
// Pattern registers are dropped without pattern ROM.
void Mmc3BankData(Mmc3State& s, u8 value);
// The whole register decode on address & $E001 ($8000-$E001).
void Mmc3WriteRegister(Mmc3State& s, u16 address, u8 value);
// The scanline counter, once per line: counts visible lines while rendering
// is on and raises the IRQ request while one is pending.
void Mmc3IrqClock(Mmc3State& s);
