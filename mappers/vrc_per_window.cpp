// Boards in the manner of the Konami VRC family, with a register of its own
// for every switchable window and no select register:
//   183: pattern banks loaded a nibble at a time, a counter of processor
//        cycles (113 per line) counting down;
//   222: whole-byte registers, no counter;
//   252: pattern banks in nibbles, a line counter counting up to $FF.
// Every bank is reduced into the image; without pattern ROM the pattern
// writes move no window.
#include "core/frame.h"
#include "cpu/cpu.h"
#include "mappers/boards.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

namespace {

// Pattern register i from the nibble addresses $B000-$E00C: two registers
// per 4 KB page, the low nibble at +0/+8 and the high nibble at +4/+C.
// Gives false for addresses that are none of them.
bool NibbleRegister(u16 a, int& reg, bool& high) {
  if (a < 0xB000 || a >= 0xF000 || (a & 0x0FF3) != 0) return false;
  reg = 2 * ((a >> 12) - 0xB) + ((a >> 3) & 1);
  high = (a & 4) != 0;
  return true;
}

void PowerOnBanks(u8 (&k)[8]) {
  for (int i = 0; i < 8; i++) k[i] = u8(i);
  MapPrgFirstAndLast16();
  ShowChrRun8(0);
}

// ---- 183 ----------------------------------------------------------------------------
struct Mapper183State {
  u8 k[8];      // pattern bank numbers
  u16 counter;  // processor cycles left
  u8 control;   // bit 1: counting
};
Mapper183State Mapper183;

void Mapper183WriteRom(u16 address, u8 v) {
  int reg;
  bool high;
  if (NibbleRegister(address, reg, high)) {
    SetNibble(Mapper183.k[reg], high, v);
    ShowChr1(reg, Mapper183.k[reg]);
    return;
  }
  switch (address) {
    case 0x8800: MapPrg8(0, v); break;
    case 0xA800: MapPrg8(1, v); break;
    case 0xA000: MapPrg8(2, v); break;
    case 0x9008:
      if (v == 1) PowerOnBanks(Mapper183.k);
      break;
    case 0x9800:
      if (v < 4) SetMirroringField(v, kMirrorOrderVhHighLow);
      break;
    case 0xF000: Mapper183.counter = u16((Mapper183.counter & 0xFF00) | v); break;
    case 0xF004: Mapper183.counter = u16((Mapper183.counter & 0x00FF) | (v << 8)); break;
    case 0xF008: Mapper183.control = v; AcknowledgeIrq(kIrqBoard); break;
    default: break;
  }
}

// Once run out, the request repeats every line until the counter is
// reloaded or counting is switched off.
void Mapper183OnScanline() {
  if (!(Mapper183.control & 2)) return;
  if (Mapper183.counter > kCyclesPerLine) {
    Mapper183.counter = u16(Mapper183.counter - kCyclesPerLine);
  } else {
    Mapper183.counter = 0;
    RequestIrq(kIrqBoard);
  }
}

// ---- 222 ----------------------------------------------------------------------------
void Mapper222WriteRom(u16 address, u8 v) {
  const u16 a = address & 0xF003;
  switch (a) {
    case 0x8000: MapPrg8(0, v); return;
    case 0xA000: MapPrg8(1, v); return;
    default: break;
  }
  // $B000, $B002, $C000, ..., $E002: windows 0-7.
  if (a < 0xB000 || a >= 0xF000 || (a & 1)) return;
  ShowChr1(2 * ((a >> 12) - 0xB) + ((a >> 1) & 1), v);
}

// ---- 252 ----------------------------------------------------------------------------
struct Mapper252State {
  u8 k[8];
  u8 latch;
  u8 counter;  // counts lines up to $FF
  u8 control;  // bit 1 counting, bit 0 keep counting after a request
  u8 pending;  // $FF: the request is raised every line
};
Mapper252State Mapper252;

void Mapper252WriteRom(u16 address, u8 v) {
  switch (address & 0xF000) {
    case 0x8000: MapPrg8(0, v); return;
    case 0xA000: MapPrg8(1, v); return;
    default: break;
  }
  const u16 a = address & 0xF00C;
  switch (a) {
    case 0xF000: SetNibble(Mapper252.latch, false, v); break;
    case 0xF004: SetNibble(Mapper252.latch, true, v); break;
    case 0xF008:
      Mapper252.control = v & 3;
      if (Mapper252.control & 2) Mapper252.counter = Mapper252.latch;
      break;
    case 0xF00C: Mapper252.control = (Mapper252.control & 1) ? 3 : 0; break;
    default:
      if (a >= 0xB000 && a < 0xF000) {
        const int reg = 2 * ((a >> 12) - 0xB) + ((a >> 3) & 1);
        SetNibble(Mapper252.k[reg], (a & 4) != 0, v);
        ShowChr1(reg, Mapper252.k[reg]);
      }
      return;  // $9000-$9FFF included: no mirroring register
  }
  Mapper252.pending = 0;
  AcknowledgeIrq(kIrqBoard);
}

void Mapper252OnScanline() {
  if (Mapper252.control & 2) {
    if (Mapper252.counter == 0xFF) {
      Mapper252.pending = 0xFF;
      Mapper252.counter = Mapper252.latch;
      Mapper252.control = (Mapper252.control & 1) ? 3 : 0;
    } else {
      Mapper252.counter++;
    }
  }
  if (Mapper252.pending) RequestIrq(kIrqBoard);
}

}  // namespace

void Mapper183Init() {
  BeginBoardInit(Mapper183Init, {.WriteRom = Mapper183WriteRom, .OnScanline = Mapper183OnScanline},
                 StateOf(Mapper183));
  Mapper183 = {};
  PowerOnBanks(Mapper183.k);
  SetInterruptWiring(1, 1);
}

void Mapper222Init() {
  BeginBoardInit(Mapper222Init, {.WriteRom = Mapper222WriteRom});
  MapPrgFirstAndLast16();
  ShowChrRun8(0);
  SetMirroring(kMirrorVertical);
  SetInterruptWiring(1, 1);
}

void Mapper252Init() {
  BeginBoardInit(Mapper252Init, {.WriteRom = Mapper252WriteRom, .OnScanline = Mapper252OnScanline},
                 StateOf(Mapper252));
  Mapper252 = {};
  PowerOnBanks(Mapper252.k);
  SetInterruptWiring(1, 1);
}
