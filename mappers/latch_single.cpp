// Single-latch boards (mappers 180, 185, 188, 194, 240), each one latch with
// a twist: 180 switches the upper 16 KB, 185 can disconnect its pattern ROM,
// 188 shows a status byte at $6000 and pages from the second half of a large
// ROM, 194 shows a program bank in the $6000-$7FFF read window, 240 has its
// latch in the expansion area.
//
// Every window is reduced into the image on its own.
#include <array>

#include "cpu/cpu.h"
#include "mappers/board_ram.h"
#include "mappers/boards.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

namespace {

// ---- 180: 16 KB at $C000 --------------------------------------------------------------
LatchRecord Mapper180;
void Mapper180WriteRom(u16 address, u8 v) {
  Mapper180.Record(address, v);
  MapPrg16(2, v & 7);
}

// ---- 185: pattern ROM connected or not --------------------------------------------------
// What the picture reads while the pattern ROM is disconnected.
std::array<u8, 0x400> Mapper185Blank;

LatchRecord Mapper185;
void Mapper185WriteRom(u16 address, u8 v) {
  Mapper185.Record(address, v);
  // Without pattern ROM there is nothing to disconnect: the pattern RAM stays.
  if (!HasChrRom()) return;
  if (v & 3) {
    MapChr8(0);
  } else {
    for (int i = 0; i < 8; i++) PpuBank[i] = Mapper185Blank.data();
  }
  RefreshPatternCache();
}

// ---- 188: status page at $6000, pages from the second half of the ROM --------------------
std::array<u8, 0x2000> Mapper188Status;

LatchRecord Mapper188;
void Mapper188WriteRom(u16 address, u8 v) {
  Mapper188.Record(address, v);
  int k;
  if (v == 0) {
    k = CartHeader.prg_count == 8 ? 14 : 16;
  } else if (v & 0x10) {
    k = 2 * (v & 7);
  } else {
    k = 2 * (v & 0x7F) + 16;
  }
  MapPrgRun(0, k, 2);
}

// ---- 194: the $6000-$7FFF read window shows a program bank ----------------------------
LatchRecord Mapper194;
void Mapper194WriteRom(u16 address, u8 v) {
  Mapper194.Record(address, v);
  MapSramWindowToPrg(v);
}

// ---- 240: latch at $4020-$5FFF -----------------------------------------------------------
LatchRecord Mapper240;
void Mapper240WriteExp(u16 address, u8 v) {
  Mapper240.Record(address, v);
  if (address < 0x4020) return;  // the $4016 strobe and $4018-$401F
  MapPrg32(v >> 4);
  ShowChrRun8(8 * (v & 0x0F));
}

}  // namespace

std::span<u8> Mapper185BlankPattern() { return Mapper185Blank; }
std::span<u8> Mapper188StatusPage() { return Mapper188Status; }

void Mapper180Init() {
  BeginBoardInit(Mapper180Init, {.WriteRom = Mapper180WriteRom},
                 LatchState<Mapper180, Mapper180WriteRom>());
  MapPrg32(0);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper185Init() {
  BeginBoardInit(Mapper185Init, {.WriteRom = Mapper185WriteRom},
                 LatchState<Mapper185, Mapper185WriteRom, Mapper185Blank>());
  Mapper185Blank.fill(0xFF);
  MapPrg32(0);
  SetInterruptWiring(1, 1);
}

void Mapper188Init() {
  BeginBoardInit(Mapper188Init, {.WriteRom = Mapper188WriteRom},
                 LatchState<Mapper188, Mapper188WriteRom, Mapper188Status>());
  Mapper188Status.fill(0);
  Mapper188Status[0] = 3;
  SramWindow = Mapper188Status.data();
  if (CartHeader.prg_count < 9) {
    MapPrgFirstAndLast16();
  } else {
    MapPrg16(0, 0);
    MapPrg16(2, 7);
  }
  SetInterruptWiring(1, 1);
}

void Mapper194Init() {
  BeginBoardInit(Mapper194Init, {.WriteRom = Mapper194WriteRom},
                 LatchState<Mapper194, Mapper194WriteRom>());
  MapPrgRun(0, PrgBanks8() - 4, 4);
  SetInterruptWiring(1, 1);
}

void Mapper240Init() {
  BeginBoardInit(Mapper240Init, {.WriteExp = Mapper240WriteExp},
                 LatchState<Mapper240, Mapper240WriteExp>());
  MapPrgFirstAndLast16();
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}
