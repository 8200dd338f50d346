// MMC3-derived boards that keep the MMC3 bank layout unchanged and differ in
// register addresses, name-table control and interrupt counter: 74 (the MMC3
// with pattern writes), 95, 112, 114, 116 and 118.
#include "core/frame.h"
#include "cpu/cpu.h"
#include "mappers/boards.h"
#include "mappers/mapper.h"
#include "mappers/mmc3.h"
#include "ppu/ppu.h"

namespace {

// The pattern update of these boards: the core layout with pattern ROM,
// nothing at all without it.
void ChrUpdate(const Mmc3State& s) { Mmc3MapChr(s); }
constexpr Mmc3Updates kUpdates = {Mmc3PrgUpdate, ChrUpdate};

// The power-on registers and banks common to every board here.
void Mmc3LayoutPowerOn(Mmc3State& s) {
  Mmc3PowerOn(s);
  Mmc3PrgUpdate(s);
  ChrUpdate(s);
}

// ---- Mapper 74: the MMC3 whose pattern ROM takes $2007 writes ------------------------------
Mmc3State B74;

void Write74(u16 address, u8 value) { Mmc3WriteRegister(B74, address, value); }
void Scanline74() { Mmc3IrqClock(B74); }

// ---- Mapper 95: single-screen name tables from the pattern-register data -------------------
Mmc3State B95;

void Write95(u16 address, u8 value) {
  switch (address & 0xE001) {
    case 0x8000:
      Mmc3SelectBanks(B95, value, kUpdates);
      break;
    case 0x8001:
      if (B95.bank_select <= 5) {
        SetMirroring((value & 0x20) ? kMirrorSingleHigh : kMirrorSingleLow);
        value &= 0x1F;
      }
      Mmc3StoreBank(B95, B95.bank_select, value, kUpdates);
      break;
    default:
      break;
  }
}

// ---- Mapper 112: bank data at $A000 with its own register numbering ------------------------
Mmc3State B112;

void Write112(u16 address, u8 value) {
  // $A000 register numbers 0-7 load R6, R7, R0, R1, R2, R3, R4, R5.
  static constexpr int kTarget[8] = {6, 7, 0, 1, 2, 3, 4, 5};
  switch (address & 0xE001) {
    case 0x8000:
      Mmc3SelectBanks(B112, value, kUpdates);
      break;
    case 0x8001:
      if (!FourScreen) SetMirroring(value & 1);
      break;
    case 0xA000:
      Mmc3StoreBank(B112, kTarget[B112.bank_select & 7], value, kUpdates);
      break;
    case 0xE000:
      B112.irq_enable = 0;
      SetMirroring(value == 0 ? kMirrorVertical : kMirrorHorizontal);
      break;
    default:
      Mmc3BlockCounterWrite(B112, address, value);
      break;
  }
}

void Scanline112() { Mmc3BlockCounterClock(B112, 0); }

// ---- Mappers 114 and 116: MMC3 decode with the block counter --------------------------------
Mmc3State B114;
Mmc3State B116;

void Write114(u16 address, u8 value) {
  if (Mmc3WriteBankRegisters(B114, address, value, kUpdates)) return;
  Mmc3BlockCounterWrite(B114, address, value);
}

// $6000 = 0 repeats the power-on set-up of the registers and the counter.
void WriteSram114(u16 address, u8 value) {
  if (address != 0x6000 || value != 0) return;
  Mmc3LayoutPowerOn(B114);
}

void Write116(u16 address, u8 value) {
  if (Mmc3WriteBankRegisters(B116, address, value, kUpdates)) return;
  Mmc3BlockCounterWrite(B116, address, value);
  if ((address & 0xE001) == 0xC000) B116.irq_enable = 1;  // one write loads and starts
}

void Scanline114() { Mmc3BlockCounterClock(B114, 0); }
void Scanline116() { Mmc3BlockCounterClock(B116, 0); }

// ---- Mapper 118: single-screen name tables from pattern-register bit 7 --------------------
Mmc3State B118;

void Write118(u16 address, u8 value) {
  switch (address & 0xE001) {
    case 0x8000:
      Mmc3SelectBanks(B118, value, kUpdates);
      break;
    case 0x8001:
      if ((B118.bank_select & 7) < 6) {
        SetMirroring((value & 0x80) ? kMirrorSingleLow : kMirrorSingleHigh);
      }
      Mmc3StoreBank(B118, B118.bank_select, value, kUpdates);
      break;
    default:
      Mmc3BlockCounterWrite(B118, address, value);  // $A000-$BFFF is not decoded
      break;
  }
}

void Scanline118() { Mmc3BlockCounterClock(B118, 0); }

}  // namespace

void Mapper74Init() {
  BeginBoardInit(Mapper74Init, {.WriteRom = Write74, .OnScanline = Scanline74});
  Mmc3PowerOn(B74);
  Mmc3PrgUpdate(B74);
  if (HasChrRom()) Mmc3ChrUpdate(B74);
  HasChrRam = 1;
  SetInterruptWiring(1, 1);
}

void Mapper95Init() {
  BeginBoardInit(Mapper95Init, {.WriteRom = Write95});
  Mmc3LayoutPowerOn(B95);
  SetInterruptWiring(1, 1);
}

void Mapper112Init() {
  BeginBoardInit(Mapper112Init, {.WriteRom = Write112, .OnScanline = Scanline112});
  Mmc3LayoutPowerOn(B112);
  SetInterruptWiring(1, 1);
}

void Mapper114Init() {
  BeginBoardInit(Mapper114Init,
                 {.WriteRom = Write114, .WriteSram = WriteSram114, .OnScanline = Scanline114});
  Mmc3LayoutPowerOn(B114);
  SetInterruptWiring(1, 1);
}

void Mapper116Init() {
  BeginBoardInit(Mapper116Init, {.WriteRom = Write116, .OnScanline = Scanline116});
  Mmc3LayoutPowerOn(B116);
  SetInterruptWiring(1, 1);
}

void Mapper118Init() {
  BeginBoardInit(Mapper118Init, {.WriteRom = Write118, .OnScanline = Scanline118});
  Mmc3LayoutPowerOn(B118);
  SetInterruptWiring(1, 1);
}
