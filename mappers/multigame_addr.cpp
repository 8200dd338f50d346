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

#include "mappers/boards.h"
#include "mappers/latch.h"

namespace {

bool Bit(u16 a, int n) { return (a >> n) & 1; }

// ---- 200 ----------------------------------------------------------------------------------
void Mapper200Write(u16 a, u8) {
  MapPrgUnitTwice(a & 7);
  MapChrPage8(a & 7);
  SetMirroring(Bit(a, 0) ? kMirrorVertical : kMirrorHorizontal);
}

// ---- 201 ----------------------------------------------------------------------------------
void Mapper201Write(u16 a, u8) {
  const int p = Bit(a, 3) ? (a & 3) : 0;
  MapPrg32(p);
  MapChrPage8(p);
}

// ---- 202: also answers WriteExp ($4016 and $4018-$5FFF) with the same decoding ------------
void Mapper202Write(u16 a, u8) {
  const int s = (a >> 1) & 7;
  MapPrgRunLow16(2 * s);
  MapPrgRunHigh16((a & 0x0C) == 0x0C ? 2 * s + 2 : 2 * s);
  MapChrPage8(s);
  SetMirroring(Bit(a, 0) ? kMirrorHorizontal : kMirrorVertical);
}

// ---- 225 ----------------------------------------------------------------------------------
void Mapper225Write(u16 a, u8) {
  const int p = (a >> 7) & 0x1F;
  if (Bit(a, 12)) {
    MapPrgUnitTwice(2 * p + Bit(a, 6));
  } else {
    MapPrg32(p);
  }
  MapChrPage8(a & 0x3F);
  SetMirroring(Bit(a, 13) ? kMirrorHorizontal : kMirrorVertical);
}

// ---- 227 ----------------------------------------------------------------------------------
void Mapper227Write(u16 a, u8) {
  const int p = ((a & 0x100) >> 4) | ((a & 0x78) >> 3);
  if (Bit(a, 0)) {
    MapPrg32(p);
  } else {
    MapPrgUnitTwice(2 * p + Bit(a, 2));
  }
  if (!Bit(a, 7)) {
    // $C000-$FFFF on the first or the last 16 KB of the 128 KB block.
    const int g = (p & 0x1C) * 4;
    MapPrgRunHigh16(Bit(a, 9) ? g + 14 : g);
  }
  SetMirroring(Bit(a, 1) ? kMirrorHorizontal : kMirrorVertical);
}

// ---- 228: address fields plus data bits 0-1 ------------------------------------------------
void Mapper228Write(u16 a, u8 v) {
  int q = (a >> 7) & 0x0F;
  const int t = (a >> 11) & 3;
  if (t == 1) q |= 0x10;
  if (t == 3) q |= 0x20;
  if (Bit(a, 5)) {
    MapPrgUnitTwice(u8(2 * q + Bit(a, 6)));
  } else {
    MapPrg32(q);
  }
  MapChrPage8(((a & 0x0F) * 4) | (v & 3));
  SetMirroring(Bit(a, 13) ? kMirrorHorizontal : kMirrorVertical);
}

// ---- 229 ----------------------------------------------------------------------------------
void Mapper229Write(u16 a, u8) {
  if (a & 0x1E) {
    MapPrgUnitTwice(a & 0x1F);
    MapChrPage8(a & 0xFF);
  } else {
    MapPrgRun32(0);
    MapFirstChr();
  }
  SetMirroring(Bit(a, 5) ? kMirrorHorizontal : kMirrorVertical);
}

// ---- 231 ----------------------------------------------------------------------------------
void Mapper231Write(u16 a, u8) {
  const int q = (a >> 1) & 0x0F;
  MapPrgRunLow16(4 * q);
  MapPrgRunHigh16(Bit(a, 5) ? 4 * q + 2 : 4 * q);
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

void Mapper235Write(u16 a, u8) {
  const int p = Mapper235Page(a);
  if (p < 0) {
    for (u8*& w : PrgWindow) w = Mapper235Fill.data();
  } else if (Bit(a, 11)) {
    MapPrgUnitTwice(2 * p + Bit(a, 12));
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
void Mapper242Write(u16 a, u8) {
  if (!Bit(a, 0)) return;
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
    MapPrgUnitTwice(2 * p + Bit(a, 6));
  } else {
    MapPrg32(p);
  }
  MapChrPage8(64 * o + (a & 0x3F));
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
  InstallBoardHooks(Mapper200Init, Mapper200Write);
  MapPrgUnitTwice(0);
  MapFirstChr();
  SetInterruptWiring(1, 1);
}

void Mapper201Init() {
  InstallBoardHooks(Mapper201Init, Mapper201Write);
  MapPrgUnitTwice(0);
  MapFirstChr();
  SetInterruptWiring(1, 1);
}

void Mapper202Init() {
  InstallBoardHooks(Mapper202Init, Mapper202Write);
  MapperHooks.WriteExp = Mapper202Write;
  // Banks 12-15: the last 32 KB of a 128 KB image; smaller images wrap.
  MapPrgRun32(12);
  MapFirstChr();
  SetInterruptWiring(1, 1);
}

void Mapper225Init() {
  InstallBoardHooks(Mapper225Init, Mapper225Write);
  MapPrgRun32(0);
  MapFirstChr();
  SetInterruptWiring(1, 1);
}

void Mapper227Init() {
  InstallBoardHooks(Mapper227Init, Mapper227Write);
  MapPrgUnitTwice(0);
  SetInterruptWiring(1, 1);
}

void Mapper228Init() {
  InstallBoardHooks(Mapper228Init, Mapper228Write);
  MapPrgRun32(0);
  MapFirstChr();
  SetInterruptWiring(1, 1);
}

void Mapper229Init() {
  InstallBoardHooks(Mapper229Init, Mapper229Write);
  MapPrgRun32(0);
  MapFirstChr();
  SetInterruptWiring(1, 1);
}

void Mapper231Init() {
  InstallBoardHooks(Mapper231Init, Mapper231Write);
  MapPrgRun32(0);
  MapFirstChr();
  SetInterruptWiring(1, 1);
}

void Mapper235Init() {
  InstallBoardHooks(Mapper235Init, Mapper235Write);
  Mapper235Fill.fill(0xFF);
  MapPrgRun32(0);
  SetInterruptWiring(1, 1);
}

void Mapper242Init() {
  InstallBoardHooks(Mapper242Init, Mapper242Write);
  MapPrgRun32(0);
  SetInterruptWiring(1, 1);
}

void Mapper255Init() {
  InstallBoardHooks(Mapper255Init, Mapper255WriteRom);
  MapperHooks.WriteExp = Mapper255WriteExp;
  MapperHooks.ReadExp = Mapper255ReadExp;
  Mapper255 = {};
  MapPrgRun32(0);
  MapFirstChr();
  SetMirroring(kMirrorVertical);
  SetInterruptWiring(1, 1);
}
