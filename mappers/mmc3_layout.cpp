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

// The windows of every board here from its registers.
template <Mmc3State& S>
void Mmc3LayoutRemap() {
  Mmc3PrgUpdate(S);
  ChrUpdate(S);
}

// The power-on registers and banks common to every board here.
template <Mmc3State& S>
void Mmc3LayoutPowerOn() {
  Mmc3PowerOn(S);
  Mmc3LayoutRemap<S>();
}

// ---- Mapper 74: the MMC3 whose pattern ROM takes $2007 writes ------------------------------
Mmc3State Mapper74;

void Mapper74WriteRom(u16 address, u8 value) { Mmc3WriteRegister(Mapper74, address, value); }
void Mapper74OnScanline() { Mmc3IrqClock(Mapper74); }
// The core layouts, as on mapper 4.
void Mapper74Remap() {
  Mmc3PrgUpdate(Mapper74);
  if (HasChrRom()) Mmc3ChrUpdate(Mapper74);
}

// ---- Mapper 95: single-screen name tables from the pattern-register data -------------------
Mmc3State Mapper95;

void Mapper95WriteRom(u16 address, u8 value) {
  switch (address & 0xE001) {
    case 0x8000:
      Mmc3SelectBanks(Mapper95, value, kUpdates);
      break;
    case 0x8001:
      if (Mapper95.bank_select <= 5) {
        SetMirroring((value & 0x20) ? kMirrorSingleHigh : kMirrorSingleLow);
        value &= 0x1F;
      }
      Mmc3StoreBank(Mapper95, Mapper95.bank_select, value, kUpdates);
      break;
    default:
      break;
  }
}

// ---- Mapper 112: bank data at $A000 with its own register numbering ------------------------
Mmc3State Mapper112;

void Mapper112WriteRom(u16 address, u8 value) {
  // $A000 register numbers 0-7 load R6, R7, R0, R1, R2, R3, R4, R5.
  static constexpr int kTarget[8] = {6, 7, 0, 1, 2, 3, 4, 5};
  switch (address & 0xE001) {
    case 0x8000:
      Mmc3SelectBanks(Mapper112, value, kUpdates);
      break;
    case 0x8001:
      if (!FourScreen) SetMirroring(value & 1);
      break;
    case 0xA000:
      Mmc3StoreBank(Mapper112, kTarget[Mapper112.bank_select & 7], value, kUpdates);
      break;
    case 0xE000:
      Mapper112.irq_enable = 0;
      AcknowledgeIrq(kIrqBoard);
      SetMirroring(value == 0 ? kMirrorVertical : kMirrorHorizontal);
      break;
    default:
      Mmc3BlockCounterWrite(Mapper112, address, value);
      break;
  }
}

void Mapper112OnScanline() { Mmc3BlockCounterClock(Mapper112, 0); }

// ---- Mappers 114 and 116: MMC3 decode with the block counter --------------------------------
Mmc3State Mapper114;
Mmc3State Mapper116;

void Mapper114WriteRom(u16 address, u8 value) {
  if (Mmc3WriteBankRegisters(Mapper114, address, value, kUpdates)) return;
  Mmc3BlockCounterWrite(Mapper114, address, value);
}

// $6000 = 0 repeats the power-on set-up of the registers and the counter.
void Mapper114WriteSram(u16 address, u8 value) {
  if (address != 0x6000 || value != 0) return;
  Mmc3LayoutPowerOn<Mapper114>();
}

void Mapper116WriteRom(u16 address, u8 value) {
  if (Mmc3WriteBankRegisters(Mapper116, address, value, kUpdates)) return;
  Mmc3BlockCounterWrite(Mapper116, address, value);
  if ((address & 0xE001) == 0xC000) Mapper116.irq_enable = 1;  // one write loads and starts
}

void Mapper114OnScanline() { Mmc3BlockCounterClock(Mapper114, 0); }
void Mapper116OnScanline() { Mmc3BlockCounterClock(Mapper116, 0); }

// ---- Mapper 118: single-screen name tables from pattern-register bit 7 --------------------
Mmc3State Mapper118;

void Mapper118WriteRom(u16 address, u8 value) {
  switch (address & 0xE001) {
    case 0x8000:
      Mmc3SelectBanks(Mapper118, value, kUpdates);
      break;
    case 0x8001:
      if ((Mapper118.bank_select & 7) < 6) {
        SetMirroring((value & 0x80) ? kMirrorSingleLow : kMirrorSingleHigh);
      }
      Mmc3StoreBank(Mapper118, Mapper118.bank_select, value, kUpdates);
      break;
    default:
      Mmc3BlockCounterWrite(Mapper118, address, value);  // $A000-$BFFF is not decoded
      break;
  }
}

void Mapper118OnScanline() { Mmc3BlockCounterClock(Mapper118, 0); }

}  // namespace

void Mapper74Init() {
  BeginBoardInit(Mapper74Init,
                 {.WriteRom = Mapper74WriteRom, .OnScanline = Mapper74OnScanline,
                  .OnScanlineCycle = kMmc3ScanlineCycle},
                 StateOf(Mapper74).WithRemap(Mapper74Remap));
  Mmc3PowerOn(Mapper74);
  Mapper74Remap();
  HasChrRam = 1;
  SetInterruptWiring(1, 1);
}

void Mapper95Init() {
  BeginBoardInit(Mapper95Init, {.WriteRom = Mapper95WriteRom},
                 StateOf(Mapper95).WithRemap(Mmc3LayoutRemap<Mapper95>));
  Mmc3LayoutPowerOn<Mapper95>();
  SetInterruptWiring(1, 1);
}

void Mapper112Init() {
  BeginBoardInit(Mapper112Init, {.WriteRom = Mapper112WriteRom, .OnScanline = Mapper112OnScanline},
                 StateOf(Mapper112).WithRemap(Mmc3LayoutRemap<Mapper112>));
  Mmc3LayoutPowerOn<Mapper112>();
  SetInterruptWiring(1, 1);
}

void Mapper114Init() {
  BeginBoardInit(Mapper114Init,
                 {.WriteRom = Mapper114WriteRom,
                  .WriteSram = Mapper114WriteSram,
                  .OnScanline = Mapper114OnScanline},
                 StateOf(Mapper114).WithRemap(Mmc3LayoutRemap<Mapper114>));
  Mmc3LayoutPowerOn<Mapper114>();
  SetInterruptWiring(1, 1);
}

void Mapper116Init() {
  BeginBoardInit(Mapper116Init, {.WriteRom = Mapper116WriteRom, .OnScanline = Mapper116OnScanline},
                 StateOf(Mapper116).WithRemap(Mmc3LayoutRemap<Mapper116>));
  Mmc3LayoutPowerOn<Mapper116>();
  SetInterruptWiring(1, 1);
}

void Mapper118Init() {
  BeginBoardInit(Mapper118Init, {.WriteRom = Mapper118WriteRom, .OnScanline = Mapper118OnScanline},
                 StateOf(Mapper118).WithRemap(Mmc3LayoutRemap<Mapper118>));
  Mmc3LayoutPowerOn<Mapper118>();
  SetInterruptWiring(1, 1);
}
