// Mapper 90: four program modes, four pattern modes from 16-bit bank
// numbers, name tables that may come from pattern ROM, an 8 x 8 multiplier
// at $5000/$5001 and a line counter. Every register write stores its value
// and recomputes one whole group of windows from all stored values.
//
// Without pattern ROM the pattern and ROM-name-table updates do nothing;
// the name tables keep the arrangement set through SetMirroring.
#include "core/frame.h"
#include "cpu/cpu.h"
#include "mappers/boards.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

namespace {

struct Mapper90State {
  // Set by Init.
  u8 prg[4];
  u8 chr_lo[8], chr_hi[8];
  u8 nt_lo[4], nt_hi[4];
  u8 counter, latch, enabled;
  // Kept across loads, as the board keeps them until the game rewrites them.
  u8 prg_mode;        // $D000 bits 0-1
  u8 prg_bit2;        // $D000 bit 2
  u8 chr_mode;        // $D000 bits 3-4
  u8 rom_nametables;  // $D000 bit 5
  u8 rom_at_6000;     // $D000 bit 7
  u8 mirror;          // $D001 bits 0-1
  u8 multiplicand, multiplier;
};

Mapper90State Mapper90;

void Mapper90PrgUpdate() {
  const int pb = PrgBanks8();
  const u8* prg = Mapper90.prg;
  switch (Mapper90.prg_mode) {
    case 0:
      MapPrgRun(0, pb - 4, 4);
      break;
    case 1:
      MapPrg16(0, prg[1]);
      MapPrg16(2, -1);  // the last 16 KB
      break;
    case 2:
      if (Mapper90.prg_bit2) {
        for (int i = 0; i < 4; i++) MapPrg8(i, prg[i]);
      } else {
        // $6000-$7FFF reads then come from ROM until the next load.
        if (Mapper90.rom_at_6000) MapSramWindowToPrg(prg[3]);
        for (int i = 0; i < 3; i++) MapPrg8(i, prg[i]);
        MapPrg8(3, pb - 1);
      }
      break;
    default:
      for (int i = 0; i < 4; i++) MapPrg8(i, prg[3 - i]);
      break;
  }
}

int Mapper90ChrValue(int i) { return Mapper90.chr_hi[i] * 256 + Mapper90.chr_lo[i]; }

void Mapper90ChrUpdate() {
  if (!HasChrRom()) return;
  switch (Mapper90.chr_mode) {
    case 0:
      MapChr8(Mapper90ChrValue(0));
      break;
    case 1:
      for (int i = 0; i < 4; i++) {
        MapChr1(i, Mapper90ChrValue(0) * 4 + i);
        MapChr1(4 + i, Mapper90ChrValue(4) * 4 + i);
      }
      break;
    case 2:
      // Registers 1, 3, 5 and 7 are not used in this mode.
      for (int k = 0; k < 4; k++) {
        MapChr1(2 * k, Mapper90ChrValue(2 * k) * 2);
        MapChr1(2 * k + 1, Mapper90ChrValue(2 * k) * 2 + 1);
      }
      break;
    default:
      for (int i = 0; i < 8; i++) MapChr1(i, Mapper90ChrValue(i));
      break;
  }
  RefreshPatternCache();
}

void Mapper90NameTableUpdate() {
  if (!Mapper90.rom_nametables) {
    // Both one-screen values show the first page.
    static constexpr MirrorOrder kOrder = {kMirrorVertical, kMirrorHorizontal, kMirrorSingleLow,
                                           kMirrorSingleLow};
    SetMirroringField(Mapper90.mirror, kOrder);
    return;
  }
  // A register still holding its own table number switches ROM name tables
  // off; the name tables keep what they showed until the next update.
  bool cleared = false;
  for (int i = 0; i < 4; i++) {
    if (Mapper90.nt_hi[i] == 0 && Mapper90.nt_lo[i] == i) cleared = true;
  }
  if (cleared) {
    Mapper90.rom_nametables = 0;
    return;
  }
  if (!HasChrRom()) return;
  for (int i = 0; i < 4; i++) MapChr1(8 + i, Mapper90.nt_hi[i] * 256 + Mapper90.nt_lo[i]);
}

void Mapper90WriteRom(u16 address, u8 v) {
  if (address >= 0x8000 && address <= 0x8003) {
    Mapper90.prg[address & 3] = v;
    Mapper90PrgUpdate();
  } else if (address >= 0x9000 && address <= 0x9007) {
    Mapper90.chr_lo[address & 7] = v;
    Mapper90ChrUpdate();
  } else if (address >= 0xA000 && address <= 0xA007) {
    Mapper90.chr_hi[address & 7] = v;
    Mapper90ChrUpdate();
  } else if (address >= 0xB000 && address <= 0xB003) {
    Mapper90.nt_lo[address & 3] = v;
    Mapper90NameTableUpdate();
  } else if (address >= 0xB004 && address <= 0xB007) {
    Mapper90.nt_hi[address & 3] = v;
    Mapper90NameTableUpdate();
  } else if (address == 0xC002) {
    Mapper90.enabled = 0;
    AcknowledgeIrq(kIrqBoard);
  } else if (address == 0xC003 || address == 0xC004) {
    if (!Mapper90.enabled) {
      Mapper90.enabled = 1;
      Mapper90.counter = Mapper90.latch;
    }
  } else if (address == 0xC005) {
    Mapper90.counter = v;
    Mapper90.latch = v;
  } else if (address == 0xD000) {
    Mapper90.rom_at_6000 = (v >> 7) & 1;
    Mapper90.rom_nametables = (v >> 5) & 1;
    Mapper90.chr_mode = (v >> 3) & 3;
    Mapper90.prg_bit2 = (v >> 2) & 1;
    Mapper90.prg_mode = v & 3;
    Mapper90PrgUpdate();
    Mapper90ChrUpdate();
    Mapper90NameTableUpdate();
  } else if (address == 0xD001) {
    Mapper90.mirror = v & 3;
    Mapper90NameTableUpdate();
  }
}

void Mapper90WriteExp(u16 address, u8 v) {
  if (address == 0x5000) Mapper90.multiplicand = v;
  if (address == 0x5001) Mapper90.multiplier = v;
}

u8 Mapper90ReadExp(u16 address) {
  if (address == 0x5000) return u8(Mapper90.multiplicand * Mapper90.multiplier);
  return u8(address >> 8);
}

// Counts visible lines with rendering on. An armed counter requests once,
// on the (counter + 1)-th counted line, and then needs reloading and
// re-arming.
void Mapper90OnScanline() {
  if (!CountedLine()) return;
  if (Mapper90.counter != 0) {
    Mapper90.counter--;
    return;
  }
  if (Mapper90.enabled) RequestIrq(kIrqBoard);
  Mapper90.latch = 0;
  Mapper90.enabled = 0;
}

}  // namespace

void Mapper90Init() {
  BeginBoardInit(Mapper90Init,
                 {.WriteRom = Mapper90WriteRom,
                  .WriteExp = Mapper90WriteExp,
                  .ReadExp = Mapper90ReadExp,
                  .OnScanline = Mapper90OnScanline},
                 StateOf(Mapper90));

  const int pb = PrgBanks8();
  for (int i = 0; i < 4; i++) {
    Mapper90.prg[i] = u8(pb - 4 + i);
    MapPrg8(i, pb - 4 + i);
  }
  for (int i = 0; i < 8; i++) {
    Mapper90.chr_lo[i] = u8(i);
    Mapper90.chr_hi[i] = 0;
  }
  for (int i = 0; i < 4; i++) Mapper90.nt_lo[i] = Mapper90.nt_hi[i] = 0;
  Mapper90.counter = Mapper90.latch = Mapper90.enabled = 0;
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}
