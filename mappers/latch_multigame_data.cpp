// Multi-game boards with data registers (mappers 226, 230, 232, 233, 234,
// 236, 241, 244): the bank selection comes mostly from the byte written,
// held in one or two registers at fixed addresses in $8000-$FFFF. Mapper 230
// starts alternately in one of two modes each time the cartridge is
// started; mapper 234 accepts its first register only once per start.
//
// Without pattern ROM the pattern fields are ignored and the pattern windows
// stay on PpuRam; every window is reduced into the image on its own.
#include "cpu/cpu.h"
#include "mappers/boards.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

namespace {

// ---- 226: R0 and R1, chosen by address bit 0 ------------------------------------------
struct Mapper226State {
  u8 r0, r1;
};
Mapper226State Mapper226;

void Mapper226WriteRom(u16 a, u8 v) {
  if (a & 1) {
    Mapper226.r1 = v;
  } else {
    Mapper226.r0 = v;
  }
  const u8 r0 = Mapper226.r0;
  const int p = ((r0 & 0x1E) >> 1) | ((r0 & 0x80) >> 3) | ((Mapper226.r1 & 1) << 5);
  if (Bit(r0, 5)) {
    MapPrg16Twice(2 * p + Bit(r0, 0));
  } else {
    MapPrg32(p);
  }
  SetMirroring(Bit(r0, 6) ? kMirrorVertical : kMirrorHorizontal);
}

// ---- 230: two boards in one, alternating with every cartridge start ---------------------
// The mode flag survives cartridge loads (a reset reloads the cartridge), so
// it lives outside the per-start state.
u8 Mapper230Mode;

void Mapper230WriteRom(u16, u8 v) {
  if (Mapper230Mode == 1) {
    MapPrg16(0, v & 7);
    return;
  }
  // Mode 0 counts its pages from the second 128 KB of the image.
  if (Bit(v, 5)) {
    MapPrg16Twice((v & 0x1F) + 8);
  } else {
    MapPrg32(((v >> 1) & 0x0F) + 4);
  }
  SetMirroring(Bit(v, 6) ? kMirrorVertical : kMirrorHorizontal);
}

// ---- 232: outer block at $9000, inner page at $A000-$FFFF -----------------------------
struct Mapper232State {
  u8 block, page;
};
Mapper232State Mapper232;

void Mapper232WriteRom(u16 a, u8 v) {
  if (a == 0x9000) {
    Mapper232.block = u8(((v >> 3) & 3) * 4);
  } else if (a >= 0xA000) {
    Mapper232.page = v & 3;
  }
  MapPrg16(0, Mapper232.block | Mapper232.page);
  MapPrg16(2, Mapper232.block | 3);
}

// ---- 233 ------------------------------------------------------------------------------------
LatchRecord Mapper233;
void Mapper233WriteRom(u16 address, u8 v) {
  Mapper233.Record(address, v);
  if (Bit(v, 5)) {
    MapPrg16Twice(v & 0x1F);
  } else {
    MapPrg32((v & 0x1E) / 2);
  }
  static constexpr MirrorOrder kOrder = {kMirrorThreeOne, kMirrorVertical, kMirrorHorizontal,
                                         kMirrorSingleHigh};
  SetMirroringField(v >> 6, kOrder);
}

// ---- 234: R0 at $FF80-$FF9F (write-once), R1 at $FFE8-$FFF7 ----------------------------
struct Mapper234State {
  u8 r0, r1;
};
Mapper234State Mapper234;

void Mapper234Update() {
  const u8 r0 = Mapper234.r0, r1 = Mapper234.r1;
  if (Bit(r0, 6)) {
    MapPrg32((r0 & 0x0E) | (r1 & 1));
    ShowChrRun8(8 * ((((r0 >> 1) & 7) * 8) | ((r1 >> 4) & 7)));
  } else {
    MapPrg32(r0 & 0x0F);
    ShowChrRun8(8 * (((r0 & 0x0F) * 4) | ((r1 >> 4) & 3)));
  }
  SetMirroring(Bit(r0, 7) ? kMirrorHorizontal : kMirrorVertical);
}

void Mapper234WriteRom(u16 a, u8 v) {
  if (a >= 0xFF80 && a <= 0xFF9F) {
    if (Mapper234.r0 != 0) return;
    Mapper234.r0 = v;
  } else if (a >= 0xFFE8 && a <= 0xFFF7) {
    Mapper234.r1 = v;
  } else {
    return;
  }
  Mapper234Update();
}

// ---- 236: two address latches and a mode --------------------------------------------------
struct Mapper236State {
  u8 reg, mode;
};
Mapper236State Mapper236;

void Mapper236WriteRom(u16 a, u8) {
  Mapper236State& s = Mapper236;
  if (a < 0xC000) {
    s.reg = u8(((a & 3) * 16) | (s.reg & 7));
  } else {
    s.reg = u8((a & 7) | (s.reg & 0x30));
    s.mode = a & 0x30;
  }
  SetMirroring(Bit(a, 5) ? kMirrorHorizontal : kMirrorVertical);
  switch (s.mode) {
    case 0x00:
    case 0x10:
      s.reg |= s.mode == 0x10 ? 0x37 : 0x08;
      MapPrg16(0, s.reg);
      MapPrg16(2, s.reg | 7);
      break;
    case 0x20:
      s.reg |= 0x08;
      MapPrg32(s.reg >> 1);
      break;
    default:
      s.reg |= 0x08;
      MapPrg16Twice(s.reg);
      break;
  }
}

// ---- 241: exactly $8000 --------------------------------------------------------------------
LatchRecord Mapper241;
void Mapper241WriteRom(u16 a, u8 v) {
  if (a != 0x8000) return;
  Mapper241.Record(a, v);
  MapPrg32(v);
}

// ---- 244: the address alone selects the page ---------------------------------------------
LatchRecord Mapper244;
void Mapper244WriteRom(u16 a, u8 v) {
  if (a >= 0x8065 && a <= 0x80A4) {
    Mapper244.Record(a, v);
    MapPrg32((a - 0x8065) & 3);
  } else if (a >= 0x80A5 && a <= 0x80E4) {
    Mapper244.Record(a, v);
    MapPrg32((a - 0x80A5) & 7);
  }
}

}  // namespace

void Mapper226Init() {
  BeginBoardInit(Mapper226Init, {.WriteRom = Mapper226WriteRom}, StateOf(Mapper226));
  Mapper226 = {};
  MapPrg32(0);
  SetInterruptWiring(1, 1);
}

void Mapper230Init() {
  BeginBoardInit(Mapper230Init, {.WriteRom = Mapper230WriteRom}, StateOf(Mapper230Mode));
  Mapper230Mode ^= 1;
  if (Mapper230Mode == 1) {
    MapPrg16(0, 0);
    MapPrg16(2, 7);
  } else {
    MapPrg16(0, 8);
    MapPrgRun(2, PrgBanks8() - 2, 2);
  }
  SetInterruptWiring(1, 1);
}

void Mapper232Init() {
  BeginBoardInit(Mapper232Init, {.WriteRom = Mapper232WriteRom}, StateOf(Mapper232));
  Mapper232 = {12, 0};
  MapPrgFirstAndLast16();
  SetInterruptWiring(1, 1);
}

void Mapper233Init() {
  BeginBoardInit(Mapper233Init, {.WriteRom = Mapper233WriteRom},
                 LatchState<Mapper233, Mapper233WriteRom>());
  MapPrg32(0);
  SetInterruptWiring(1, 1);
}

void Mapper234Init() {
  BeginBoardInit(Mapper234Init, {.WriteRom = Mapper234WriteRom}, StateOf(Mapper234));
  Mapper234 = {};
  MapPrg32(0);
  SetInterruptWiring(1, 1);
}

void Mapper236Init() {
  BeginBoardInit(Mapper236Init, {.WriteRom = Mapper236WriteRom}, StateOf(Mapper236));
  Mapper236 = {};
  MapPrgFirstAndLast16();
  SetInterruptWiring(1, 1);
}

void Mapper241Init() {
  BeginBoardInit(Mapper241Init, {.WriteRom = Mapper241WriteRom},
                 LatchState<Mapper241, Mapper241WriteRom>());
  MapPrg32(0);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper244Init() {
  BeginBoardInit(Mapper244Init, {.WriteRom = Mapper244WriteRom},
                 LatchState<Mapper244, Mapper244WriteRom>());
  MapPrg32(0);
  SetInterruptWiring(1, 1);
}
