// The MMC3 core: the command/data register set, its bank layout and the
// scanline counter. Mapper 4 is built from it; MMC3-derived boards keep a
// state record of their own and reuse these routines, varying what differs
// (their register decode, their bank arithmetic, their counter).
#pragma once

#include "core/machine.h"

struct Mmc3State {
  u8 bank_select;  // bits 0-2 target register, bit 6 program layout, bit 7 pattern layout
  // R0-R1 2 KB pattern banks (as even 1 KB numbers), R2-R5 1 KB, R6-R7 8 KB
  // program: 8-bit registers, wider on the boards that add outer bits; 16
  // bits hold them all, and keep the bank arithmetic of a restored state
  // within range whatever it holds.
  u16 r[8];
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
void Mmc3ChrLayout(u8 bankSelect, const u16 r[6], int out[8]);

// Recomputes PrgWindow 0-3 (R6, R7, the second-last and last 8 KB banks).
void Mmc3PrgUpdate(const Mmc3State& s);
// Recomputes PpuBank 0-7 (each bank reduced on its own; PpuRam pages 0-7
// without pattern ROM) and refreshes the pattern cache.
void Mmc3ChrUpdate(const Mmc3State& s);
// The whole register decode on address & $E001 ($8000-$E001).
void Mmc3WriteRegister(Mmc3State& s, u16 address, u8 value);
// The $A000 name-table register: bit 0 clear vertical, set horizontal;
// left alone on four-screen cartridges.
void Mmc3Mirroring(u8 value);
// The scanline counter, once per line: counts visible lines while rendering
// is on and raises the IRQ request while one is pending.
void Mmc3IrqClock(Mmc3State& s);

// ---- Pieces shared by the MMC3-derived boards ------------------------------------
// R0-R5 at power-on when a board sets them whether or not pattern ROM exists.
inline constexpr int kMmc3PowerOnChr[6] = {0, 2, 4, 5, 6, 7};

// A derived board's own window updates, run by Mmc3StoreBank.
using Mmc3Update = void (*)(const Mmc3State&);
struct Mmc3Updates {
  Mmc3Update prg;  // after R6 or R7
  Mmc3Update chr;  // after R0-R5
  // Pattern registers are stored (and `chr` runs) also without pattern ROM.
  bool chr_without_rom = false;
};

// The bank-data write for an explicit target register 0-7: R0 and R1 drop
// bit 0, the rest take the value; then the board's update for that register.
// Without pattern ROM a pattern-register write is dropped, unless the board
// keeps it (`chr_without_rom`).
void Mmc3StoreBank(Mmc3State& s, int target, u8 value, const Mmc3Updates& updates);
// The bank-select write ($8000): stores the value, then runs the board's
// program and pattern updates.
void Mmc3SelectBanks(Mmc3State& s, u8 value, const Mmc3Updates& updates);
// $8000 (bank select), $8001 (bank data for the selected register) and $A000
// (name tables) on address & $E001, with the board's own updates. Gives true
// when the address was one of the three.
bool Mmc3WriteBankRegisters(Mmc3State& s, u16 address, u8 value, const Mmc3Updates& updates);

// The core program layout (R6, R7 and the two fixed banks placed by
// bank-select bit 6) with every bank number passed through `map` (null:
// unchanged), each window reduced into the image on its own.
void Mmc3MapPrg(const Mmc3State& s, int secondLast, int last, int (*map)(int bank) = nullptr);
// The core pattern layout with every one of the eight bank numbers passed
// through `map` (null: unchanged), each reduced on its own, then the pattern
// cache refresh. Without pattern ROM it does nothing: the pattern windows
// keep the PpuRam pages power-on gave them.
void Mmc3MapChr(const Mmc3State& s, int (*map)(int bank) = nullptr);

// The block counter of the MMC3-derived multi-game boards, kept in the
// irq_counter / irq_latch / irq_enable fields (no pending flag):
// $C000 loads the counter itself, $C001 the reload value, $E000 disables,
// $E001 enables. Gives true when `address & $E001` was one of the four.
bool Mmc3BlockCounterWrite(Mmc3State& s, u16 address, u8 value);
// One line: while enabled, on visible lines with rendering on, the counter is
// read and decremented (8 bits); when the value read was `fireAt` it reloads
// from the latch and one IRQ request is raised.
void Mmc3BlockCounterClock(Mmc3State& s, u8 fireAt);
