// Mappers 6 and 17: copier-style boards whose control registers sit in the
// expansion area. $42FE / $42FF set the name-table arrangement and
// $4501-$4503 drive a 16-bit up-counter standing in for a CPU-cycle timer.
// Mapper 17 also selects its program and pattern banks at $4504-$4517;
// mapper 6 switches program ROM and its own 32 KB of pattern RAM through a
// latch at $8000-$FFFF instead.
//
// Mapper 6's fixed $C000 / $E000 banks (14 and 15) wrap into program ROMs
// smaller than 128 KB, which makes them the last two banks of any
// power-of-two size. Without pattern ROM mapper 17's pattern registers map
// nothing and the pattern windows stay on PpuRam.
#include <span>

#include "cpu/cpu.h"
#include "mappers/board_ram.h"
#include "mappers/boards.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

namespace {

// The name-table registers both boards share. Gives true when `address`
// was one of them.
bool WriteExpansionMirroring(u16 address, u8 v) {
  if (address == 0x42FE) {
    SetMirroring((v & 0x10) ? kMirrorSingleHigh : kMirrorSingleLow);
    return true;
  }
  if (address == 0x42FF) {
    SetMirroring((v & 0x10) ? kMirrorHorizontal : kMirrorVertical);
    return true;
  }
  return false;
}

// ---- 6 ---------------------------------------------------------------------------
constexpr u32 kMapper6Step = 133;
constexpr u32 kMapper6Limit = 0xFFFF;

// Init leaves the counter alone (zero at application start), as it does the
// pattern RAM.
struct Mapper6State {
  u32 counter;  // 16-bit range
  u8 enable;
};
Mapper6State Mapper6;
u8 Mapper6Ram[4 * 0x2000];


void Mapper6WriteExp(u16 address, u8 v) {
  if (WriteExpansionMirroring(address, v)) return;
  switch (address) {
    case 0x4501:
      Mapper6.enable = 0;
      AcknowledgeIrq(kIrqBoard);
      break;
    case 0x4502:
      Mapper6.counter = (Mapper6.counter & 0xFF00) | v;
      break;
    case 0x4503:
      Mapper6.counter = (Mapper6.counter & 0x00FF) | u32(v << 8);
      Mapper6.enable = 1;
      break;
    default:
      break;
  }
}

// The latch maps 16 KB of program ROM at $8000 and a RAM unit as the
// pattern tables, also on cartridges that carry pattern ROM.
void Mapper6WriteRom(u16, u8 v) {
  MapPrg16(0, (v >> 2) & 0xF);
  ShowPatternRamUnit(Mapper6Ram, v & 3);
}

// Counts up while enabled and wraps to 0 with a request at $FFFF.
void Mapper6OnScanline() {
  if (!Mapper6.enable) return;
  Mapper6.counter += kMapper6Step;
  if (Mapper6.counter >= kMapper6Limit) {
    RequestIrq(kIrqBoard);
    Mapper6.counter = 0;
  }
}

// ---- 17 --------------------------------------------------------------------------
constexpr u32 kMapper17Step = 113;
constexpr u32 kMapper17Limit = 0x10000 - 114;

struct Mapper17State {
  u32 counter;
  u16 latch;
  u8 enable;
};
Mapper17State Mapper17;

void Mapper17WriteExp(u16 address, u8 v) {
  if (WriteExpansionMirroring(address, v)) return;
  if (address >= 0x4504 && address <= 0x4507) {
    MapPrg8(address - 0x4504, v);
  } else if (address >= 0x4510 && address <= 0x4517) {
    if (!HasChrRom()) return;
    MapChr1(address - 0x4510, v);
    RefreshPatternCache();
  } else if (address == 0x4501) {
    Mapper17.enable = 0;
    AcknowledgeIrq(kIrqBoard);
  } else if (address == 0x4502) {
    Mapper17.latch = u16((Mapper17.latch & 0xFF00) | v);
  } else if (address == 0x4503) {
    Mapper17.latch = u16((Mapper17.latch & 0x00FF) | (v << 8));
    Mapper17.counter = Mapper17.latch;
    Mapper17.enable = 1;
  }
}

// One request per $4503 write, once the counter has passed $FF8E.
void Mapper17OnScanline() {
  if (!Mapper17.enable) return;
  if (Mapper17.counter < kMapper17Limit) {
    Mapper17.counter += kMapper17Step;
    return;
  }
  RequestIrq(kIrqBoard);
  Mapper17.counter = 0;
  Mapper17.enable = 0;
}

}  // namespace

std::span<u8> Mapper6PatternRam() { return Mapper6Ram; }

void Mapper6Init() {
  BeginBoardInit(
      Mapper6Init,
      {.WriteRom = Mapper6WriteRom, .WriteExp = Mapper6WriteExp, .OnScanline = Mapper6OnScanline},
      StateOf(Mapper6, Mapper6Ram));
  MapPrg8(0, 0);
  MapPrg8(1, 1);
  MapPrg8(2, 14);
  MapPrg8(3, 15);
  if (HasChrRom()) {
    ShowChrRun8(0);
  } else {
    ShowPatternRamUnit(Mapper6Ram, 0);
  }
  SetInterruptWiring(1, 1);
}

void Mapper17Init() {
  BeginBoardInit(Mapper17Init, {.WriteExp = Mapper17WriteExp, .OnScanline = Mapper17OnScanline},
                 StateOf(Mapper17));
  MapPrgFirstAndLast16();
  ShowChrRun8(0);
  Mapper17 = {};
  SetInterruptWiring(1, 1);
}
