// Mapper 83: a 16 KB program register that also picks a 256 KB outer bank
// (whose last 16 KB sits at $C000-$FFFF) and a 256 KB pattern quarter,
// three 8 KB program registers, eight pattern registers used as 1 KB or
// 2 KB windows, a read-back byte at $5100 and a counter that loses 114
// cycles per line. Every register answers at its exact address only.
//
// Without pattern ROM the pattern registers are ignored and the pattern
// windows stay on PpuRam.
#include "cpu/cpu.h"
#include "mappers/boards.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

namespace {

// The board's counter loses one line's worth of processor cycles per line.
constexpr int kMapper83CyclesPerLine = 114;

struct Mapper83State {
  u8 prg;       // 16 KB program register; bits 4-5 also pick the outer bank
  u16 quarter;  // (prg & $30) << 4, combined into every pattern bank number
  u8 mode;      // bits 0-1 name tables, bits 4-5 pattern window size
  u8 port;      // the byte read back at $5100
  u16 counter;
  u8 enabled;
};

Mapper83State Mapper83;

// $8000-$BFFF from 16 KB bank `bank` (two 8 KB windows).
void Mapper83Map16(int bank) {
  MapPrg8(0, 2 * bank);
  MapPrg8(1, 2 * bank + 1);
}

void Mapper83WritePrg(u8 v) {
  Mapper83.prg = v;
  Mapper83.quarter = u16((v & 0x30) << 4);
  Mapper83Map16(v);
  // The last 16 KB of the selected 256 KB outer bank.
  const int outerLast = (v & 0x30) | 0x0F;
  MapPrg8(2, 2 * outerLast);
  MapPrg8(3, 2 * outerLast + 1);
}

void Mapper83WriteMode(u8 v) {
  // Boards with more than 256 KB of pattern ROM keep their window size.
  if (CartHeader.chr_count <= 32) Mapper83.mode = v;
  SetMirroringField(v);
}

void Mapper83WritePattern(int j, u8 v) {
  if (!HasChrRom()) return;
  const int x = v ^ Mapper83.quarter;
  switch (Mapper83.mode & 0x30) {
    case 0x30: MapChr1(j, x); break;
    case 0x10:
    case 0x20: {
      // Registers 0-3 load pairs 0-3; 4 and 6 load pair 2, 5 and 7 pair 3.
      static constexpr int kPairSlot[8] = {0, 2, 4, 6, 4, 6, 4, 6};
      MapChr1(kPairSlot[j], 2 * x);
      MapChr1(kPairSlot[j] + 1, 2 * x + 1);
      break;
    }
    default: return;
  }
  RefreshPatternCache();
}

void Mapper83WriteRom(u16 address, u8 v) {
  switch (address) {
    case 0x8000:
    case 0xB000:
    case 0xB0FF:
    case 0xB1FF: Mapper83WritePrg(v); break;
    case 0x8100: Mapper83WriteMode(v); break;
    case 0x8200: Mapper83.counter = u16((Mapper83.counter & 0xFF00) | v); break;
    case 0x8201:
      Mapper83.counter = u16((Mapper83.counter & 0x00FF) | (v << 8));
      Mapper83.enabled = v;
      AcknowledgeIrq(kIrqBoard);
      break;
    case 0x8300:
    case 0x8301:
    case 0x8302: MapPrg8(address - 0x8300, v); break;
    case 0x8318:
      // The value's own bits 4-5 add to those of the outer bank.
      Mapper83Map16((Mapper83.prg & 0x30) | v);
      break;
    default:
      if (address >= 0x8310 && address <= 0x8317) Mapper83WritePattern(address - 0x8310, v);
      break;
  }
}

void Mapper83WriteExp(u16 address, u8 v) {
  if (address >= 0x5101 && address <= 0x5103) Mapper83.port = v;
}

u8 Mapper83ReadExp(u16 address) {
  if ((address & 0x5100) == 0x5100) return Mapper83.port;
  return u8(address >> 8);
}

// On every line, whatever the rendering state; not reloaded after a request.
void Mapper83OnScanline() {
  if (!Mapper83.enabled) return;
  if (Mapper83.counter > kMapper83CyclesPerLine) {
    Mapper83.counter = u16(Mapper83.counter - kMapper83CyclesPerLine);
  } else {
    RequestIrq(kIrqBoard);
    Mapper83.enabled = 0;
  }
}

}  // namespace

void Mapper83Init() {
  BeginBoardInit(Mapper83Init,
                 {.WriteRom = Mapper83WriteRom,
                  .WriteExp = Mapper83WriteExp,
                  .ReadExp = Mapper83ReadExp,
                  .OnScanline = Mapper83OnScanline},
                 StateOf(Mapper83));

  Mapper83 = {};
  const bool large = CartHeader.prg_count >= 16;
  if (large) Mapper83.mode = 0x30;
  MapPrg8(0, 0);
  MapPrg8(1, 1);
  // Large images start on the last 16 KB of the first 256 KB.
  MapPrg8(2, large ? 30 : PrgBanks8() - 2);
  MapPrg8(3, large ? 31 : PrgBanks8() - 1);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}
