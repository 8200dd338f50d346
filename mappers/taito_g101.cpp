// Two switchable 8 KB program windows with fixed upper windows, and pattern
// registers of mixed size: Irem G-101 (mapper 32: eight 1 KB pattern
// registers and a program layout bit), Taito TC0190 (mapper 33: two 2 KB and
// four 1 KB pattern registers, a simple line interrupt) and its TC0690
// variant (mapper 48: an MMC3-like line counter, mirroring moving from $8000
// to $E000 once $E000 has been written).
//
// Without pattern ROM the pattern registers map nothing and the pattern
// windows stay on PpuRam. Every bank number is reduced into the image.
#include "core/frame.h"
#include "cpu/cpu.h"
#include "mappers/boards.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

namespace {

// The Taito mirroring bit: bit 6 set horizontal, clear vertical.
void SetTaitoMirroring(u8 v) {
  SetMirroring((v & 0x40) ? kMirrorHorizontal : kMirrorVertical);
}

// ---- 32: Irem G-101 ----------------------------------------------------------------
struct Mapper32State {
  u8 control;  // last $9000 value; bit 1 moves the $8000 register to $C000
};
Mapper32State Mapper32;

void Mapper32WriteRom(u16 address, u8 v) {
  switch (address & 0xF000) {
    case 0x8000:
      MapPrg8((Mapper32.control & 2) ? 2 : 0, v);
      break;
    case 0x9000:
      // Only later $8000 writes follow the new layout.
      Mapper32.control = v;
      SetMirroring((v & 1) ? kMirrorVertical : kMirrorHorizontal);
      break;
    case 0xA000:
      MapPrg8(1, v);
      break;
    case 0xB000:
      ShowChr1(address & 7, v);
      break;
    default:
      break;
  }
}

// ---- 33: Taito TC0190 -------------------------------------------------------------------
constexpr u8 kMapper33ModeOff = 0;
constexpr u8 kMapper33ModeLineCompare = 0xFF;

struct Mapper33State {
  u8 chr[8];  // 1 KB banks (2 KB registers as two)
  u8 latch;
  u8 mode;  // 0 off, $FF line compare, other: counting up to $FF
};
Mapper33State Mapper33;

void Mapper33Store2k(int slot, u8 v) {
  const u8 b = u8(2 * v);
  Mapper33.chr[slot] = b;
  Mapper33.chr[slot + 1] = u8(b + 1);
  ShowChr1(slot, Mapper33.chr[slot]);
  ShowChr1(slot + 1, Mapper33.chr[slot + 1]);
}

void Mapper33WriteRom(u16 address, u8 v) {
  switch (address) {
    case 0x8000:
    case 0x8001:
      MapPrg8(address & 1, v);
      break;
    case 0x8002:
      Mapper33Store2k(0, v);
      break;
    case 0x8003:
      Mapper33Store2k(2, v);
      break;
    case 0xA000:
    case 0xA001:
    case 0xA002:
    case 0xA003:
      Mapper33.chr[4 + (address & 3)] = v;
      ShowChr1(4 + (address & 3), v);
      break;
    case 0xC000:
      Mapper33.latch = v;
      break;
    case 0xC001:
    case 0xC002:
    case 0xE001:
    case 0xE002:
      Mapper33.mode = (v == Mapper33.latch) ? kMapper33ModeLineCompare : v;
      if (Mapper33.mode == kMapper33ModeOff) AcknowledgeIrq(kIrqBoard);
      break;
    case 0xE000:
      SetTaitoMirroring(v);
      break;
    default:
      break;
  }
}

// Every line: in line-compare mode fire on line (latch XOR $FF); in counting
// mode count the latch up to $FF and fire on the line that finds it there.
void Mapper33OnScanline() {
  bool fire = false;
  if (Mapper33.mode == kMapper33ModeOff) {
    return;
  } else if (Mapper33.mode == kMapper33ModeLineCompare) {
    fire = ScanLine == (Mapper33.latch ^ 0xFF);
  } else if (Mapper33.latch == 0xFF) {
    fire = true;
  } else {
    Mapper33.latch++;
  }
  if (fire) {
    RequestIrq(kIrqBoard);
    Mapper33.latch = 0;
    Mapper33.mode = kMapper33ModeOff;
  }
}

// ---- 48: Taito TC0690 -------------------------------------------------------------------
struct Mapper48State {
  u8 e000_written;  // mirroring comes from $E000 for good once set
  u8 counter;
  u8 enable;
};
Mapper48State Mapper48;

void Mapper48WriteRom(u16 address, u8 v) {
  switch (address) {
    case 0x8000:
      if (!Mapper48.e000_written) SetTaitoMirroring(v);
      MapPrg8(0, v);
      break;
    case 0x8001:
      MapPrg8(1, v);
      break;
    case 0x8002:
    case 0x8003: {
      const int slot = (address & 1) * 2;
      ShowChr1(slot, 2 * v);
      ShowChr1(slot + 1, 2 * v + 1);
      break;
    }
    case 0xA000:
    case 0xA001:
    case 0xA002:
    case 0xA003:
      ShowChr1(4 + (address & 3), v);
      break;
    case 0xC000:
      Mapper48.counter = v;
      break;
    case 0xC001:
      Mapper48.enable = v & 1;
      if (!Mapper48.enable) AcknowledgeIrq(kIrqBoard);
      break;
    case 0xE000:
      SetTaitoMirroring(v);
      Mapper48.e000_written = 1;
      break;
    default:
      break;
  }
}

// Counts up on visible lines with rendering on; fires once the counter is
// found at $FF, which disables it.
void Mapper48OnScanline() {
  if (!Mapper48.enable || !CountedLine()) return;
  if (Mapper48.counter == 0xFF) {
    RequestIrq(kIrqBoard);
    Mapper48.enable = 0;
  } else {
    Mapper48.counter++;
  }
}

}  // namespace

void Mapper32Init() {
  BeginBoardInit(Mapper32Init, {.WriteRom = Mapper32WriteRom}, StateOf(Mapper32));
  MapPrgFirstAndLast16();
  ShowChrRun8(0);
  Mapper32 = {};
  SetInterruptWiring(1, 1);
}

void Mapper33Init() {
  BeginBoardInit(Mapper33Init, {.WriteRom = Mapper33WriteRom, .OnScanline = Mapper33OnScanline},
                 StateOf(Mapper33));
  MapPrgFirstAndLast16();
  ShowChrRun8(0);
  Mapper33 = {};
  if (HasChrRom()) {
    for (int i = 0; i < 8; i++) Mapper33.chr[i] = u8(i);
  }
  SetInterruptWiring(1, 1);
}

void Mapper48Init() {
  BeginBoardInit(Mapper48Init, {.WriteRom = Mapper48WriteRom, .OnScanline = Mapper48OnScanline},
                 StateOf(Mapper48));
  MapPrgFirstAndLast16();
  ShowChrRun8(0);
  Mapper48 = {};
  SetInterruptWiring(1, 1);
}
