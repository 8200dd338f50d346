// Mappers 40, 42, 43 and 50: cartridge conversions of disk-system games.
// They show program ROM at $6000-$7FFF (through SramWindow), keep most of
// $8000-$FFFF fixed, switch one 8 KB window and provide a crude interrupt
// timer with constants fixed in the board.
//
// The fixed banks and offsets assume program ROMs of 64 KB (mapper 40) and
// 80 KB (mapper 43) or more; on smaller images every fixed bank, and mapper
// 43's $5000-$5FFF view of ROM offsets $11000-$11FFF, wraps into PrgRom.
#include "core/frame.h"
#include "cpu/cpu.h"
#include "mappers/boards.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

namespace {

// ---- 40 --------------------------------------------------------------------------
constexpr i32 kMapper40Lines = 37;

struct Mapper40State {
  u8 enable;
  i32 counter;  // counts down; stops at 0
};
Mapper40State Mapper40;

void Mapper40WriteRom(u16 address, u8 v) {
  switch (address & 0xE000) {
    case 0x8000:
      Mapper40.enable = 0;
      AcknowledgeIrq(kIrqBoard);
      break;
    case 0xA000:
      Mapper40.enable = 1;
      Mapper40.counter = kMapper40Lines;
      break;
    case 0xE000:
      MapPrg8(2, v & 7);
      break;
    default:  // $C000-$DFFF
      break;
  }
}

// One request per arming, on the line that finds the counter at 1. The
// counter rests at 0 afterwards rather than running on below it.
void Mapper40OnScanline() {
  if (!Mapper40.enable || Mapper40.counter <= 0) return;
  if (Mapper40.counter-- == 1) RequestIrq(kIrqBoard);
}

// ---- 42 --------------------------------------------------------------------------
constexpr u8 kMapper42Lines = 215;

// Init leaves this state alone: it is zero only at application start.
struct Mapper42State {
  u8 enable;
  u8 counter;  // counts up
};
Mapper42State Mapper42;

void Mapper42WriteRom(u16 address, u8 v) {
  switch (address & 0xE003) {
    case 0xE000:
      MapSramWindowToPrg(v & 0xF);
      break;
    case 0xE001:
      SetMirroring((v & 0x08) ? kMirrorHorizontal : kMirrorVertical);
      break;
    case 0xE002:
      if (v & 0x02) {
        Mapper42.enable = 1;
      } else {
        Mapper42.enable = 0;
        Mapper42.counter = 0;
        AcknowledgeIrq(kIrqBoard);
      }
      break;
    default:
      break;
  }
}

// Counts enabled lines up to 215, then requests once and disables itself.
void Mapper42OnScanline() {
  if (!Mapper42.enable) return;
  if (Mapper42.counter < kMapper42Lines) Mapper42.counter++;
  if (Mapper42.counter >= kMapper42Lines) {
    RequestIrq(kIrqBoard);
    Mapper42.enable = 0;
  }
}

// ---- 43 --------------------------------------------------------------------------
constexpr u32 kMapper43CyclesPerLine = 114;
constexpr u32 kMapper43Period = 4096;

struct Mapper43State {
  u8 enable;
  u32 counter;  // CPU cycles since the last request
};
Mapper43State Mapper43;

// $5000-$5FFF show program ROM offsets $11000-$11FFF (wrapped into PrgRom).
u8 Mapper43ReadExp(u16 address) {
  if (address < 0x5000) return DefaultReadExp(address);
  return PrgRom[(u32(address) + 0xC000) % PrgRomSize()];
}

// The $C000 window by the value's low three bits, as 8 KB banks.
constexpr u8 kMapper43HighBanks[8] = {4, 3, 4, 4, 4, 7, 5, 6};

void Mapper43WriteExp(u16 address, u8 v) {
  if ((address & 0xF0FF) == 0x4022) MapPrg8(2, kMapper43HighBanks[v & 7]);
}

void Mapper43WriteRom(u16 address, u8 v) {
  if (address != 0x8122) return;
  if (v & 3) {
    Mapper43.enable = 1;
  } else {
    Mapper43.enable = 0;
    Mapper43.counter = 0;
    AcknowledgeIrq(kIrqBoard);
  }
}

// A request every 4096 cycles while enabled.
void Mapper43OnScanline() {
  if (!Mapper43.enable) return;
  Mapper43.counter += kMapper43CyclesPerLine;
  if (Mapper43.counter >= kMapper43Period) {
    Mapper43.counter -= kMapper43Period;
    RequestIrq(kIrqBoard);
  }
}

// ---- 50 --------------------------------------------------------------------------
constexpr u16 kMapper50Line = 21;

struct Mapper50State {
  u8 enable;
};
Mapper50State Mapper50;

void Mapper50WriteExp(u16 address, u8 v) {
  if ((address & 0xE060) != 0x4020) return;
  if (address & 0x100) {
    Mapper50.enable = v & 1;
    AcknowledgeIrq(kIrqBoard);
  } else {
    MapPrg8(2, (v & 8) | ((v & 1) << 2) | ((v >> 1) & 3));
  }
}

void Mapper50OnScanline() {
  if (Mapper50.enable && ScanLine == kMapper50Line) RequestIrq(kIrqBoard);
}

}  // namespace

void Mapper40Init() {
  BeginBoardInit(Mapper40Init, {.WriteRom = Mapper40WriteRom, .OnScanline = Mapper40OnScanline},
                 StateOf(Mapper40));
  MapSramWindowToPrg(6);
  MapPrg8(0, 4);
  MapPrg8(1, 5);
  MapPrg8(2, 0);
  MapPrg8(3, 7);
  ShowChrRun8(0);
  Mapper40 = {};
  SetInterruptWiring(1, 1);
}

void Mapper42Init() {
  BeginBoardInit(Mapper42Init, {.WriteRom = Mapper42WriteRom, .OnScanline = Mapper42OnScanline},
                 StateOf(Mapper42));
  MapSramWindowToPrg(0);
  const int pb = PrgBanks8();
  MapPrgRun(0, pb - 4, 4);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper43Init() {
  BeginBoardInit(Mapper43Init,
                 {.WriteRom = Mapper43WriteRom,
                  .WriteExp = Mapper43WriteExp,
                  .ReadExp = Mapper43ReadExp,
                  .OnScanline = Mapper43OnScanline},
                 StateOf(Mapper43));
  MapSramWindowToPrg(2);
  MapPrg8(0, 1);
  MapPrg8(1, 0);
  MapPrg8(2, 4);
  MapPrg8(3, 9);
  ShowChrRun8(0);
  Mapper43 = {.enable = 1, .counter = 0};
  SetInterruptWiring(1, 1);
}

void Mapper50Init() {
  BeginBoardInit(Mapper50Init, {.WriteExp = Mapper50WriteExp, .OnScanline = Mapper50OnScanline},
                 StateOf(Mapper50));
  MapSramWindowToPrg(15);
  MapPrg8(0, 8);
  MapPrg8(1, 9);
  MapPrg8(2, 0);
  MapPrg8(3, 11);
  ShowChrRun8(0);
  Mapper50 = {};
  SetInterruptWiring(1, 1);
}
