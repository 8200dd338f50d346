// Boards whose registers lie below the program ROM (mappers 181, 191, 193,
// 243, 246): in the expansion area at $4100-$41FF (WriteExp) or at
// $6000-$7FFF (WriteSram, only on cartridges without the battery flag).
// 191 and 243 use an index/data pair at $4100/$4101, 181 one register at
// $4120, 193 and 246 a row of bank registers at $6000.
//
// Without pattern ROM the pattern fields are ignored and the pattern windows
// stay on PpuRam; every window is reduced into the image on its own.
#include <array>

#include "cpu/cpu.h"
#include "mappers/boards.h"
#include "mappers/mapper.h"
#include "mappers/port4100.h"
#include "ppu/ppu.h"

namespace {

// ---- 181: $4120 -------------------------------------------------------------------------
LatchRecord Mapper181;
void Mapper181WriteExp(u16 address, u8 v) {
  if (address != 0x4120) return;
  Mapper181.Record(address, v);
  MapPrg32((v >> 3) & 1);
  ShowChrRun8(8 * (v & 7));
}

// ---- 191: index/data pair; four 4 KB pattern units with common high bits ---------------
struct Mapper191State {
  u8 index;
  std::array<u8, 4> r;  // pattern units r0-r3
  u8 high;              // r4: added to every unit as x 8
  u8 prg;
};
Mapper191State Mapper191;

void Mapper191UpdatePattern() {
  if (!HasChrRom()) return;
  // Register j selects a 4 KB unit; its two windows show the pair of 1 KB
  // banks of that unit that matches their position.
  for (int j = 0; j < 4; j++) {
    const int u = Mapper191.high * 8 + Mapper191.r[j];
    MapChr2(2 * j, 2 * u + (j & 1));
  }
  RefreshPatternCache();
}

void Mapper191UpdatePrg() { MapPrg32(Mapper191.prg); }

void Mapper191WriteExp(u16 address, u8 v) {
  if (!PortDataWrite(Mapper191.index, address, v, kPortExact)) return;
  const u8 d = v & 7;
  switch (Mapper191.index) {
    case 0:
    case 1:
    case 2:
    case 3:
      Mapper191.r[Mapper191.index] = d;
      Mapper191UpdatePattern();
      break;
    case 4:
      Mapper191.high = d;
      Mapper191UpdatePattern();
      break;
    case 5:
      Mapper191.prg = d;
      Mapper191UpdatePrg();
      break;
    case 7: SetMirroring((v & 2) ? kMirrorHorizontal : kMirrorVertical); break;
    default: break;
  }
}

// ---- 193: bank registers at $6000-$6003 -------------------------------------------------
void Mapper193WriteSram(u16 address, u8 v) {
  switch (address) {
    case 0x6000:
    case 0x6001:
    case 0x6002: {
      if (!HasChrRom()) return;
      if (address == 0x6000) {
        MapChr4(0, v >> 2);
      } else {
        const int slot = address == 0x6001 ? 4 : 6;
        MapChrRun(slot, v, 2);
      }
      RefreshPatternCache();
      break;
    }
    case 0x6003: MapPrg32(v); break;
    default: break;
  }
}

// ---- 243: index/data pair; pattern page from three fields --------------------------------
struct Mapper243State {
  u8 index, r1, r2, r3;
};
Mapper243State Mapper243;

void Mapper243WriteExp(u16 address, u8 v) {
  if (!PortDataWrite(Mapper243.index, address, v, kPortExact)) return;
  switch (Mapper243.index & 7) {
    case 0:
    case 4:
    case 7: Mapper243.r2 = u8((v & 1) * 2); break;
    case 2: Mapper243.r1 = v & 1; break;
    case 5: MapPrg32(v); break;
    case 6: Mapper243.r3 = u8((v & 3) * 4); break;
    default: break;
  }
  const int page = CartHeader.chr_count > 8 ? ((Mapper243.r1 + Mapper243.r2 + Mapper243.r3) & 0xFF)
                                            : ((Mapper243.r2 + Mapper243.r3) >> 1);
  ShowChrRun8(8 * page);
}

// ---- 246: bank registers at $6000-$6007, RAM above ---------------------------------------
void Mapper246WriteSram(u16 address, u8 v) {
  if (address <= 0x6003) {
    const int i = address - 0x6000;
    MapPrg8(i, 4 * v + i);
  } else if (address <= 0x6007) {
    if (!HasChrRom()) return;
    const int j = address - 0x6004;
    MapChr2(2 * j, v);
    RefreshPatternCache();
  } else {
    SramWindow[address & 0x1FFF] = v;
  }
}

void Mapper191Remap() {
  Mapper191UpdatePattern();
  Mapper191UpdatePrg();
}

}  // namespace

void Mapper181Init() {
  BeginBoardInit(Mapper181Init, {.WriteExp = Mapper181WriteExp},
                 LatchState<Mapper181, Mapper181WriteExp>());
  MapPrg32(0);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper191Init() {
  BeginBoardInit(Mapper191Init, {.WriteExp = Mapper191WriteExp},
                 StateOf(Mapper191).WithRemap(Mapper191Remap));
  Mapper191 = {};
  Mapper191UpdatePrg();
  Mapper191UpdatePattern();
  SetInterruptWiring(1, 1);
}

void Mapper193Init() {
  BeginBoardInit(Mapper193Init, {.WriteSram = Mapper193WriteSram});
  MapPrgRun(0, PrgBanks8() - 4, 4);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper243Init() {
  BeginBoardInit(Mapper243Init, {.WriteExp = Mapper243WriteExp}, StateOf(Mapper243));
  Mapper243 = {};
  MapPrg32(0);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper246Init() {
  BeginBoardInit(Mapper246Init, {.WriteSram = Mapper246WriteSram});
  MapPrgFirstAndLast16();
  SetInterruptWiring(1, 1);
}
