// Mapper 4, the MMC3 board, and the MMC3 core it is built from.
#include "mappers/mmc3.h"

#include "core/frame.h"
#include "cpu/cpu.h"
#include "mappers/boards.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

void Mmc3PowerOn(Mmc3State& s) {
  s = {};
  if (HasChrRom()) {
    // R0 and R1 each cover two 1 KB pages, so with bank_select 0 these values show banks 0 to 7 in
    // order.
    static constexpr u16 kChr[6] = {0, 2, 4, 5, 6, 7};
    for (int i = 0; i < 6; i++) s.r[i] = kChr[i];
  }
  s.r[6] = 0;
  s.r[7] = 1;
}

// Only R6 and the second-last bank trade places; R7 stays in slot 1 and the last bank in slot 3.
// With 16 banks, R6 = 5 and bank select $40, the result is 14, R7, 5, 15.
void Mmc3PrgLayout(u8 bankSelect, int r6, int r7, int secondLast, int last, int out[4]) {
  bool swapped = bankSelect & 0x40;
  out[0] = swapped ? secondLast : r6;
  out[1] = r7;
  out[2] = swapped ? r6 : secondLast;
  out[3] = last;
}

void Mmc3ChrLayout(u8 bankSelect, const u16 r[6], int out[8]) {
  // Bit 7 swaps the 2 KB half and the 1 KB half.
  int twoK = (bankSelect & 0x80) ? 4 : 0;
  // The 1 KB banks take whichever half the 2 KB pairs leave free. Bank select $80 with R0 = 8 puts
  // banks 8 and 9 in slots 4 and 5, and R2-R5 in slots 0-3.
  int oneK = 4 - twoK;
  out[twoK + 0] = r[0];
  out[twoK + 1] = r[0] + 1;
  out[twoK + 2] = r[1];
  out[twoK + 3] = r[1] + 1;
  for (int i = 0; i < 4; i++) out[oneK + i] = r[2 + i];
}

void Mmc3PrgUpdate(const Mmc3State& s) {
  int banks[4];
  Mmc3PrgLayout(s.bank_select, s.r[6], s.r[7], PrgBanks8() - 2, PrgBanks8() - 1, banks);
  for (int i = 0; i < 4; i++) MapPrg8(i, banks[i]);
}

void Mmc3ChrUpdate(const Mmc3State& s) {
  if (HasChrRom()) {
    int banks[8];
    Mmc3ChrLayout(s.bank_select, s.r, banks);
    for (int i = 0; i < 8; i++) MapChr1(i, banks[i]);
  } else {
    for (int i = 0; i < 8; i++) MapPpuRamPage(i, i);
  }
  RefreshPatternCache();
}

void Mmc3StoreBank(Mmc3State& s, int target, u8 value, const Mmc3Updates& updates) {
  // Callers may pass the whole bank-select byte, so the layout bits are stripped here: $46 selects
  // R6.
  target &= 7;
  if (target >= 6) {
    s.r[target] = value;
    updates.prg(s);
    return;
  }
  if (!HasChrRom() && !updates.chr_without_rom) return;
  // An even number keeps the pair aligned, since the layout adds 1 for the second page: 7 is
  // stored as 6 and shows 6 and 7.
  s.r[target] = target < 2 ? (value & 0xFE) : value;
  updates.chr(s);
}

void Mmc3SelectBanks(Mmc3State& s, u8 value, const Mmc3Updates& updates) {
  s.bank_select = value;
  // The value must be stored first, because both updates read the layout bits from the state.
  updates.prg(s);
  updates.chr(s);
}

bool Mmc3WriteBankRegisters(Mmc3State& s, u16 address, u8 value, const Mmc3Updates& updates) {
  // The mask keeps the 8 KB region and the even/odd bit, so $9FFE acts as $8000 and $9FFF as
  // $8001.
  switch (address & 0xE001) {
    case 0x8000:
      Mmc3SelectBanks(s, value, updates);
      return true;
    case 0x8001:
      Mmc3StoreBank(s, s.bank_select, value, updates);
      return true;
    case 0xA000:
      Mmc3Mirroring(value);
      return true;
    default:
      return false;
  }
}

namespace {
// Mapper 4's own updates: the core layouts.
constexpr Mmc3Updates kCore = {Mmc3PrgUpdate, Mmc3ChrUpdate};
}  // namespace

void Mmc3Mirroring(u8 value) {
  if (!FourScreen) SetMirroring((value & 1) ? kMirrorHorizontal : kMirrorVertical);
}

void Mmc3WriteRegister(Mmc3State& s, u16 address, u8 value) {
  if (Mmc3WriteBankRegisters(s, address, value, kCore)) return;
  switch (address & 0xE001) {
    case 0xA001:
      break;  // save RAM is always enabled and writable
    case 0xC000:
      s.irq_latch = value;
      break;
    case 0xC001:
      s.irq_counter |= 0x80;  // keeps a counter at 0 from firing before the reload
      if (ScanLine < kVisibleLines) {
        s.reload = 0xFF;
      } else {
        s.frame_reload = 0xFF;
        // With reload clear, the next counted line loads the latch through frame_reload and
        // decrements it at once: a latch of 5 leaves 4, where a reload during visible lines leaves
        // 5.
        s.reload = 0;
      }
      break;
    case 0xE000:
      s.irq_enable = 0;
      // The pending flag has to go along with the request, or the next Mmc3IrqClock would raise it
      // again.
      s.irq_pending = 0;
      AcknowledgeIrq(kIrqBoard);
      break;
    case 0xE001:
      s.irq_enable = 1;
      s.irq_pending = 0;
      AcknowledgeIrq(kIrqBoard);
      break;
    default:
      break;
  }
}

// A latch of 3 gives 3, 2, 1, 0 on successive counted lines, so the period is latch + 1 lines; a
// latch of 0 reaches zero on every counted line.
void Mmc3IrqClock(Mmc3State& s) {
  if (CountedLine()) {
    if (s.frame_reload) {
      s.irq_counter = s.irq_latch;
      s.frame_reload = 0;
    }
    if (s.reload) {
      s.irq_counter = s.irq_latch;
      s.reload = 0;
    } else if (s.irq_counter != 0) {
      s.irq_counter--;
    }
    if (s.irq_counter == 0) {
      if (s.irq_enable) s.irq_pending = 0xFF;
      // The reload is set even with interrupts disabled, so the counter keeps cycling and a later
      // enable joins it mid-count.
      s.reload = 0xFF;
    }
  }
  // This sits outside the counted-line test, so a pending request is also repeated on lines that
  // do not count.
  if (s.irq_pending) RequestIrq(kIrqBoard);
}

// ---- Pieces shared by the derived boards -------------------------------------------
void Mmc3MapPrg(const Mmc3State& s, int secondLast, int last, int (*map)(int bank)) {
  int banks[4];
  Mmc3PrgLayout(s.bank_select, s.r[6], s.r[7], secondLast, last, banks);
  for (int i = 0; i < 4; i++) MapPrg8(i, map ? map(banks[i]) : banks[i]);
}

void Mmc3MapChr(const Mmc3State& s, int (*map)(int bank)) {
  if (!HasChrRom()) return;
  int banks[8];
  Mmc3ChrLayout(s.bank_select, s.r, banks);
  for (int i = 0; i < 8; i++) MapChr1(i, map ? map(banks[i]) : banks[i]);
  RefreshPatternCache();
}

bool Mmc3BlockCounterWrite(Mmc3State& s, u16 address, u8 value) {
  switch (address & 0xE001) {
    case 0xC000:
      s.irq_counter = value;
      return true;
    case 0xC001:
      s.irq_latch = value;
      return true;
    case 0xE000:
      s.irq_enable = 0;
      AcknowledgeIrq(kIrqBoard);
      return true;
    case 0xE001:
      // Unlike the core's $E001, enabling here does not acknowledge a request already raised.
      s.irq_enable = 1;
      return true;
    default:
      return false;
  }
}

void Mmc3BlockCounterClock(Mmc3State& s, u8 fireAt) {
  if (!s.irq_enable || !CountedLine()) return;
  u8 read = s.irq_counter;
  s.irq_counter = u8(read - 1);
  // The test uses the value before the decrement, and the reload then replaces the decremented
  // one. With a latch of 3, fireAt 0 fires every four counted lines and fireAt 1 every three.
  if (read == fireAt) {
    s.irq_counter = s.irq_latch;
    RequestIrq(kIrqBoard);
  }
}

// ---- Mapper 4 -------------------------------------------------------------------
namespace {

Mmc3State Mapper4;

void Mapper4WriteRom(u16 address, u8 value) { Mmc3WriteRegister(Mapper4, address, value); }
void Mapper4OnScanline() { Mmc3IrqClock(Mapper4); }

// The windows from the registers; without pattern ROM the pattern windows
// stay on the PpuRam pages power-on gave them.
void Mapper4Remap() {
  Mmc3PrgUpdate(Mapper4);
  if (HasChrRom()) Mmc3ChrUpdate(Mapper4);
}

}  // namespace

void Mapper4Init() {
  BeginBoardInit(Mapper4Init,
                 {.WriteRom = Mapper4WriteRom, .OnScanline = Mapper4OnScanline,
                  .OnScanlineCycle = kMmc3ScanlineCycle},
                 StateOf(Mapper4).WithRemap(Mapper4Remap));
  Mmc3PowerOn(Mapper4);
  Mapper4Remap();
  SetInterruptWiring(1, 1);
}
