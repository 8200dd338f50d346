// The discrete-logic boards: one latch whose fields select a program bank, a
// pattern bank and on some boards the name-table arrangement (mappers 2, 3,
// 7, 8, 11, 13, 34, 66). Each board has its own Init and write routine; the
// helpers below are only the bank arithmetic they have in common.
//
// Every window is reduced into the image on its own, so a ROM whose size is
// not a multiple of the switched unit wraps window by window instead of
// reaching past its end. Without pattern ROM the pattern writes are ignored
// and the pattern windows stay on PpuRam.
#include "cpu/cpu.h"
#include "mappers/boards.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

namespace {

// $C000-$FFFF on the last 16 KB of the image.
void MapPrgLastHigh() {
  MapPrg8(2, PrgBanks8() - 2);
  MapPrg8(3, PrgBanks8() - 1);
}

// Pattern windows 0-7 from 1 KB bank k; the caller refreshes.
void MapChrFrom(int k) {
  for (int i = 0; i < 8; i++) MapChr1(i, k + i);
}

// ---- 2: UxROM ---------------------------------------------------------------
void Mapper2Write(u16, u8 v) { MapPrgRunLow16(u8(2 * (v % CartHeader.prg_count))); }

// ---- 3: CNROM ---------------------------------------------------------------
void Mapper3Write(u16, u8 v) {
  if (!HasChrRom()) return;
  u8 bank = u8(v % CartHeader.chr_count);
  MapChrFrom(bank * 8);
  RefreshPatternCache();
}

// ---- 7: AxROM ---------------------------------------------------------------
void Mapper7Write(u16, u8 v) {
  MapPrgRun32(u8((4 * (v & 7)) % PrgBanks8()));
  SetMirroring((v & 0x10) ? kMirrorSingleHigh : kMirrorSingleLow);
}

// ---- 8: 16 KB + 8 KB latch ---------------------------------------------------
void Mapper8Write(u16, u8 v) {
  MapPrgRunLow16(u8((2 * (v >> 3)) % PrgBanks8()));
  if (!HasChrRom()) return;
  MapChrFrom(u8((8 * (v & 7)) % ChrBanks1()));
  RefreshPatternCache();
}

// ---- 11: Color Dreams -----------------------------------------------------------
void Mapper11Write(u16, u8 v) {
  MapPrgRun32(4 * (v & 1));
  if (!HasChrRom()) return;
  MapChrFrom(8 * ((v >> 4) & 7));
  RefreshPatternCache();
}

// ---- 13: CPROM: pattern memory is PpuRam, 4 KB of it switched at $1000 ----------
void Mapper13Write(u16, u8 v) {
  MapPrgRun32(4 * ((v >> 4) & 3));
  for (int i = 0; i < 4; i++) MapPpuRamPage(4 + i, 4 * (v & 3) + i);
  RefreshPatternCache();
}

// ---- 34: BNROM ($8000-$FFFF) and NINA-001 ($7FFD-$7FFF) ----------------------------
void Mapper34MapPrg(u8 v) { MapPrgRun32(u8((4 * (v & 0x3F)) % PrgBanks8())); }

void Mapper34WriteRom(u16, u8 v) { Mapper34MapPrg(v); }

void Mapper34WriteSram(u16 address, u8 v) {
  if (address == 0x7FFD) {
    Mapper34MapPrg(v);
    return;
  }
  if (address != 0x7FFE && address != 0x7FFF) return;
  if (!HasChrRom()) return;
  int first = address == 0x7FFE ? 0 : 4;
  u8 k = u8((4 * (v & 0x3F)) % ChrBanks1());
  for (int i = 0; i < 4; i++) MapChr1(first + i, k + i);
  RefreshPatternCache();
}

// ---- 66: GxROM ----------------------------------------------------------------
void Mapper66Write(u16, u8 v) {
  int h = (2 * ((v >> 4) & 0xF)) % CartHeader.prg_count;
  MapPrgRun32(u8(2 * h));
  if (!HasChrRom()) return;
  MapChrFrom(u8((8 * (v & 0xF)) % ChrBanks1()));
  RefreshPatternCache();
}

}  // namespace

void Mapper2Init() {
  InstallBoardHooks(Mapper2Init, Mapper2Write);
  MapPrgRunLow16(0);
  MapPrgLastHigh();
  // Pattern memory is RAM on these boards; the windows stay as power-on set them.
  SetInterruptWiring(1, 1);
}

void Mapper3Init() {
  InstallBoardHooks(Mapper3Init, Mapper3Write);
  MapPrgRun32(0);  // a single 16 KB unit shows at both $8000 and $C000
  ShowFirstChr8();
  SetInterruptWiring(1, 1);
}

void Mapper7Init() {
  InstallBoardHooks(Mapper7Init, Mapper7Write);
  MapPrgRun32(0);
  SetInterruptWiring(1, 1);
}

void Mapper8Init() {
  InstallBoardHooks(Mapper8Init, Mapper8Write);
  MapPrgRun32(0);
  ShowFirstChr8();
  SetInterruptWiring(1, 1);
}

void Mapper11Init() {
  InstallBoardHooks(Mapper11Init, Mapper11Write);
  MapPrgRun32(0);
  ShowFirstChr8();
  SetMirroring(kMirrorVertical);
  SetInterruptWiring(1, 1);
}

void Mapper13Init() {
  InstallBoardHooks(Mapper13Init, Mapper13Write);
  MapPrgRun32(0);
  for (int i = 0; i < 4; i++) {
    MapPpuRamPage(i, i);
    MapPpuRamPage(4 + i, i);
  }
  RefreshPatternCache();
  SetInterruptWiring(1, 1);
}

void Mapper34Init() {
  InstallBoardHooks(Mapper34Init, Mapper34WriteRom);
  MapperHooks.WriteSram = Mapper34WriteSram;
  MapPrgRunLow16(0);
  MapPrgLastHigh();
  ShowFirstChr8();
  SetInterruptWiring(1, 1);
}

void Mapper66Init() {
  InstallBoardHooks(Mapper66Init, Mapper66Write);
  MapperHooks.WriteSram = Mapper66Write;
  MapPrgRun32(0);
  ShowFirstChr8();
  SetInterruptWiring(1, 1);
}
