// MMC3-based multi-game boards 44, 45, 47 and 49, whose outer registers pick
// a block of the ROM for the MMC3 banks, and board 64 (RAMBO-1 style), which
// keeps the command/data pair with a larger command set and no counter.
#include <utility>

#include "core/frame.h"
#include "cpu/cpu.h"
#include "mappers/boards.h"
#include "mappers/mapper.h"
#include "mappers/mmc3.h"
#include "ppu/ppu.h"

namespace {

// ---- Mapper 44: seven 128 KB / 128 KB blocks chosen at $A001 ------------------------
struct Board44 {
  Mmc3State mmc3;
  int block;  // 0-6
};
Board44 B44;

int Block44Prg(int bank) { return B44.block * 16 + bank; }
int Block44Chr(int bank) { return B44.block * 128 + bank; }
void Prg44(const Mmc3State& s) { Mmc3MapPrg(s, 14, 15, Block44Prg); }
void Chr44(const Mmc3State& s) { Mmc3MapChr(s, Block44Chr); }
constexpr Mmc3Updates kUpdates44 = {Prg44, Chr44};

void Write44(u16 address, u8 value) {
  Mmc3State& s = B44.mmc3;
  if (Mmc3BlockCounterWrite(s, address, value)) return;
  if (Mmc3WriteBankRegisters(s, address, value, kUpdates44)) return;
  switch (address & 0xE001) {
    case 0xA001:
      B44.block = (value & 7) == 7 ? 6 : (value & 7);
      Chr44(s);
      Prg44(s);
      break;
    default:
      break;
  }
}

void Scanline44() { Mmc3BlockCounterClock(B44.mmc3, 0); }

// ---- Mapper 47: two blocks chosen at $6000 ---------------------------------------------
struct Board47 {
  Mmc3State mmc3;
  int block;  // 0-1
};
Board47 B47;

int Block47Prg(int bank) { return B47.block * 16 + bank; }
int Block47Chr(int bank) { return B47.block * 128 + bank; }
void Prg47(const Mmc3State& s) { Mmc3MapPrg(s, 14, 15, Block47Prg); }
void Chr47(const Mmc3State& s) { Mmc3MapChr(s, Block47Chr); }
constexpr Mmc3Updates kUpdates47 = {Prg47, Chr47};

void Write47(u16 address, u8 value) {
  Mmc3State& s = B47.mmc3;
  if (Mmc3BlockCounterWrite(s, address, value)) return;
  switch (address & 0xE001) {
    case 0x8000:
      Mmc3SelectBanks(s, value, kUpdates47);
      break;
    case 0x8001:
      Mmc3StoreBank(s, s.bank_select, value, kUpdates47);
      break;
    default:
      break;  // $A000 and $A001 do nothing: the header's name tables stay
  }
}

void WriteSram47(u16 address, u8 value) {
  if (address != 0x6000) return;
  B47.block = value & 1;
  Chr47(B47.mmc3);
  Prg47(B47.mmc3);
}

void Scanline47() { Mmc3BlockCounterClock(B47.mmc3, 1); }

// ---- Mapper 49: four blocks, or 32 KB pages, from the $6000-$7FFF outer value ------------
struct Board49 {
  Mmc3State mmc3;
  u8 outer;
  u8 outer_enable;  // the last $A001 value; bit 7 opens the outer register
};
Board49 B49;

int Block49Prg(int bank) { return (bank & 0x0F) + (B49.outer >> 6) * 16; }

void Prg49(const Mmc3State& s) {
  if (B49.outer & 1) {
    const int last = PrgBanks8() - 1;
    Mmc3MapPrg(s, last & 0x0E, last, Block49Prg);
  } else {
    MapPrg32((B49.outer >> 4) & 7);
  }
}

// The pattern registers themselves are rewritten into the selected block.
void Chr49(const Mmc3State&) {
  Mmc3State& s = B49.mmc3;
  for (int i = 0; i < 6; i++) s.r[i] = (s.r[i] & 0x7F) + (B49.outer >> 6) * 128;
  Mmc3MapChr(s);
}
constexpr Mmc3Updates kUpdates49 = {Prg49, Chr49, true};

void Write49(u16 address, u8 value) {
  Mmc3State& s = B49.mmc3;
  if (Mmc3BlockCounterWrite(s, address, value)) return;
  switch (address & 0xE001) {
    case 0x8000: {
      const u8 changed = u8(s.bank_select ^ value);
      s.bank_select = value;
      if (changed & 0x40) Prg49(s);
      if (changed & 0x80) Chr49(s);
      break;
    }
    case 0x8001:
      Mmc3StoreBank(s, s.bank_select, value, kUpdates49);
      break;
    case 0xA000:
      Mmc3Mirroring(value);
      break;
    case 0xA001:
      B49.outer_enable = value;
      break;
    default:
      break;
  }
}

void WriteSram49(u16, u8 value) {
  if (!(B49.outer_enable & 0x80)) return;
  B49.outer = value;
  Prg49(B49.mmc3);
  Chr49(B49.mmc3);
}

void Scanline49() { Mmc3BlockCounterClock(B49.mmc3, 0); }

// ---- Mapper 45: four outer registers written in turn at $6000 ----------------------------
// Program and pattern banks are kept per window as the raw value written and
// the result after the outer registers, as the board computes them.
struct Board45 {
  Mmc3State mmc3;  // bank select and the block counter
  u8 outer[4];     // O0 pattern OR, O1 program OR, O2 pattern mask / high, O3 program mask
  int write_pos;   // 0-3, runs on for ever
  int slot[4];     // program values for $8000, $A000, $C000, $E000
  int prg_result[4];
  int raw[8];  // pattern values as written
  int chr_result[8];
};
Board45 B45;

constexpr int kChrMask45[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 7, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};

void MapPrgSlot45(int window) {
  const int keep = ~(B45.outer[3] & 0x3F);
  B45.prg_result[window] = u8(((B45.slot[window] & keep) & 0x3F) | B45.outer[1]);
  MapPrg8(window, B45.prg_result[window]);
}

void ChrRecompute45() {
  const int mask = kChrMask45[B45.outer[2] & 0x0F];
  const int high = (B45.outer[2] & 0x10) ? 256 : 0;
  for (int i = 0; i < 8; i++) B45.chr_result[i] = ((B45.raw[i] & mask) | B45.outer[0]) + high;
  const bool swapped = B45.mmc3.bank_select & 0x80;
  for (int i = 0; i < 8; i++) MapChr1(i, B45.chr_result[swapped ? (i ^ 4) : i]);
  RefreshPatternCache();
}

void Write45(u16 address, u8 value) {
  Mmc3State& s = B45.mmc3;
  if (Mmc3BlockCounterWrite(s, address, value)) return;
  switch (address & 0xE001) {
    case 0x8000: {
      const u8 changed = u8(s.bank_select ^ value);
      if (changed & 0x40) {
        std::swap(B45.slot[0], B45.slot[2]);
        std::swap(B45.prg_result[0], B45.prg_result[2]);
        MapPrg8(0, B45.prg_result[0]);
        MapPrg8(2, B45.prg_result[2]);
      }
      if (changed & 0x80) {
        for (int i = 0; i < 4; i++) {
          std::swap(B45.raw[i], B45.raw[i + 4]);
          std::swap(B45.chr_result[i], B45.chr_result[i + 4]);
        }
        for (int i = 0; i < 8; i++) MapChr1(i, B45.chr_result[i]);
        RefreshPatternCache();
      }
      s.bank_select = value;
      break;
    }
    case 0x8001:
      switch (s.bank_select & 7) {
        case 0:
        case 1: {
          const int at = (s.bank_select & 7) * 2;
          B45.raw[at] = value & 0xFE;
          B45.raw[at + 1] = (value & 0xFE) + 1;
          ChrRecompute45();
          break;
        }
        case 6:
          if (s.bank_select & 0x40) {
            B45.slot[2] = value;
            MapPrgSlot45(2);
          } else {
            B45.slot[0] = value;
            MapPrgSlot45(0);
          }
          break;
        case 7:
          B45.slot[1] = value;
          MapPrgSlot45(1);
          break;
        default:  // 2-5
          B45.raw[4 + (s.bank_select & 7) - 2] = value;
          ChrRecompute45();
          break;
      }
      break;
    case 0xA000:
      SetMirroring((value & 1) ? kMirrorHorizontal : kMirrorVertical);
      break;
    default:
      break;
  }
}

void WriteSram45(u16 address, u8 value) {
  if (address != 0x6000) return;
  B45.outer[B45.write_pos] = value;
  B45.write_pos = (B45.write_pos + 1) & 3;
  for (int w = 0; w < 4; w++) MapPrgSlot45(w);
  ChrRecompute45();
}

void Scanline45() { Mmc3BlockCounterClock(B45.mmc3, 0); }

// ---- Mapper 64: RAMBO-1 style command set at exactly $8000/$8001 ------------------------
struct Board64 {
  u8 command;  // 0-15
  bool prg_layout;
  bool chr_layout;
};
Board64 B64;

void Write64(u16 address, u8 value) {
  if (address >= 0xA000 && address <= 0xAFFF) {
    SetMirroring((value & 1) ? kMirrorVertical : kMirrorHorizontal);
    return;
  }
  if (address == 0x8000) {
    B64.command = value & 0x0F;
    B64.prg_layout = value & 0x40;
    B64.chr_layout = value & 0x80;
    return;
  }
  if (address != 0x8001) return;
  const int flip = B64.chr_layout ? 4 : 0;
  switch (B64.command) {
    case 0:
    case 1: {
      // 2 KB from an arbitrary 1 KB bank: both halves reduced on their own.
      const int slot = (B64.command * 2) ^ flip;
      MapChr1(slot, value);
      MapChr1(slot + 1, value + 1);
      RefreshPatternCache();
      break;
    }
    case 2:
    case 3:
    case 4:
    case 5:
      MapChr1((4 + B64.command - 2) ^ flip, value);
      RefreshPatternCache();
      break;
    case 6:
      MapPrg8(B64.prg_layout ? 1 : 0, value);
      break;
    case 7:
      MapPrg8(B64.prg_layout ? 2 : 1, value);
      break;
    case 8:
      MapChr1(1, value);
      RefreshPatternCache();
      break;
    case 9:
      MapChr1(3, value);
      RefreshPatternCache();
      break;
    case 15:
      MapPrg8(B64.prg_layout ? 0 : 2, value);
      break;
    default:
      break;  // 10-14
  }
}

}  // namespace

void Mapper44Init() {
  BeginBoardInit(Mapper44Init, {.WriteRom = Write44, .OnScanline = Scanline44});
  Mmc3PowerOn(B44.mmc3);
  B44.block = 0;
  Prg44(B44.mmc3);
  Chr44(B44.mmc3);
  SetInterruptWiring(1, 1);
}

void Mapper45Init() {
  BeginBoardInit(Mapper45Init, {.WriteRom = Write45,
                 .WriteSram = WriteSram45,
                 .OnScanline = Scanline45});
  B45 = {};
  const int pb = PrgBanks8();
  const int slots[4] = {0, 1, pb - 2, pb - 1};
  for (int w = 0; w < 4; w++) {
    B45.slot[w] = slots[w];
    B45.prg_result[w] = slots[w];
    MapPrg8(w, slots[w]);
  }
  for (int i = 0; i < 8; i++) {
    B45.raw[i] = i;
    B45.chr_result[i] = i;
  }
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper47Init() {
  BeginBoardInit(Mapper47Init, {.WriteRom = Write47,
                 .WriteSram = WriteSram47,
                 .OnScanline = Scanline47});
  Mmc3PowerOn(B47.mmc3);
  B47.block = 0;
  Prg47(B47.mmc3);
  Chr47(B47.mmc3);
  SetInterruptWiring(1, 1);
}

void Mapper49Init() {
  BeginBoardInit(Mapper49Init, {.WriteRom = Write49,
                 .WriteSram = WriteSram49,
                 .OnScanline = Scanline49});
  Mmc3PowerOn(B49.mmc3);
  for (int i = 0; i < 6; i++) B49.mmc3.r[i] = kMmc3PowerOnChr[i];
  B49.outer = 0;
  B49.outer_enable = 0;
  MapPrg32(0);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper64Init() {
  BeginBoardInit(Mapper64Init, {.WriteRom = Write64});
  B64 = {};
  for (int i = 0; i < 4; i++) MapPrg8(i, PrgBanks8() - 1);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}
