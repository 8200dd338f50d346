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

struct Mapper1State {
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

Mapper1State Mapper1;
// Address of the previous serial write. Kept across loads like the board's
// own latch; only the register region (bits 13-14) matters.
u16 Mapper1LastAddress;

void Mapper1ApplyPrg() {
  for (int i = 0; i < 4; i++) MapPrg8(i, Mapper1.outer * 32 + (Mapper1.window[i] & 0x1F));
}

// The arm step of 1024 KB boards: every second committed write moves the
// outer bank to the bits then held in the two pattern registers.
void Mapper1ArmStep() {
  if (Mapper1.armed) {
    Mapper1.outer =
        ((Mapper1.chr0 >> 4) & 1) + ((Mapper1.control & 0x08) ? 2 * ((Mapper1.chr1 >> 4) & 1) : 0);
    Mapper1ApplyPrg();
    Mapper1.armed = 0;
  } else {
    Mapper1.armed = 1;
  }
}

void Mapper1WriteControl() {
  SetMirroringField(Mapper1.control, kMirrorOrderLowHighVh);
}

void Mapper1WriteChr0() {
  bool fourK = Mapper1.control & 0x10;
  if (Mapper1.size_kind == k1024K) {
    if (!fourK) {
      Mapper1.outer = (Mapper1.chr0 & 0x10) ? 3 : 0;
      Mapper1ApplyPrg();
    } else {
      Mapper1ArmStep();
    }
    return;
  }
  if (!HasChrRom()) {
    if (Mapper1.size_kind == k512K) {
      Mapper1.outer = (Mapper1.chr0 >> 4) & 1;
      Mapper1ApplyPrg();
    }
    return;
  }
  int c = (Mapper1.chr0 * 4) & 0xFF;
  int pages = fourK ? 4 : 8;
  for (int i = 0; i < pages; i++) MapChr1(i, c + i);
  RefreshPatternCache();
}

void Mapper1WriteChr1() {
  if (Mapper1.size_kind == k1024K && (Mapper1.control & 0x08)) Mapper1ArmStep();
  if (!(Mapper1.control & 0x10)) return;
  int c = (Mapper1.chr1 * 4) & 0xFF;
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

void Mapper1WritePrg() {
  int f = (Mapper1.prg * 2) & 0xFF;
  bool ordinary = Mapper1.size_kind == kOrdinary;
  if (Mapper1.control & 0x08) {
    if (Mapper1.control & 0x04) {
      Mapper1.window[0] = f;
      Mapper1.window[1] = f + 1;
      Mapper1.window[2] = Mapper1.fixed[0];
      Mapper1.window[3] = Mapper1.fixed[1];
    } else if (ordinary) {
      Mapper1.window[0] = 0;
      Mapper1.window[1] = 1;
      Mapper1.window[2] = f;
      Mapper1.window[3] = f + 1;
    }
  } else {
    Mapper1.window[0] = f;
    Mapper1.window[1] = f + 1;
    if (ordinary) {
      Mapper1.window[2] = f + 2;
      Mapper1.window[3] = f + 3;
    }
  }
  Mapper1ApplyPrg();
}

void Mapper1WriteRom(u16 address, u8 value) {
  if ((address & 0x6000) != (Mapper1LastAddress & 0x6000)) {
    Mapper1.shift = 0;
    Mapper1.count = 0;
  }
  Mapper1LastAddress = address;
  if (value & 0x80) {
    Mapper1.shift = 0;
    Mapper1.count = 0;
    return;
  }
  if (value & 1) Mapper1.shift |= u8(1u << Mapper1.count);
  if (++Mapper1.count < 5) return;

  u8 data = Mapper1.shift;
  Mapper1.shift = 0;
  Mapper1.count = 0;
  switch ((address & 0x7FFF) >> 13) {
    case 0:
      Mapper1.control = data;
      Mapper1WriteControl();
      break;
    case 1:
      Mapper1.chr0 = data;
      Mapper1WriteChr0();
      break;
    case 2:
      Mapper1.chr1 = data;
      Mapper1WriteChr1();
      break;
    default:
      Mapper1.prg = data;
      Mapper1WritePrg();
      break;
  }
}

// The serial port holds at most four bits before the fifth commits them;
// the program ROM's size decides the layout kind and the fixed banks, and
// the outer bank is one of four quarters.
bool Mapper1Check(std::span<const u8> record) {
  const Mapper1State incoming = IncomingPart<Mapper1State>(record);
  return incoming.count <= 4 && incoming.size_kind == Mapper1.size_kind && incoming.outer >= 0 &&
         incoming.outer <= 3 && incoming.armed >= 0 && incoming.armed <= 1 &&
         incoming.fixed[0] == Mapper1.fixed[0] && incoming.fixed[1] == Mapper1.fixed[1];
}

}  // namespace

void Mapper1Init() {
  BeginBoardInit(Mapper1Init, {.WriteRom = Mapper1WriteRom}, StateOf(Mapper1, Mapper1LastAddress).WithCheck(Mapper1Check));

  int kb = CartHeader.prg_count * 16;
  Mapper1 = {};
  Mapper1.control = 0x0C;
  Mapper1.size_kind = kb == 1024 ? k1024K : kb == 512 ? k512K : kOrdinary;
  if (Mapper1.size_kind == kOrdinary) {
    Mapper1.fixed[0] = PrgBanks8() - 2;
    Mapper1.fixed[1] = PrgBanks8() - 1;
  } else {
    Mapper1.fixed[0] = 30;
    Mapper1.fixed[1] = 31;
  }
  Mapper1.window[0] = 0;
  Mapper1.window[1] = 1;
  Mapper1.window[2] = Mapper1.fixed[0];
  Mapper1.window[3] = Mapper1.fixed[1];
  Mapper1ApplyPrg();
  // With pattern ROM the board comes up showing its first 8 KB (the name
  // tables stay as power-on set them); games that never write a pattern
  // register rely on it.
  if (HasChrRom()) ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}
