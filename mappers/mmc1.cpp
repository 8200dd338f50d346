// Mapper 1, the MMC1 board: a five-write serial port loading four registers
// (control, two pattern banks, program bank), including the 512 KB and
// 1024 KB program variants whose outer 256 KB bank bits travel in the
// pattern-bank registers.
#include "cpu/cpu.h"
#include "mappers/boards.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

namespace {

enum SizeKind { kOrdinary = 0, k512K = 1, k1024K = 2 };

struct Mmc1State {
  u8 shift;
  u32 count;
  u8 control;
  u8 chr0;
  u8 chr1;
  u8 prg;
  int size_kind;
  int outer;      // 256 KB quarter of the program ROM
  int armed;      // 1024 KB boards: the outer bank moves on every second write
  int window[4];  // 8 KB bank numbers within the quarter (5 bits used)
  int fixed[2];   // banks $C000/$E000 return to in fixed-at-$C000 mode
};

Mmc1State Mmc1;
// Address of the previous serial write. Kept across loads like the board's
// own latch; only the register region (bits 13-14) matters.
u16 Mmc1LastAddress;

void Mmc1ApplyPrg() {
  for (int i = 0; i < 4; i++) MapPrg8(i, Mmc1.outer * 32 + (Mmc1.window[i] & 0x1F));
}

// The arm step of 1024 KB boards: every second committed write moves the
// outer bank to the bits then held in the two pattern registers.
void Mmc1ArmStep() {
  if (Mmc1.armed) {
    Mmc1.outer = ((Mmc1.chr0 >> 4) & 1) + ((Mmc1.control & 0x08) ? 2 * ((Mmc1.chr1 >> 4) & 1) : 0);
    Mmc1ApplyPrg();
    Mmc1.armed = 0;
  } else {
    Mmc1.armed = 1;
  }
}

void Mmc1WriteControl() {
  SetMirroringField(Mmc1.control, kMirrorOrderLowHighVh);
}

void Mmc1WriteChr0() {
  bool fourK = Mmc1.control & 0x10;
  if (Mmc1.size_kind == k1024K) {
    if (!fourK) {
      Mmc1.outer = (Mmc1.chr0 & 0x10) ? 3 : 0;
      Mmc1ApplyPrg();
    } else {
      Mmc1ArmStep();
    }
    return;
  }
  if (!HasChrRom()) {
    if (Mmc1.size_kind == k512K) {
      Mmc1.outer = (Mmc1.chr0 >> 4) & 1;
      Mmc1ApplyPrg();
    }
    return;
  }
  int c = (Mmc1.chr0 * 4) & 0xFF;
  int pages = fourK ? 4 : 8;
  for (int i = 0; i < pages; i++) MapChr1(i, c + i);
  RefreshPatternCache();
}

void Mmc1WriteChr1() {
  if (Mmc1.size_kind == k1024K && (Mmc1.control & 0x08)) Mmc1ArmStep();
  if (!(Mmc1.control & 0x10)) return;
  int c = (Mmc1.chr1 * 4) & 0xFF;
  for (int i = 0; i < 4; i++) {
    if (HasChrRom()) {
      MapChr1(4 + i, c + i);
    } else {
      // PpuRam holds 16 pages; larger selections wrap inside it.
      MapPpuRamPage(4 + i, (c + i) & 0x0F);
    }
  }
  RefreshPatternCache();
}

void Mmc1WritePrg() {
  int f = (Mmc1.prg * 2) & 0xFF;
  bool ordinary = Mmc1.size_kind == kOrdinary;
  if (Mmc1.control & 0x08) {
    if (Mmc1.control & 0x04) {
      Mmc1.window[0] = f;
      Mmc1.window[1] = f + 1;
      Mmc1.window[2] = Mmc1.fixed[0];
      Mmc1.window[3] = Mmc1.fixed[1];
    } else if (ordinary) {
      Mmc1.window[0] = 0;
      Mmc1.window[1] = 1;
      Mmc1.window[2] = f;
      Mmc1.window[3] = f + 1;
    }
  } else {
    Mmc1.window[0] = f;
    Mmc1.window[1] = f + 1;
    if (ordinary) {
      Mmc1.window[2] = f + 2;
      Mmc1.window[3] = f + 3;
    }
  }
  Mmc1ApplyPrg();
}

void Mmc1WriteRom(u16 address, u8 value) {
  if ((address & 0x6000) != (Mmc1LastAddress & 0x6000)) {
    Mmc1.shift = 0;
    Mmc1.count = 0;
  }
  Mmc1LastAddress = address;
  if (value & 0x80) {
    Mmc1.shift = 0;
    Mmc1.count = 0;
    return;
  }
  if (value & 1) Mmc1.shift |= u8(1u << Mmc1.count);
  if (++Mmc1.count < 5) return;

  u8 data = Mmc1.shift;
  Mmc1.shift = 0;
  Mmc1.count = 0;
  switch ((address & 0x7FFF) >> 13) {
    case 0:
      Mmc1.control = data;
      Mmc1WriteControl();
      break;
    case 1:
      Mmc1.chr0 = data;
      Mmc1WriteChr0();
      break;
    case 2:
      Mmc1.chr1 = data;
      Mmc1WriteChr1();
      break;
    default:
      Mmc1.prg = data;
      Mmc1WritePrg();
      break;
  }
}

}  // namespace

void Mapper1Init() {
  BeginBoardInit(Mapper1Init, {.WriteRom = Mmc1WriteRom});

  int kb = CartHeader.prg_count * 16;
  Mmc1 = {};
  Mmc1.control = 0x0C;
  Mmc1.size_kind = kb == 1024 ? k1024K : kb == 512 ? k512K : kOrdinary;
  if (Mmc1.size_kind == kOrdinary) {
    Mmc1.fixed[0] = PrgBanks8() - 2;
    Mmc1.fixed[1] = PrgBanks8() - 1;
  } else {
    Mmc1.fixed[0] = 30;
    Mmc1.fixed[1] = 31;
  }
  Mmc1.window[0] = 0;
  Mmc1.window[1] = 1;
  Mmc1.window[2] = Mmc1.fixed[0];
  Mmc1.window[3] = Mmc1.fixed[1];
  Mmc1ApplyPrg();
  // The pattern windows and the name tables stay as power-on set them: the
  // game maps its pattern ROM with its first pattern-register write.
  SetInterruptWiring(1, 1);
}
