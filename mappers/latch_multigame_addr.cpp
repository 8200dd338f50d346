// Multi-game boards latched from the written address (mappers 200, 201,
// 202, 225, 227, 228, 229, 231, 235, 242, 255): the menu selects a game by
// writing anywhere in $8000-$FFFF, and fields of the address (on 228 also
// two data bits) choose a 32 KB or 16 KB program page, an 8 KB pattern page
// and the name-table arrangement. Mapper 255 also carries four nibbles of
// RAM at $5800-$5FFF.
//
// Without pattern ROM the pattern fields are ignored and the pattern windows
// stay on PpuRam; every window is reduced into the image on its own.
#include <array>

#include "cpu/cpu.h"
#include "mappers/board_ram.h"
#include "mappers/boards.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

namespace {

// ---- 200 ----------------------------------------------------------------------------------
LatchRecord Mapper200;
void Mapper200WriteRom(u16 a, u8 v) {
  Mapper200.Record(a, v);
  MapPrg16Twice(a & 7);
  ShowChrRun8(8 * (a & 7));
  SetMirroring(Bit(a, 0) ? kMirrorVertical : kMirrorHorizontal);
}

// ---- 201 ----------------------------------------------------------------------------------
LatchRecord Mapper201;
void Mapper201WriteRom(u16 a, u8 v) {
  Mapper201.Record(a, v);
  const int p = Bit(a, 3) ? (a & 3) : 0;
  MapPrg32(p);
  ShowChrRun8(8 * p);
}

// ---- 202: also answers WriteExp ($4016 and $4018-$5FFF) with the same decoding ------------
LatchRecord Mapper202;
void Mapper202Write(u16 a, u8 v) {
  Mapper202.Record(a, v);
  const int s = (a >> 1) & 7;
  MapPrg16(0, s);
  MapPrg16(2, (a & 0x0C) == 0x0C ? s + 1 : s);
  ShowChrRun8(8 * s);
  SetMirroring(Bit(a, 0) ? kMirrorHorizontal : kMirrorVertical);
}

// ---- 225 ----------------------------------------------------------------------------------
LatchRecord Mapper225;
void Mapper225WriteRom(u16 a, u8 v) {
  Mapper225.Record(a, v);
  const int p = (a >> 7) & 0x1F;
  if (Bit(a, 12)) {
    MapPrg16Twice(2 * p + Bit(a, 6));
  } else {
    MapPrg32(p);
  }
  ShowChrRun8(8 * (a & 0x3F));
  SetMirroring(Bit(a, 13) ? kMirrorHorizontal : kMirrorVertical);
}

// ---- 227 ----------------------------------------------------------------------------------
LatchRecord Mapper227;
void Mapper227WriteRom(u16 a, u8 v) {
  Mapper227.Record(a, v);
  const int p = ((a & 0x100) >> 4) | ((a & 0x78) >> 3);
  if (Bit(a, 0)) {
    MapPrg32(p);
  } else {
    MapPrg16Twice(2 * p + Bit(a, 2));
  }
  if (!Bit(a, 7)) {
    // $C000-$FFFF on the first or the last 16 KB of the 128 KB block.
    const int g = (p & 0x1C) * 4;
    MapPrgRun(2, Bit(a, 9) ? g + 14 : g, 2);
  }
  SetMirroring(Bit(a, 1) ? kMirrorHorizontal : kMirrorVertical);
}

// ---- 228: address fields plus data bits 0-1 ------------------------------------------------
LatchRecord Mapper228;
void Mapper228WriteRom(u16 a, u8 v) {
  Mapper228.Record(a, v);
  int q = (a >> 7) & 0x0F;
  const int t = (a >> 11) & 3;
  if (t == 1) q |= 0x10;
  if (t == 3) q |= 0x20;
  if (Bit(a, 5)) {
    MapPrg16Twice(u8(2 * q + Bit(a, 6)));
  } else {
    MapPrg32(q);
  }
  ShowChrRun8(8 * (((a & 0x0F) * 4) | (v & 3)));
  SetMirroring(Bit(a, 13) ? kMirrorHorizontal : kMirrorVertical);
}

// ---- 229 ----------------------------------------------------------------------------------
LatchRecord Mapper229;
void Mapper229WriteRom(u16 a, u8 v) {
  Mapper229.Record(a, v);
  if (a & 0x1E) {
    MapPrg16Twice(a & 0x1F);
    ShowChrRun8(8 * (a & 0xFF));
  } else {
    MapPrg32(0);
    ShowChrRun8(0);
  }
  SetMirroring(Bit(a, 5) ? kMirrorHorizontal : kMirrorVertical);
}

// ---- 231 ----------------------------------------------------------------------------------
LatchRecord Mapper231;
void Mapper231WriteRom(u16 a, u8 v) {
  Mapper231.Record(a, v);
  const int q = (a >> 1) & 0x0F;
  MapPrg16(0, 2 * q);
  MapPrg16(2, 2 * q + Bit(a, 5));
  SetMirroring(Bit(a, 7) ? kMirrorHorizontal : kMirrorVertical);
}

// ---- 235: selections outside the image's chips read $FF -----------------------------------
std::array<u8, 0x2000> Mapper235Fill;

// The 32 KB page of a write, or -1 when it selects no chip of this image size.
int Mapper235Page(u16 a) {
  const int low = a & 0x1F;
  const int r = a & 0x300;
  switch (CartHeader.prg_count) {
    case 64: return r != 0 ? -1 : low;
    case 128:
      if (r == 0x100 || r == 0x300) return -1;
      return r == 0x200 ? (low | 0x20) : low;
    case 192:
      if (r == 0x100) return -1;
      if (r == 0x200) return low | 0x20;
      if (r == 0x300) return low | 0x40;
      return low;
    default: return (r >> 3) | low;
  }
}

void Mapper235WriteRom(u16 a, u8) {
  const int p = Mapper235Page(a);
  if (p < 0) {
    for (u8*& w : PrgWindow) w = Mapper235Fill.data();
  } else if (Bit(a, 11)) {
    MapPrg16Twice(2 * p + Bit(a, 12));
  } else {
    MapPrg32(p);
  }
  if (Bit(a, 10)) {
    SetMirroring(kMirrorSingleLow);
  } else {
    SetMirroring(Bit(a, 13) ? kMirrorHorizontal : kMirrorVertical);
  }
}

// ---- 242: only writes with address bit 0 set ------------------------------------------------
LatchRecord Mapper242;
void Mapper242WriteRom(u16 a, u8 v) {
  if (!Bit(a, 0)) return;
  Mapper242.Record(a, v);
  MapPrg32((a >> 3) & 0x1F);
}

// ---- 255: address-latched banks and four nibbles of RAM at $5800-$5FFF --------------------
struct Mapper255State {
  std::array<u8, 4> cells;
};
Mapper255State Mapper255;

void Mapper255WriteRom(u16 a, u8) {
  const int o = Bit(a, 14);
  const int p = 32 * o + ((a >> 7) & 0x1F);
  if (Bit(a, 12)) {
    MapPrg16Twice(2 * p + Bit(a, 6));
  } else {
    MapPrg32(p);
  }
  ShowChrRun8(8 * (64 * o + (a & 0x3F)));
  SetMirroring(Bit(a, 13) ? kMirrorHorizontal : kMirrorVertical);
}

void Mapper255WriteExp(u16 a, u8 v) {
  if (a >= 0x5800 && a <= 0x5FFF) Mapper255.cells[a & 3] = v & 0x0F;
}

u8 Mapper255ReadExp(u16 a) {
  if (a >= 0x5800 && a <= 0x5FFF) return Mapper255.cells[a & 3];
  return DefaultReadExp(a);
}

}  // namespace

std::span<u8> Mapper235FillPage() { return Mapper235Fill; }

void Mapper200Init() {
  BeginBoardInit(Mapper200Init, {.WriteRom = Mapper200WriteRom},
                 LatchState<Mapper200, Mapper200WriteRom>());
  MapPrg16Twice(0);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper201Init() {
  BeginBoardInit(Mapper201Init, {.WriteRom = Mapper201WriteRom},
                 LatchState<Mapper201, Mapper201WriteRom>());
  MapPrg16Twice(0);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper202Init() {
  BeginBoardInit(Mapper202Init, {.WriteRom = Mapper202Write, .WriteExp = Mapper202Write},
                 LatchState<Mapper202, Mapper202Write>());
  // Banks 12-15: the last 32 KB of a 128 KB image; smaller images wrap.
  MapPrg32(3);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper225Init() {
  BeginBoardInit(Mapper225Init, {.WriteRom = Mapper225WriteRom},
                 LatchState<Mapper225, Mapper225WriteRom>());
  MapPrg32(0);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper227Init() {
  BeginBoardInit(Mapper227Init, {.WriteRom = Mapper227WriteRom},
                 LatchState<Mapper227, Mapper227WriteRom>());
  MapPrg16Twice(0);
  SetInterruptWiring(1, 1);
}

void Mapper228Init() {
  BeginBoardInit(Mapper228Init, {.WriteRom = Mapper228WriteRom},
                 LatchState<Mapper228, Mapper228WriteRom>());
  MapPrg32(0);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper229Init() {
  BeginBoardInit(Mapper229Init, {.WriteRom = Mapper229WriteRom},
                 LatchState<Mapper229, Mapper229WriteRom>());
  MapPrg32(0);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper231Init() {
  BeginBoardInit(Mapper231Init, {.WriteRom = Mapper231WriteRom},
                 LatchState<Mapper231, Mapper231WriteRom>());
  MapPrg32(0);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper235Init() {
  BeginBoardInit(Mapper235Init, {.WriteRom = Mapper235WriteRom}, StateOf(Mapper235Fill));
  Mapper235Fill.fill(0xFF);
  MapPrg32(0);
  SetInterruptWiring(1, 1);
}

void Mapper242Init() {
  BeginBoardInit(Mapper242Init, {.WriteRom = Mapper242WriteRom},
                 LatchState<Mapper242, Mapper242WriteRom>());
  MapPrg32(0);
  SetInterruptWiring(1, 1);
}

void Mapper255Init() {
  BeginBoardInit(
      Mapper255Init,
      {.WriteRom = Mapper255WriteRom, .WriteExp = Mapper255WriteExp, .ReadExp = Mapper255ReadExp},
      StateOf(Mapper255));
  Mapper255 = {};
  MapPrg32(0);
  ShowChrRun8(0);
  SetMirroring(kMirrorVertical);
  SetInterruptWiring(1, 1);
}
