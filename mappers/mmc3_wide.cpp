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
struct Board100 {
  Mmc3State mmc3;  // bank select (no layout bits) and the block counter
  int chr[8];      // C0-C7
};
Board100 B100;
// P0-P3 are not set by Init: they keep their values across loads.
u8 Prg100[4];

void ApplyPrg100() {
  for (int i = 0; i < 4; i++) MapPrg8(i, Prg100[i]);
}

void ApplyChr100() {
  for (int i = 0; i < 8; i++) MapChr1(i, B100.chr[i]);
  RefreshPatternCache();
}

void Data100(u8 value) {
  const u8 target = B100.mmc3.bank_select & 0xC7;
  int* c = B100.chr;
  auto pair = [&](int slot) {
    c[slot] = value & 0xFE;
    c[slot + 1] = value | 1;
  };
  switch (target) {
    case 0x06:
    case 0x07:
      Prg100[target - 0x06] = value;
      ApplyPrg100();
      return;
    case 0x46:
    case 0x47:
      Prg100[2 + target - 0x46] = value;
      ApplyPrg100();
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
  ApplyChr100();
}

void Write100(u16 address, u8 value) {
  if (Mmc3BlockCounterWrite(B100.mmc3, address, value)) return;
  switch (address & 0xE001) {
    case 0x8000:
      B100.mmc3.bank_select = value;
      break;
    case 0x8001:
      Data100(value);
      break;
    case 0xA000:
      Mmc3Mirroring(value);
      break;
    default:
      break;
  }
}

void Scanline100() { Mmc3BlockCounterClock(B100.mmc3, 0); }

// ---- Mapper 115: outer program register and a ninth pattern-bank bit -----------------------
struct Board115 {
  Mmc3State mmc3;
  u8 outer;  // $6000: bit 7 32 KB mode, bits 0-3 its 16 KB bank
  int high;  // $6001 bit 0: +256 on every pattern bank
};
Board115 B115;

void Prg115(const Mmc3State& s) {
  if (B115.outer & 0x80) {
    const int b = (B115.outer * 2) & 0x1E;
    for (int i = 0; i < 4; i++) MapPrg8(i, b + i);
  } else {
    Mmc3PrgUpdate(s);
  }
}

int High115(int bank) { return B115.high * 256 + bank; }
void Chr115(const Mmc3State& s) { Mmc3MapChr(s, High115); }
constexpr Mmc3Updates kUpdates115 = {Prg115, Chr115, true};

void Write115(u16 address, u8 value) {
  Mmc3State& s = B115.mmc3;
  if (Mmc3BlockCounterWrite(s, address, value)) {
    if ((address & 0xE001) == 0xC000) s.irq_enable = 1;
    return;
  }
  Mmc3WriteBankRegisters(s, address, value, kUpdates115);
}

void WriteSram115(u16 address, u8 value) {
  if (address == 0x6000) {
    B115.outer = value;
    Prg115(B115.mmc3);
  } else if (address == 0x6001) {
    B115.high = value & 1;
    Chr115(B115.mmc3);
  }
}

void Scanline115() { Mmc3BlockCounterClock(B115.mmc3, 0); }

// ---- Mapper 119: pattern ROM and pattern RAM side by side -----------------------------------
// A pattern value with bit 6 set shows PpuRam page (value & 7), the board's
// 8 KB of pattern RAM; other values show ROM. Without pattern ROM every value
// shows its RAM page.
struct Board119 {
  Mmc3State mmc3;
};
Board119 B119;

void Chr119(const Mmc3State& s) {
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
constexpr Mmc3Updates kUpdates119 = {Mmc3PrgUpdate, Chr119};

void Write119(u16 address, u8 value) {
  Mmc3State& s = B119.mmc3;
  if (Mmc3BlockCounterWrite(s, address, value)) {
    if ((address & 0xE001) == 0xE000) s.irq_counter = s.irq_latch;
    return;
  }
  Mmc3WriteBankRegisters(s, address, value, kUpdates119);
}

// RAM tiles written through the data port are marked for decoding by the
// picture processor and decoded at line 0 of the next drawn frame.
void Scanline119() { Mmc3BlockCounterClock(B119.mmc3, 0); }

}  // namespace

void Mapper100Init() {
  BeginBoardInit(Mapper100Init, {.WriteRom = Write100, .OnScanline = Scanline100});
  B100 = {};
  static constexpr int kChrRom[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  static constexpr int kChrRam[8] = {0, 1, 0, 1, 0, 0, 0, 0};
  for (int i = 0; i < 8; i++) B100.chr[i] = HasChrRom() ? kChrRom[i] : kChrRam[i];
  MapPrgFirstAndLast16();
  if (HasChrRom()) ApplyChr100();
  SetInterruptWiring(1, 1);
}

void Mapper115Init() {
  BeginBoardInit(Mapper115Init, {.WriteRom = Write115,
                 .WriteSram = WriteSram115,
                 .OnScanline = Scanline115});
  Mmc3PowerOn(B115.mmc3);
  B115.outer = 0;
  B115.high = 0;
  Prg115(B115.mmc3);
  Chr115(B115.mmc3);
  SetInterruptWiring(1, 1);
}

void Mapper119Init() {
  BeginBoardInit(Mapper119Init, {.WriteRom = Write119, .OnScanline = Scanline119});
  B119 = {};
  Mmc3PowerOn(B119.mmc3);
  for (int i = 0; i < 6; i++) B119.mmc3.r[i] = kMmc3PowerOnChr[i];
  Mmc3PrgUpdate(B119.mmc3);
  Chr119(B119.mmc3);
  SetInterruptWiring(1, 1);
}
