// Latch boards written below the program ROM (mappers 79, 86, 87, 91, 93,
// 99, 101, 113, 122, 133, 140): latches in the expansion area, reached
// through WriteExp (which also sees every $4016 controller strobe), or at
// $6000-$7FFF, reached through WriteSram (only on cartridges without the
// battery flag). Board 91 has six registers, board 99 switches its pattern
// ROM with the strobe and keeps one readable byte at $4020.
//
// Without pattern ROM the pattern fields are ignored and the pattern windows
// stay on PpuRam; every window is reduced into the image on its own.
#include "cpu/cpu.h"
#include "mappers/boards.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

namespace {

// ---- 79: every WriteExp address, the strobe included ------------------------------
LatchRecord Mapper79;
void Mapper79WriteExp(u16 address, u8 v) {
  Mapper79.Record(address, v);
  MapPrg32((v >> 3) & 1);
  ShowChrRun8(8 * (v & 7));
}

// ---- 86: $6000; pattern bank from bits 0, 1 and 6 ----------------------------------
LatchRecord Mapper86;
void Mapper86WriteSram(u16 address, u8 v) {
  if (address != 0x6000) return;
  Mapper86.Record(address, v);
  MapPrg32((v >> 4) & 3);
  ShowChrRun8(8 * ((v & 3) | ((v & 0x40) >> 4)));
}

// ---- 87: $6000; pattern bank from bit 1 ---------------------------------------------
LatchRecord Mapper87;
void Mapper87WriteSram(u16 address, u8 v) {
  if (address != 0x6000) return;
  Mapper87.Record(address, v);
  ShowChrRun8(8 * ((v >> 1) & 1));
}

// ---- 91: $6000-$6003 2 KB pattern banks, $7000/$7001 8 KB program banks ---------------
void Mapper91WriteSram(u16 address, u8 v) {
  const u16 reg = address & 0xF00F;
  if (reg == 0x7000 || reg == 0x7001) {
    MapPrg8(reg & 1, v);
  } else if (reg >= 0x6000 && reg <= 0x6003) {
    if (!HasChrRom()) return;
    const int j = reg & 3;
    MapChr2(2 * j, v);
    RefreshPatternCache();
  }
}

// ---- 93: $6000; 16 KB at $8000 ------------------------------------------------------
LatchRecord Mapper93;
void Mapper93WriteSram(u16 address, u8 v) {
  if (address != 0x6000) return;
  Mapper93.Record(address, v);
  MapPrgRun(0, u8(2 * v), 2);
}

// ---- 99: pattern ROM switched by the controller strobe, scratch byte at $4020 ---------
struct Mapper99State {
  u8 scratch;
};
Mapper99State Mapper99;

void Mapper99WriteExp(u16 address, u8 v) {
  if (address == 0x4016) {
    ShowChrRun8((v & 4) ? 8 : 0);
  } else if (address == 0x4020) {
    Mapper99.scratch = v;
  }
}

u8 Mapper99ReadExp(u16 address) {
  if (address == 0x4020) return Mapper99.scratch;
  return DefaultReadExp(address);
}

// ---- 101: every $6000-$FFFF address -------------------------------------------------
LatchRecord Mapper101;
void Mapper101Write(u16 address, u8 v) {
  Mapper101.Record(address, v);
  ShowChrRun8(8 * (v & 3));
}

// ---- 113: $4100/$4111/$4120/$4900 and $8008/$8009 --------------------------------------
void Mapper113Latch(u8 v) {
  MapPrg32(v >> 3);
  int b = v & 7;
  // The second pattern-bank bit exists only on images of at most 64 KB of
  // program ROM with exactly 128 KB of pattern ROM.
  if (PrgBanks8() <= 8 && ChrBanks1() == 128) b += (v >> 3) & 8;
  ShowChrRun8(8 * b);
}

void Mapper113WriteExp(u16 address, u8 v) {
  if (address == 0x4100 || address == 0x4111 || address == 0x4120 || address == 0x4900) {
    Mapper113Latch(v);
  }
}

void Mapper113WriteRom(u16 address, u8 v) {
  if (address == 0x8008 || address == 0x8009) Mapper113Latch(v);
}

// ---- 122: $6000; two 4 KB pattern halves ----------------------------------------------
LatchRecord Mapper122;
void Mapper122WriteSram(u16 address, u8 v) {
  if (address != 0x6000 || !HasChrRom()) return;
  Mapper122.Record(address, v);
  for (int i = 0; i < 4; i++) {
    MapChr1(i, 4 * (v & 7) + i);
    MapChr1(4 + i, 4 * ((v >> 4) & 7) + i);
  }
  RefreshPatternCache();
}

// ---- 133: $4120 -------------------------------------------------------------------------
LatchRecord Mapper133;
void Mapper133WriteExp(u16 address, u8 v) {
  if (address != 0x4120) return;
  Mapper133.Record(address, v);
  MapPrg32(Bit(v, 2));
  ShowChrRun8(8 * (v & 3));
}

// ---- 140: every WriteSram and WriteExp address, the strobe included --------------------
LatchRecord Mapper140;
void Mapper140Write(u16 address, u8 v) {
  Mapper140.Record(address, v);
  MapPrg32(v >> 4);
  ShowChrRun8(8 * (v & 0x0F));
}

}  // namespace

void Mapper79Init() {
  BeginBoardInit(Mapper79Init, {.WriteExp = Mapper79WriteExp},
                 LatchState<Mapper79, Mapper79WriteExp>());
  MapPrg32(0);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper86Init() {
  BeginBoardInit(Mapper86Init, {.WriteSram = Mapper86WriteSram},
                 LatchState<Mapper86, Mapper86WriteSram>());
  MapPrg32(0);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper87Init() {
  BeginBoardInit(Mapper87Init, {.WriteSram = Mapper87WriteSram},
                 LatchState<Mapper87, Mapper87WriteSram>());
  MapPrg32(0);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper91Init() {
  BeginBoardInit(Mapper91Init, {.WriteSram = Mapper91WriteSram});
  const int last = PrgBanks8() - 2;
  MapPrgRun(0, last, 2);
  MapPrgRun(2, last, 2);
  ShowChrRun8(0);
  SetMirroring(kMirrorVertical);
  SetInterruptWiring(1, 1);
}

void Mapper93Init() {
  BeginBoardInit(Mapper93Init, {.WriteSram = Mapper93WriteSram},
                 LatchState<Mapper93, Mapper93WriteSram>());
  MapPrgFirstAndLast16();
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper99Init() {
  BeginBoardInit(Mapper99Init, {.WriteExp = Mapper99WriteExp, .ReadExp = Mapper99ReadExp},
                 StateOf(Mapper99));
  Mapper99 = {};
  MapPrg32(0);  // one 16 KB unit shows at both $8000 and $C000
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper101Init() {
  BeginBoardInit(Mapper101Init, {.WriteRom = Mapper101Write, .WriteSram = Mapper101Write},
                 LatchState<Mapper101, Mapper101Write>());
  MapPrg32(0);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper113Init() {
  BeginBoardInit(Mapper113Init, {.WriteRom = Mapper113WriteRom, .WriteExp = Mapper113WriteExp});
  MapPrg32(0);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper122Init() {
  BeginBoardInit(Mapper122Init, {.WriteSram = Mapper122WriteSram},
                 LatchState<Mapper122, Mapper122WriteSram>());
  MapPrg32(0);
  SetInterruptWiring(1, 1);
}

void Mapper133Init() {
  BeginBoardInit(Mapper133Init, {.WriteExp = Mapper133WriteExp},
                 LatchState<Mapper133, Mapper133WriteExp>());
  MapPrg32(0);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper140Init() {
  BeginBoardInit(Mapper140Init, {.WriteSram = Mapper140Write, .WriteExp = Mapper140Write},
                 LatchState<Mapper140, Mapper140Write>());
  MapPrg32(0);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}
