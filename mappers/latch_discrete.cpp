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

// ---- 2: UxROM ---------------------------------------------------------------
LatchRecord Mapper2;
void Mapper2WriteRom(u16 address, u8 v) {
  Mapper2.Record(address, v);
  MapPrgRun(0, u8(2 * (v % CartHeader.prg_count)), 2);
}

// ---- 3: CNROM ---------------------------------------------------------------
LatchRecord Mapper3;
void Mapper3WriteRom(u16 address, u8 v) {
  Mapper3.Record(address, v);
  ShowChrRun8(8 * v);
}

// ---- 7: AxROM ---------------------------------------------------------------
LatchRecord Mapper7;
void Mapper7WriteRom(u16 address, u8 v) {
  Mapper7.Record(address, v);
  MapPrg32(v & 7);
  SetMirroring((v & 0x10) ? kMirrorSingleHigh : kMirrorSingleLow);
}

// ---- 8: 16 KB + 8 KB latch ---------------------------------------------------
LatchRecord Mapper8;
void Mapper8WriteRom(u16 address, u8 v) {
  Mapper8.Record(address, v);
  MapPrg16(0, v >> 3);
  ShowChrRun8(8 * (v & 7));
}

// ---- 11: Color Dreams -----------------------------------------------------------
LatchRecord Mapper11;
void Mapper11WriteRom(u16 address, u8 v) {
  Mapper11.Record(address, v);
  MapPrg32(v & 1);
  ShowChrRun8(8 * ((v >> 4) & 7));
}

// ---- 13: CPROM: pattern memory is PpuRam, 4 KB of it switched at $1000 ----------
LatchRecord Mapper13;
void Mapper13WriteRom(u16 address, u8 v) {
  Mapper13.Record(address, v);
  MapPrg32((v >> 4) & 3);
  for (int i = 0; i < 4; i++) MapPpuRamPage(4 + i, 4 * (v & 3) + i);
  RefreshPatternCache();
}

// ---- 34: BNROM ($8000-$FFFF) and NINA-001 ($7FFD-$7FFF) ----------------------------
void Mapper34MapPrg(u8 v) { MapPrg32(v & 0x3F); }

void Mapper34WriteRom(u16, u8 v) { Mapper34MapPrg(v); }

void Mapper34WriteSram(u16 address, u8 v) {
  if (address == 0x7FFD) {
    Mapper34MapPrg(v);
    return;
  }
  if (address != 0x7FFE && address != 0x7FFF) return;
  if (!HasChrRom()) return;
  MapChr4(address == 0x7FFE ? 0 : 4, v & 0x3F);
  RefreshPatternCache();
}

// ---- 66: GxROM ----------------------------------------------------------------
LatchRecord Mapper66;
void Mapper66Write(u16 address, u8 v) {
  Mapper66.Record(address, v);
  MapPrg32((v >> 4) & 0xF);
  ShowChrRun8(8 * (v & 0xF));
}

}  // namespace

void Mapper2Init() {
  BeginBoardInit(Mapper2Init, {.WriteRom = Mapper2WriteRom},
                 LatchState<Mapper2, Mapper2WriteRom>());
  MapPrg16(0, 0);
  MapPrg16(2, -1);  // the last 16 KB
  // Pattern memory is RAM on these boards; the windows stay as power-on set them.
  SetInterruptWiring(1, 1);
}

void Mapper3Init() {
  BeginBoardInit(Mapper3Init, {.WriteRom = Mapper3WriteRom},
                 LatchState<Mapper3, Mapper3WriteRom>());
  MapPrg32(0);  // a single 16 KB unit shows at both $8000 and $C000
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper7Init() {
  BeginBoardInit(Mapper7Init, {.WriteRom = Mapper7WriteRom},
                 LatchState<Mapper7, Mapper7WriteRom>());
  MapPrg32(0);
  SetInterruptWiring(1, 1);
}

void Mapper8Init() {
  BeginBoardInit(Mapper8Init, {.WriteRom = Mapper8WriteRom},
                 LatchState<Mapper8, Mapper8WriteRom>());
  MapPrg32(0);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper11Init() {
  BeginBoardInit(Mapper11Init, {.WriteRom = Mapper11WriteRom},
                 LatchState<Mapper11, Mapper11WriteRom>());
  MapPrg32(0);
  ShowChrRun8(0);
  SetMirroring(kMirrorVertical);
  SetInterruptWiring(1, 1);
}

void Mapper13Init() {
  BeginBoardInit(Mapper13Init, {.WriteRom = Mapper13WriteRom},
                 LatchState<Mapper13, Mapper13WriteRom>());
  MapPrg32(0);
  for (int i = 0; i < 4; i++) {
    MapPpuRamPage(i, i);
    MapPpuRamPage(4 + i, i);
  }
  RefreshPatternCache();
  SetInterruptWiring(1, 1);
}

void Mapper34Init() {
  BeginBoardInit(Mapper34Init, {.WriteRom = Mapper34WriteRom, .WriteSram = Mapper34WriteSram});
  MapPrg16(0, 0);
  MapPrg16(2, -1);  // the last 16 KB
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper66Init() {
  BeginBoardInit(Mapper66Init, {.WriteRom = Mapper66Write, .WriteSram = Mapper66Write},
                 LatchState<Mapper66, Mapper66Write>());
  MapPrg32(0);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}
