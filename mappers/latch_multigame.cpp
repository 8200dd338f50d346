// Multi-game latch boards (mappers 15, 41, 46, 51, 57, 58, 60, 61, 62):
// latches like the discrete-logic boards, but with more than one register
// or with the bank numbers taken from the written address as well as the
// data. They select a game's program and pattern area and switch between
// 16 KB and 32 KB program layouts. None has an interrupt.
//
// Without pattern ROM the pattern fields are ignored and the pattern windows
// stay on PpuRam; every window is reduced into the image on its own.
#include "cpu/cpu.h"
#include "mappers/boards.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

namespace {

// ---- 15: four registers at $8000-$8003 ---------------------------------------------
void Mapper15WriteRom(u16 address, u8 v) {
  switch (address) {
    case 0x8000: MapPrgRun(0, 2 * (v & 0x1F), 4); break;
    case 0x8001: MapPrg16(2, v & 0x3F); break;
    case 0x8002: {
      const int k = 2 * (v & 0x3F) + (v >> 7);
      for (int i = 0; i < 4; i++) MapPrg8(i, k);
      break;
    }
    case 0x8003: MapPrg16(2, v & 0x1F); break;
    default: return;
  }
  if (address == 0x8000 || address == 0x8003) {
    SetMirroring((v & 0x20) ? kMirrorHorizontal : kMirrorVertical);
  }
}

// ---- 41: outer register in the address of $6000-$67FF, inner pattern bits at $8000 ----
struct Mapper41State {
  u8 pattern_enabled;  // address bit 2 of the last outer write
  u8 pattern_high;     // (address & $18) >> 1
};
Mapper41State Mapper41;

void Mapper41WriteSram(u16 address, u8) {
  if (address > 0x67FF) return;
  MapPrg32(address & 7);
  Mapper41.pattern_enabled = (address >> 2) & 1;
  Mapper41.pattern_high = u8((address & 0x18) >> 1);
  SetMirroring((address & 0x20) ? kMirrorHorizontal : kMirrorVertical);
}

void Mapper41WriteRom(u16, u8 v) {
  if (!Mapper41.pattern_enabled) return;
  ShowChrRun8(8 * (Mapper41.pattern_high | (v & 3)));
}

// ---- 46: outer banks at $6000-$7FFF, inner banks at $8000-$FFFF -------------------
struct Mapper46State {
  u8 outer_prg, outer_chr, inner_prg, inner_chr;
};
Mapper46State Mapper46;

void Mapper46Apply() {
  MapPrg32(2 * Mapper46.outer_prg + Mapper46.inner_prg);
  ShowChrRun8(64 * Mapper46.outer_chr + 8 * Mapper46.inner_chr);
}

void Mapper46WriteSram(u16, u8 v) {
  Mapper46.outer_prg = v & 0x0F;
  Mapper46.outer_chr = (v >> 4) & 0x0F;
  Mapper46Apply();
}

void Mapper46WriteRom(u16, u8 v) {
  Mapper46.inner_prg = v & 1;
  Mapper46.inner_chr = (v >> 4) & 7;
  Mapper46Apply();
}

// ---- 51: bank base and a two-bit mode; the $6000 read window is a program bank ------
struct Mapper51State {
  int base;  // (v & $F) x 4
  u8 mode;
};
Mapper51State Mapper51;

void Mapper51Apply() {
  // $6000 view, then $8000 .. $E000, as OR masks on the base.
  static constexpr int kLayout[4][5] = {
      {0x2F, 0, 1, 0x0E, 0x0F},
      {0x23, 0, 1, 2, 3},
      {0x2F, 2, 3, 0x0E, 0x0F},
      {0x23, 0, 1, 2, 3},
  };
  const int* row = kLayout[Mapper51.mode & 3];
  const int b = Mapper51.base;
  MapSramWindowToPrg(b | row[0]);
  for (int i = 0; i < 4; i++) MapPrg8(i, b | row[1 + i]);
  SetMirroring(Mapper51.mode == 3 ? kMirrorHorizontal : kMirrorVertical);
}

void Mapper51WriteRom(u16 address, u8 v) {
  Mapper51.base = (v & 0x0F) * 4;
  if ((address & 0xE000) == 0xC000) {
    Mapper51.mode = u8((Mapper51.mode & 1) | ((v & 0x10) >> 3));
  }
  Mapper51Apply();
}

void Mapper51WriteSram(u16, u8 v) {
  Mapper51.mode = u8(((v & 0x10) >> 3) | ((v >> 1) & 1));
  Mapper51Apply();
}

// ---- 57: register A at $8000-$8003, register B at $8800 ----------------------------
struct Mapper57State {
  u8 b;  // the last $8800 value
};
Mapper57State Mapper57;

void Mapper57WriteRom(u16 address, u8 v) {
  if (address >= 0x8000 && address <= 0x8003) {
    if (!(v & 0x40)) return;
    const int k = u8((v & 3) + ((Mapper57.b & 0x10) >> 1) + (Mapper57.b & 7));
    ShowChrRun8(8 * k);
  } else if (address == 0x8800) {
    Mapper57.b = v;
    if (v & 0x80) {
      MapPrg32(Bit(v, 6) + 2);
    } else {
      MapPrg16Twice((v >> 5) & 3);
    }
    ShowChrRun8(((v & 0x10) ? 0x40 : 0) | ((v & 7) * 8));
    SetMirroring((v & 0x08) ? kMirrorHorizontal : kMirrorVertical);
  }
}

// ---- 58: banks from the address; mirroring from data bit 1 -------------------------
LatchRecord Mapper58;
void Mapper58WriteRom(u16 address, u8 v) {
  Mapper58.Record(address, v);
  if (address & 0x40) {
    MapPrg16Twice(address & 7);
  } else {
    MapPrg32((address >> 1) & 3);
  }
  ShowChrRun8(address & 0x38);
  SetMirroring((v & 0x02) ? kMirrorVertical : kMirrorHorizontal);
}

// ---- 60: banks from the address -------------------------------------------------------
LatchRecord Mapper60;
void Mapper60WriteRom(u16 address, u8 v) {
  Mapper60.Record(address, v);
  const int b = (address >> 4) & 7;
  MapPrg16(0, b);
  MapPrg16(2, (address & 0x80) ? b : b + 1);
  ShowChrRun8(8 * (address & 7));
  SetMirroring((v & 0x08) ? kMirrorHorizontal : kMirrorVertical);
}

// ---- 61: banks from the address -------------------------------------------------------
LatchRecord Mapper61;
void Mapper61WriteRom(u16 address, u8 v) {
  Mapper61.Record(address, v);
  const int mode = address & 0x30;
  if (mode == 0x00 || mode == 0x30) {
    MapPrg32(address & 0x0F);
  } else {
    MapPrg16Twice(u8((2 * (address & 0x0F)) | ((address >> 5) & 1)));
  }
  SetMirroring((address & 0x80) ? kMirrorHorizontal : kMirrorVertical);
}

// ---- 62: decoded on the address page --------------------------------------------------
void Mapper62WriteRom(u16 address, u8 v) {
  switch (address & 0xFF00) {
    case 0x8100:
      MapPrg8(0, v);
      MapPrg8(1, v + 1);
      break;
    case 0x8500: MapPrg8(0, v); break;
    case 0x8700: MapPrg8(1, v); break;
    default: ShowChrRun8(v); break;  // the 1 KB base is the value itself
  }
}

void Mapper46Remap() {
  Mapper46Apply();
}

void Mapper51Remap() {
  Mapper51Apply();
}

}  // namespace

void Mapper15Init() {
  BeginBoardInit(Mapper15Init, {.WriteRom = Mapper15WriteRom});
  MapPrg32(0);
  SetInterruptWiring(1, 1);
}

void Mapper41Init() {
  BeginBoardInit(Mapper41Init, {.WriteRom = Mapper41WriteRom, .WriteSram = Mapper41WriteSram},
                 StateOf(Mapper41));
  Mapper41 = {};
  MapPrg32(0);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper46Init() {
  BeginBoardInit(Mapper46Init, {.WriteRom = Mapper46WriteRom, .WriteSram = Mapper46WriteSram},
                 StateOf(Mapper46).WithRemap(Mapper46Remap));
  Mapper46 = {};
  Mapper46Apply();
  SetMirroring(kMirrorVertical);
  SetInterruptWiring(1, 1);
}

void Mapper51Init() {
  BeginBoardInit(Mapper51Init, {.WriteRom = Mapper51WriteRom, .WriteSram = Mapper51WriteSram},
                 StateOf(Mapper51).WithRemap(Mapper51Remap));
  Mapper51 = {0, 1};
  // Pattern memory is the first 8 KB of PpuRam on this board.
  for (int i = 0; i < 8; i++) MapPpuRamPage(i, i);
  RefreshPatternCache();
  Mapper51Apply();
  SetInterruptWiring(1, 1);
}

void Mapper57Init() {
  BeginBoardInit(Mapper57Init, {.WriteRom = Mapper57WriteRom}, StateOf(Mapper57));
  Mapper57 = {};
  MapPrg16Twice(0);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper58Init() {
  BeginBoardInit(Mapper58Init, {.WriteRom = Mapper58WriteRom},
                 LatchState<Mapper58, Mapper58WriteRom>());
  MapPrg16Twice(0);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper60Init() {
  BeginBoardInit(Mapper60Init, {.WriteRom = Mapper60WriteRom},
                 LatchState<Mapper60, Mapper60WriteRom>());
  MapPrg32(0);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper61Init() {
  BeginBoardInit(Mapper61Init, {.WriteRom = Mapper61WriteRom},
                 LatchState<Mapper61, Mapper61WriteRom>());
  MapPrgFirstAndLast16();
  SetInterruptWiring(1, 1);
}

void Mapper62Init() {
  BeginBoardInit(Mapper62Init, {.WriteRom = Mapper62WriteRom});
  MapPrg32(0);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}
