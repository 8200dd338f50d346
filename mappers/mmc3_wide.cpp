// MMC3-derived boards with wider banking: 100 (a register per window), 115
// (an outer program register with a 32 KB mode and a ninth pattern bit) and
// 119 (pattern ROM and 8 KB of pattern RAM chosen per window). All three
// count lines with the block counter.
#include "core/frame.h"
#include "cpu/cpu.h"
#include "mappers/boards.h"
#include "mappers/mapper.h"
#include "mappers/mmc3.h"
#include "ppu/ppu.h"

namespace {

// ---- Mapper 100: a bank register for every window -----------------------------------------
struct Mapper100State {
  Mmc3State mmc3;  // bank select (no layout bits) and the block counter
  int chr[8];      // C0-C7
};
Mapper100State Mapper100;
// P0-P3 are not set by Init: they keep their values across loads.
u8 Mapper100Prg[4];

void Mapper100ApplyPrg() {
  for (int i = 0; i < 4; i++) MapPrg8(i, Mapper100Prg[i]);
}

void Mapper100ApplyChr() {
  for (int i = 0; i < 8; i++) MapChr1(i, Mapper100.chr[i]);
  RefreshPatternCache();
}

void Mapper100Data(u8 value) {
  const u8 target = Mapper100.mmc3.bank_select & 0xC7;
  int* c = Mapper100.chr;
  auto pair = [&](int slot) {
    c[slot] = value & 0xFE;
    c[slot + 1] = value | 1;
  };
  switch (target) {
    case 0x06:
    case 0x07:
      Mapper100Prg[target - 0x06] = value;
      Mapper100ApplyPrg();
      return;
    case 0x46:
    case 0x47:
      Mapper100Prg[2 + target - 0x46] = value;
      Mapper100ApplyPrg();
      return;
    default:
      break;
  }
  // Pattern registers: not even stored without pattern ROM.
  if (!HasChrRom()) return;
  switch (target) {
    case 0x00:
      pair(0);
      break;
    case 0x01:
      pair(2);
      break;
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
      c[4 + target - 0x02] = value;
      break;
    case 0x80:
      pair(4);
      break;
    case 0x81:
      pair(6);
      break;
    case 0x82:
    case 0x83:
    case 0x84:
    case 0x85:
      c[target - 0x82] = value;
      break;
    default:
      return;
  }
  Mapper100ApplyChr();
}

void Mapper100WriteRom(u16 address, u8 value) {
  if (Mmc3BlockCounterWrite(Mapper100.mmc3, address, value)) return;
  switch (address & 0xE001) {
    case 0x8000:
      Mapper100.mmc3.bank_select = value;
      break;
    case 0x8001:
      Mapper100Data(value);
      break;
    case 0xA000:
      Mmc3Mirroring(value);
      break;
    default:
      break;
  }
}

void Mapper100OnScanline() { Mmc3BlockCounterClock(Mapper100.mmc3, 0); }

// ---- Mapper 115: outer program register and a ninth pattern-bank bit -----------------------
struct Mapper115State {
  Mmc3State mmc3;
  u8 outer;  // $6000: bit 7 32 KB mode, bits 0-3 its 16 KB bank
  int high;  // $6001 bit 0: +256 on every pattern bank
};
Mapper115State Mapper115;

void Mapper115Prg(const Mmc3State& s) {
  if (Mapper115.outer & 0x80) {
    const int b = (Mapper115.outer * 2) & 0x1E;
    MapPrgRun(0, b, 4);
  } else {
    Mmc3PrgUpdate(s);
  }
}

int Mapper115High(int bank) { return (Mapper115.high & 1) * 256 + bank; }
void Mapper115Chr(const Mmc3State& s) { Mmc3MapChr(s, Mapper115High); }
constexpr Mmc3Updates kMapper115Updates = {Mapper115Prg, Mapper115Chr, true};

void Mapper115WriteRom(u16 address, u8 value) {
  Mmc3State& s = Mapper115.mmc3;
  if (Mmc3BlockCounterWrite(s, address, value)) {
    if ((address & 0xE001) == 0xC000) s.irq_enable = 1;
    return;
  }
  Mmc3WriteBankRegisters(s, address, value, kMapper115Updates);
}

void Mapper115WriteSram(u16 address, u8 value) {
  if (address == 0x6000) {
    Mapper115.outer = value;
    Mapper115Prg(Mapper115.mmc3);
  } else if (address == 0x6001) {
    Mapper115.high = value & 1;
    Mapper115Chr(Mapper115.mmc3);
  }
}

void Mapper115OnScanline() { Mmc3BlockCounterClock(Mapper115.mmc3, 0); }

// ---- Mapper 119: pattern ROM and pattern RAM side by side -----------------------------------
// A pattern value with bit 6 set shows PpuRam page (value & 7), the board's
// 8 KB of pattern RAM; other values show ROM. Without pattern ROM every value
// shows its RAM page.
struct Mapper119State {
  Mmc3State mmc3;
};
Mapper119State Mapper119;

void Mapper119Chr(const Mmc3State& s) {
  int banks[8];
  Mmc3ChrLayout(s.bank_select, s.r, banks);
  for (int i = 0; i < 8; i++) {
    if ((banks[i] & 0x40) || !HasChrRom()) {
      MapPpuRamPage(i, banks[i] & 7);
    } else {
      MapChr1(i, banks[i]);
    }
  }
  RefreshPatternCache();
}
constexpr Mmc3Updates kMapper119Updates = {Mmc3PrgUpdate, Mapper119Chr};

void Mapper119WriteRom(u16 address, u8 value) {
  Mmc3State& s = Mapper119.mmc3;
  if (Mmc3BlockCounterWrite(s, address, value)) {
    if ((address & 0xE001) == 0xE000) s.irq_counter = s.irq_latch;
    return;
  }
  Mmc3WriteBankRegisters(s, address, value, kMapper119Updates);
}

// RAM tiles written through the data port are marked for decoding by the
// picture processor and decoded at line 0 of the next drawn frame.
void Mapper119OnScanline() { Mmc3BlockCounterClock(Mapper119.mmc3, 0); }

void Mapper115Remap() {
  Mapper115Prg(Mapper115.mmc3);
  Mapper115Chr(Mapper115.mmc3);
}

void Mapper119Remap() {
  Mmc3PrgUpdate(Mapper119.mmc3);
  Mapper119Chr(Mapper119.mmc3);
}

}  // namespace

void Mapper100Init() {
  BeginBoardInit(Mapper100Init, {.WriteRom = Mapper100WriteRom, .OnScanline = Mapper100OnScanline},
                 StateOf(Mapper100, Mapper100Prg));
  Mapper100 = {};
  static constexpr int kChrRom[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  static constexpr int kChrRam[8] = {0, 1, 0, 1, 0, 0, 0, 0};
  for (int i = 0; i < 8; i++) Mapper100.chr[i] = HasChrRom() ? kChrRom[i] : kChrRam[i];
  MapPrgFirstAndLast16();
  if (HasChrRom()) Mapper100ApplyChr();
  SetInterruptWiring(1, 1);
}

void Mapper115Init() {
  BeginBoardInit(Mapper115Init,
                 {.WriteRom = Mapper115WriteRom,
                  .WriteSram = Mapper115WriteSram,
                  .OnScanline = Mapper115OnScanline},
                 StateOf(Mapper115).WithRemap(Mapper115Remap));
  Mmc3PowerOn(Mapper115.mmc3);
  Mapper115.outer = 0;
  Mapper115.high = 0;
  Mapper115Prg(Mapper115.mmc3);
  Mapper115Chr(Mapper115.mmc3);
  SetInterruptWiring(1, 1);
}

void Mapper119Init() {
  BeginBoardInit(Mapper119Init, {.WriteRom = Mapper119WriteRom, .OnScanline = Mapper119OnScanline},
                 StateOf(Mapper119).WithRemap(Mapper119Remap));
  Mapper119 = {};
  Mmc3PowerOn(Mapper119.mmc3);
  for (int i = 0; i < 6; i++) Mapper119.mmc3.r[i] = kMmc3PowerOnChr[i];
  Mmc3PrgUpdate(Mapper119.mmc3);
  Mapper119Chr(Mapper119.mmc3);
  SetInterruptWiring(1, 1);
}
