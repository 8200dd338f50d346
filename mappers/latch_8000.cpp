// Latch boards written at $8000-$FFFF (mappers 70, 71, 72, 77, 78, 89, 92,
// 94, 97, 107, 108): one latch whose fields pick a program bank, a pattern
// bank and on some boards a single-screen or horizontal/vertical
// arrangement. They differ in the bits used, the addresses that answer and
// the window that moves. None keeps state beyond the windows.
//
// Without pattern ROM the pattern fields are ignored and the pattern windows
// stay on PpuRam; every window is reduced into the image on its own.
#include "cpu/cpu.h"
#include "mappers/boards.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

namespace {

// ---- 70 ---------------------------------------------------------------------------
LatchRecord Mapper70;
void Mapper70WriteRom(u16 address, u8 v) {
  Mapper70.Record(address, v);
  MapPrg16(0, (v >> 4) & 7);
  ShowChrRun8(8 * (v & 0x0F));
  SetMirroring((v & 0x80) ? kMirrorSingleHigh : kMirrorSingleLow);
}

// ---- 71: mirroring at $9000-$9FFF, 16 KB bank at $C000-$FFFF ------------------------
void Mapper71WriteRom(u16 address, u8 v) {
  if (address >= 0xC000) {
    MapPrg16(0, v);
  } else if ((address & 0xF000) == 0x9000) {
    SetMirroring((v & 0x10) ? kMirrorSingleHigh : kMirrorSingleLow);
  }
}

// ---- 72: bit 7 loads the program bank, else bit 6 the pattern bank ----------------
void Mapper72WriteRom(u16, u8 v) {
  if (v & 0x80) {
    MapPrg16(0, v & 0x0F);
  } else if (v & 0x40) {
    ShowChrRun8(8 * (v & 0x0F));
  }
}

// ---- 77: 2 KB of pattern ROM at $0000, pattern RAM above ------------------------------
LatchRecord Mapper77;
void Mapper77WriteRom(u16 address, u8 v) {
  Mapper77.Record(address, v);
  MapPrg32(v & 7);
  if (!HasChrRom()) return;
  int c = 2 * (v >> 4);
  MapChr1(0, c);
  MapChr1(1, c + 1);
  RefreshPatternCache();
}

// ---- 78: the name tables follow bit 3 except for writes to $FE00-$FFFF --------------
LatchRecord Mapper78;
void Mapper78WriteRom(u16 address, u8 v) {
  Mapper78.Record(address, v);
  MapPrg16(0, v & 0x0F);
  ShowChrRun8(8 * (v >> 4));
  if ((address & 0xFE00) != 0xFE00) {
    SetMirroring((v & 0x08) ? kMirrorSingleHigh : kMirrorSingleLow);
  }
}

// ---- 89: $C000-$C0FF only; pattern bank from bits 7 and 0-2 -------------------------
LatchRecord Mapper89;
void Mapper89WriteRom(u16 address, u8 v) {
  if ((address & 0xFF00) != 0xC000) return;
  Mapper89.Record(address, v);
  MapPrg16(0, (v >> 4) & 7);
  ShowChrRun8(8 * (((v & 0x80) >> 4) | (v & 7)));
  SetMirroring((v & 0x08) ? kMirrorSingleHigh : kMirrorSingleLow);
}

// ---- 92: the value comes from the low byte of the address -----------------------------
void Mapper92WriteRom(u16 address, u8) {
  const int a = address & 0xFF;
  const int field = a & 0xF0;
  const bool low = address < 0x9000;
  if (field == (low ? 0xB0 : 0xD0)) {
    MapPrg16(2, a & 0x0F);
  } else if (field == (low ? 0x70 : 0xE0)) {
    ShowChrRun8(8 * (a & 0x0F));
  }
}

// ---- 94: $FF00-$FF0F only -------------------------------------------------------------
LatchRecord Mapper94;
void Mapper94WriteRom(u16 address, u8 v) {
  if ((address & 0xFFF0) != 0xFF00) return;
  Mapper94.Record(address, v);
  MapPrg16(0, (v >> 2) & 7);
}

// ---- 97: fixed last 16 KB at $8000, switched 16 KB at $C000 ---------------------------
LatchRecord Mapper97;
void Mapper97WriteRom(u16 address, u8 v) {
  if (address >= 0xC000) return;
  Mapper97.Record(address, v);
  MapPrg16(2, v & 0x0F);
  SetMirroring((v & 0x80) ? kMirrorVertical : kMirrorHorizontal);
}

// ---- 107 ------------------------------------------------------------------------------
LatchRecord Mapper107;
void Mapper107WriteRom(u16 address, u8 v) {
  Mapper107.Record(address, v);
  MapPrg32((v >> 1) & 3);
  ShowChrRun8(8 * (v & 7));
}

// ---- 108: the latch moves only the $6000-$7FFF read window ------------------------------
LatchRecord Mapper108;
void Mapper108WriteRom(u16 address, u8 v) {
  Mapper108.Record(address, v);
  MapSramWindowToPrg(v);
}

}  // namespace

void Mapper70Init() {
  BeginBoardInit(Mapper70Init, {.WriteRom = Mapper70WriteRom},
                 LatchState<Mapper70, Mapper70WriteRom>());
  MapPrgFirstAndLast16();
  SetInterruptWiring(1, 1);
}

void Mapper71Init() {
  BeginBoardInit(Mapper71Init, {.WriteRom = Mapper71WriteRom});
  MapPrgFirstAndLast16();
  SetInterruptWiring(1, 1);
}

void Mapper72Init() {
  BeginBoardInit(Mapper72Init, {.WriteRom = Mapper72WriteRom});
  MapPrgFirstAndLast16();
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper77Init() {
  BeginBoardInit(Mapper77Init, {.WriteRom = Mapper77WriteRom},
                 LatchState<Mapper77, Mapper77WriteRom>());
  MapPrg32(0);
  // $0800-$1FFF is pattern RAM on this board, so the data port writes there.
  HasChrRam = 1;
  SetInterruptWiring(1, 1);
}

void Mapper78Init() {
  BeginBoardInit(Mapper78Init, {.WriteRom = Mapper78WriteRom},
                 LatchState<Mapper78, Mapper78WriteRom>());
  MapPrgFirstAndLast16();
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper89Init() {
  BeginBoardInit(Mapper89Init, {.WriteRom = Mapper89WriteRom},
                 LatchState<Mapper89, Mapper89WriteRom>());
  MapPrgFirstAndLast16();
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper92Init() {
  BeginBoardInit(Mapper92Init, {.WriteRom = Mapper92WriteRom});
  MapPrgFirstAndLast16();
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper94Init() {
  BeginBoardInit(Mapper94Init, {.WriteRom = Mapper94WriteRom},
                 LatchState<Mapper94, Mapper94WriteRom>());
  MapPrgFirstAndLast16();
  SetInterruptWiring(1, 1);
}

void Mapper97Init() {
  BeginBoardInit(Mapper97Init, {.WriteRom = Mapper97WriteRom},
                 LatchState<Mapper97, Mapper97WriteRom>());
  MapPrgRun(0, PrgBanks8() - 2, 2);
  MapPrg16(2, 0);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper107Init() {
  BeginBoardInit(Mapper107Init, {.WriteRom = Mapper107WriteRom},
                 LatchState<Mapper107, Mapper107WriteRom>());
  MapPrgFirstAndLast16();
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper108Init() {
  BeginBoardInit(Mapper108Init, {.WriteRom = Mapper108WriteRom},
                 LatchState<Mapper108, Mapper108WriteRom>());
  MapPrg32(3);
  MapSramWindowToPrg(0);  // until the first write
  SetInterruptWiring(1, 1);
}
