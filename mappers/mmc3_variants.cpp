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
struct Mapper44State {
  Mmc3State mmc3;
  int block;  // 0-6
};
Mapper44State Mapper44;

// Turns a bank number within a block into one for the whole ROM: 16 banks of 8 KB make 128 KB, so
// bank 15 of block 3 is 3 * 16 + 15 = 63. The pattern version steps by 128 banks of 1 KB.
int Mapper44BlockPrg(int bank) { return (Mapper44.block & 7) * 16 + bank; }
int Mapper44BlockChr(int bank) { return (Mapper44.block & 7) * 128 + bank; }
// 14 and 15 are the last two program banks of a block, not of the ROM. They go through
// Mapper44BlockPrg too, so the fixed banks move with the block.
void Mapper44Prg(const Mmc3State& s) { Mmc3MapPrg(s, 14, 15, Mapper44BlockPrg); }
void Mapper44Chr(const Mmc3State& s) { Mmc3MapChr(s, Mapper44BlockChr); }
// The shared MMC3 helpers remap through these two functions, which is how an ordinary bank write
// stays inside the current block.
constexpr Mmc3Updates kMapper44Updates = {Mapper44Prg, Mapper44Chr};

void Mapper44WriteRom(u16 address, u8 value) {
  Mmc3State& s = Mapper44.mmc3;
  // Both helpers return true for a write they have handled, so the block switch below sees only
  // what neither of them claimed.
  if (Mmc3BlockCounterWrite(s, address, value)) return;
  if (Mmc3WriteBankRegisters(s, address, value, kMapper44Updates)) return;
  switch (address & 0xE001) {
    case 0xA001:
      // Three bits could name eight blocks but there are seven, so 7 selects block 6 again. Higher
      // bits are dropped first: $0F becomes 7, then 6.
      Mapper44.block = (value & 7) == 7 ? 6 : (value & 7);
      Mapper44Chr(s);
      Mapper44Prg(s);
      break;
    default:
      break;
  }
}

void Mapper44OnScanline() { Mmc3BlockCounterClock(Mapper44.mmc3, 0); }

// ---- Mapper 47: two blocks chosen at $6000 ---------------------------------------------
struct Mapper47State {
  Mmc3State mmc3;
  int block;  // 0-1
};
Mapper47State Mapper47;

int Mapper47BlockPrg(int bank) { return (Mapper47.block & 1) * 16 + bank; }
int Mapper47BlockChr(int bank) { return (Mapper47.block & 1) * 128 + bank; }
void Mapper47Prg(const Mmc3State& s) { Mmc3MapPrg(s, 14, 15, Mapper47BlockPrg); }
void Mapper47Chr(const Mmc3State& s) { Mmc3MapChr(s, Mapper47BlockChr); }
constexpr Mmc3Updates kMapper47Updates = {Mapper47Prg, Mapper47Chr};

void Mapper47WriteRom(u16 address, u8 value) {
  Mmc3State& s = Mapper47.mmc3;
  if (Mmc3BlockCounterWrite(s, address, value)) return;
  switch (address & 0xE001) {
    case 0x8000:
      Mmc3SelectBanks(s, value, kMapper47Updates);
      break;
    case 0x8001:
      Mmc3StoreBank(s, s.bank_select, value, kMapper47Updates);
      break;
    default:
      break;  // $A000 and $A001 do nothing: the header's name tables stay
  }
}

void Mapper47WriteSram(u16 address, u8 value) {
  if (address != 0x6000) return;
  // Only the block changes here. The MMC3 registers keep their values, and both maps are redone
  // because each window's bank depends on the block.
  Mapper47.block = value & 1;
  Mapper47Chr(Mapper47.mmc3);
  Mapper47Prg(Mapper47.mmc3);
}

void Mapper47OnScanline() { Mmc3BlockCounterClock(Mapper47.mmc3, 1); }

// ---- Mapper 49: four blocks, or 32 KB pages, from the $6000-$7FFF outer value ------------
struct Mapper49State {
  Mmc3State mmc3;
  u8 outer;
  u8 outer_enable;  // the last $A001 value; bit 7 opens the outer register
};
Mapper49State Mapper49;

// Bits 6-7 of the outer value pick the block. The bank is cut to four bits first, so no register
// value can leave the block: bank $1F with outer $41 gives 15 + 16 = 31.
int Mapper49BlockPrg(int bank) { return (bank & 0x0F) + (Mapper49.outer >> 6) * 16; }

void Mapper49Prg(const Mmc3State& s) {
  // Bit 0 chooses the mode: set, the MMC3 registers work inside a block; clear, one 32 KB page
  // fills $8000-$FFFF and R6, R7 and the swap bit have no influence on it.
  if (Mapper49.outer & 1) {
    const int last = PrgBanks8() - 1;
    // The block function trims these to four bits. With 64 banks, last is 63, so the fixed pair is
    // 14 and 15 of the block; outer $81 puts them at 46 and 47.
    Mmc3MapPrg(s, last & 0x0E, last, Mapper49BlockPrg);
  } else {
    // Bits 4-6 number the page, so outer $30 maps page 3.
    MapPrg32((Mapper49.outer >> 4) & 7);
  }
}

// The pattern registers themselves are rewritten into the selected block.
void Mapper49Chr(const Mmc3State&) {
  // The parameter is const, so the board's own registers are reached directly to be changed.
  Mmc3State& s = Mapper49.mmc3;
  // Clearing the old block bits before adding the new ones makes repeated calls harmless: in block
  // 1, $15 becomes $95, and $95 becomes $15 + 128 = $95 again.
  for (int i = 0; i < 6; i++) s.r[i] = (s.r[i] & 0x7F) + (Mapper49.outer >> 6) * 128;
  Mmc3MapChr(s);
}
constexpr Mmc3Updates kMapper49Updates = {Mapper49Prg, Mapper49Chr, true};

void Mapper49WriteRom(u16 address, u8 value) {
  Mmc3State& s = Mapper49.mmc3;
  if (Mmc3BlockCounterWrite(s, address, value)) return;
  switch (address & 0xE001) {
    case 0x8000: {
      // Only a flip of bit 6 or bit 7 moves windows; a new register number alone remaps nothing.
      // The new select value must be stored before the two calls, since they map from it.
      const u8 changed = u8(s.bank_select ^ value);
      s.bank_select = value;
      if (changed & 0x40) Mapper49Prg(s);
      if (changed & 0x80) Mapper49Chr(s);
      break;
    }
    case 0x8001:
      Mmc3StoreBank(s, s.bank_select, value, kMapper49Updates);
      break;
    case 0xA000:
      Mmc3Mirroring(value);
      break;
    case 0xA001:
      Mapper49.outer_enable = value;
      break;
    default:
      break;
  }
}

void Mapper49WriteSram(u16, u8 value) {
  // Power-on clears outer_enable, so writes here are ignored until $A001 receives a value with bit
  // 7 set.
  if (!(Mapper49.outer_enable & 0x80)) return;
  Mapper49.outer = value;
  Mapper49Prg(Mapper49.mmc3);
  Mapper49Chr(Mapper49.mmc3);
}

void Mapper49OnScanline() { Mmc3BlockCounterClock(Mapper49.mmc3, 0); }

// ---- Mapper 45: four outer registers written in turn at $6000 ----------------------------
// Program and pattern banks are kept per window as the raw value written and
// the result after the outer registers, as the board computes them.
struct Mapper45State {
  Mmc3State mmc3;  // bank select and the block counter
  u8 outer[4];     // O0 pattern OR, O1 program OR, O2 pattern mask / high, O3 program mask
  u8 write_pos;    // 0-3: a two-bit counter, runs on for ever
  // Indexed by window, not by register. No register write loads slot[3]: it keeps the last bank
  // number from power-on, and only the outer registers change where it lands.
  int slot[4];     // program values for $8000, $A000, $C000, $E000
  int prg_result[4];
  int raw[8];  // pattern values as written
  int chr_result[8];
};
Mapper45State Mapper45;

// Indexed by the low four bits of O2. From 8 up, entry n keeps the low n - 7 bits of a pattern
// value; below 8 nothing is kept and O0 alone gives the bank.
constexpr int kMapper45ChrMask[16] = {0, 0, 0, 0,    0,    0,    0,    0,
                                      1, 3, 7, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};

void Mapper45MapPrgSlot(int window) {
  // Bits set in O3 are removed from the bank number, the opposite sense of the pattern mask, and
  // O1 then fills in the block. With O3 = $30 and O1 = $10, bank $3F becomes $0F, then $1F, the
  // last bank of that block.
  const int keep = ~(Mapper45.outer[3] & 0x3F);
  Mapper45.prg_result[window] = u8(((Mapper45.slot[window] & keep) & 0x3F) | Mapper45.outer[1]);
  MapPrg8(window, Mapper45.prg_result[window]);
}

void Mapper45ChrRecompute() {
  const int mask = kMapper45ChrMask[Mapper45.outer[2] & 0x0F];
  // Bit 4 of O2 adds 256 after the mask and OR. With O2 = $1B the mask is $0F, so raw $35 with O0
  // = $40 gives $45 + 256 = $145.
  const int high = (Mapper45.outer[2] & 0x10) ? 256 : 0;
  for (int i = 0; i < 8; i++)
    Mapper45.chr_result[i] = ((Mapper45.raw[i] & mask) | Mapper45.outer[0]) + high;
  const bool swapped = Mapper45.mmc3.bank_select & 0x80;
  for (int i = 0; i < 8; i++) MapChr1(i, Mapper45.chr_result[swapped ? (i ^ 4) : i]);
  RefreshPatternCache();
}

void Mapper45WriteRom(u16 address, u8 value) {
  Mmc3State& s = Mapper45.mmc3;
  if (Mmc3BlockCounterWrite(s, address, value)) return;
  switch (address & 0xE001) {
    case 0x8000: {
      const u8 changed = u8(s.bank_select ^ value);
      // Slots and results trade places together, so both stay indexed by window and nothing needs
      // recomputing. $A000 and $E000 are unaffected by bit 6.
      if (changed & 0x40) {
        std::swap(Mapper45.slot[0], Mapper45.slot[2]);
        std::swap(Mapper45.prg_result[0], Mapper45.prg_result[2]);
        MapPrg8(0, Mapper45.prg_result[0]);
        MapPrg8(2, Mapper45.prg_result[2]);
      }
      if (changed & 0x80) {
        for (int i = 0; i < 4; i++) {
          std::swap(Mapper45.raw[i], Mapper45.raw[i + 4]);
          std::swap(Mapper45.chr_result[i], Mapper45.chr_result[i + 4]);
        }
        for (int i = 0; i < 8; i++) MapChr1(i, Mapper45.chr_result[i]);
        RefreshPatternCache();
      }
      s.bank_select = value;
      break;
    }
    case 0x8001:
      switch (s.bank_select & 7) {
        case 0:
        case 1: {
          // R0 fills entries 0-1 and R1 entries 2-3. Bit 0 of the data is ignored: $35 written to
          // R1 stores $34 and $35.
          const int at = (s.bank_select & 7) * 2;
          Mapper45.raw[at] = value & 0xFE;
          Mapper45.raw[at + 1] = (value & 0xFE) + 1;
          Mapper45ChrRecompute();
          break;
        }
        case 6:
          // R6 belongs to $C000 while bit 6 is set and to $8000 otherwise, matching the swap done
          // at $8000.
          if (s.bank_select & 0x40) {
            Mapper45.slot[2] = value;
            Mapper45MapPrgSlot(2);
          } else {
            Mapper45.slot[0] = value;
            Mapper45MapPrgSlot(0);
          }
          break;
        case 7:
          Mapper45.slot[1] = value;
          Mapper45MapPrgSlot(1);
          break;
        default:  // 2-5
          Mapper45.raw[4 + (s.bank_select & 7) - 2] = value;
          Mapper45ChrRecompute();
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

void Mapper45WriteSram(u16 address, u8 value) {
  if (address != 0x6000) return;
  Mapper45.outer[Mapper45.write_pos & 3] = value;
  // Only power-on resets the position, so software has to write in complete groups of four to stay
  // aligned with O0-O3.
  Mapper45.write_pos = (Mapper45.write_pos + 1) & 3;
  // Each write takes effect at once, even in the middle of a group, and moves all four program
  // windows, $E000 included.
  for (int w = 0; w < 4; w++) Mapper45MapPrgSlot(w);
  Mapper45ChrRecompute();
}

void Mapper45OnScanline() { Mmc3BlockCounterClock(Mapper45.mmc3, 0); }

// ---- Mapper 64: RAMBO-1 style command set at exactly $8000/$8001 ------------------------
struct Mapper64State {
  u8 command;  // 0-15
  u8 prg_layout;  // 0 or 1
  u8 chr_layout;  // 0 or 1
};
Mapper64State Mapper64;

void Mapper64WriteRom(u16 address, u8 value) {
  if (address >= 0xA000 && address <= 0xAFFF) {
    SetMirroring((value & 1) ? kMirrorVertical : kMirrorHorizontal);
    return;
  }
  if (address == 0x8000) {
    Mapper64.command = value & 0x0F;
    // The layout bits are only stored here. Windows already mapped stay put until later $8001
    // writes, which use the new layout.
    Mapper64.prg_layout = Bit(value, 6);
    Mapper64.chr_layout = Bit(value, 7);
    return;
  }
  if (address != 0x8001) return;
  // XOR with 4 exchanges the two pattern halves: command 1 loads windows 2-3 normally and 6-7 when
  // flipped, and command 2 loads window 4 or 0.
  const int flip = Mapper64.chr_layout ? 4 : 0;
  switch (Mapper64.command) {
    case 0:
    case 1: {
      // 2 KB from an arbitrary 1 KB bank: both halves reduced on their own.
      const int slot = (Mapper64.command * 2) ^ flip;
      MapChrRun(slot, value, 2);
      RefreshPatternCache();
      break;
    }
    case 2:
    case 3:
    case 4:
    case 5:
      MapChr1((4 + Mapper64.command - 2) ^ flip, value);
      RefreshPatternCache();
      break;
    case 6:
      // Commands 6, 7 and 15 load windows 0, 1 and 2, or 1, 2 and 0 when prg_layout is set.
      MapPrg8(Mapper64.prg_layout ? 1 : 0, value);
      break;
    case 7:
      MapPrg8(Mapper64.prg_layout ? 2 : 1, value);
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
      MapPrg8(Mapper64.prg_layout ? 0 : 2, value);
      break;
    default:
      break;  // 10-14
  }
}

// Rebuilds the windows from the stored registers and block alone, with no register write involved.
void Mapper44Remap() {
  Mapper44Prg(Mapper44.mmc3);
  Mapper44Chr(Mapper44.mmc3);
}

void Mapper47Remap() {
  Mapper47Prg(Mapper47.mmc3);
  Mapper47Chr(Mapper47.mmc3);
}

void Mapper49Remap() {
  Mapper49Prg(Mapper49.mmc3);
  Mapper49Chr(Mapper49.mmc3);
}

// The results are part of the record (they hold what the last writes made
// of the outer registers), so they are mapped as saved, never worked out
// again from the outer registers.
void Mapper45Remap() {
  for (int w = 0; w < 4; w++) MapPrg8(w, Mapper45.prg_result[w]);
  const bool swapped = Mapper45.mmc3.bank_select & 0x80;
  for (int i = 0; i < 8; i++) MapChr1(i, Mapper45.chr_result[swapped ? (i ^ 4) : i]);
  RefreshPatternCache();
}

}  // namespace

void Mapper44Init() {
  BeginBoardInit(Mapper44Init, {.WriteRom = Mapper44WriteRom, .OnScanline = Mapper44OnScanline},
                 StateOf(Mapper44).WithRemap(Mapper44Remap));
  // The registers and the block must both be set before the two map calls, which read them.
  Mmc3PowerOn(Mapper44.mmc3);
  Mapper44.block = 0;
  Mapper44Prg(Mapper44.mmc3);
  Mapper44Chr(Mapper44.mmc3);
  SetInterruptWiring(1, 1);
}

void Mapper45Init() {
  BeginBoardInit(Mapper45Init,
                 {.WriteRom = Mapper45WriteRom,
                  .WriteSram = Mapper45WriteSram,
                  .OnScanline = Mapper45OnScanline},
                 StateOf(Mapper45).WithRemap(Mapper45Remap));
  Mapper45 = {};
  const int pb = PrgBanks8();
  const int slots[4] = {0, 1, pb - 2, pb - 1};
  for (int w = 0; w < 4; w++) {
    Mapper45.slot[w] = slots[w];
    Mapper45.prg_result[w] = slots[w];
    MapPrg8(w, slots[w]);
  }
  // Filled in directly, because with O2 at 0 the mask is 0 and Mapper45ChrRecompute would put
  // every window on bank 0.
  for (int i = 0; i < 8; i++) {
    Mapper45.raw[i] = i;
    Mapper45.chr_result[i] = i;
  }
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper47Init() {
  BeginBoardInit(Mapper47Init,
                 {.WriteRom = Mapper47WriteRom,
                  .WriteSram = Mapper47WriteSram,
                  .OnScanline = Mapper47OnScanline},
                 StateOf(Mapper47).WithRemap(Mapper47Remap));
  Mmc3PowerOn(Mapper47.mmc3);
  Mapper47.block = 0;
  Mapper47Prg(Mapper47.mmc3);
  Mapper47Chr(Mapper47.mmc3);
  SetInterruptWiring(1, 1);
}

void Mapper49Init() {
  BeginBoardInit(Mapper49Init,
                 {.WriteRom = Mapper49WriteRom,
                  .WriteSram = Mapper49WriteSram,
                  .OnScanline = Mapper49OnScanline},
                 StateOf(Mapper49).WithRemap(Mapper49Remap));
  Mmc3PowerOn(Mapper49.mmc3);
  for (int i = 0; i < 6; i++) Mapper49.mmc3.r[i] = kMmc3PowerOnChr[i];
  Mapper49.outer = 0;
  Mapper49.outer_enable = 0;
  // Page 0 is what Mapper49Prg gives for an outer value of 0, so state and windows agree from the
  // start.
  MapPrg32(0);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper64Init() {
  // No remap function is supplied: the state holds only the command and layout bits, so the banks
  // cannot be rebuilt from it.
  BeginBoardInit(Mapper64Init, {.WriteRom = Mapper64WriteRom}, StateOf(Mapper64));
  Mapper64 = {};
  // The commands reach only windows 0-2, so $E000 keeps the last bank from here on.
  for (int i = 0; i < 4; i++) MapPrg8(i, PrgBanks8() - 1);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}
