// Mapper 5, the MMC5 board: four program-banking modes over ROM and 64 KB of
// program RAM, four pattern-banking modes with one register set for the
// background of a line and another for the sprites, a source per name table
// (two PpuRam pages, ExRAM or a fill pattern), a line-compare interrupt and
// an 8 x 8 multiplier. The sound registers ($5000-$5015) go to the sound
// chip (apu/sound_mmc5.cpp); the vertical split is not emulated.
//
// Without pattern ROM the pattern windows stay on PpuRam pages 0-7 and the
// pattern updates are skipped.
#include <cstring>

#include "apu/cartridge_sound.h"
#include "core/frame.h"
#include "cpu/cpu.h"
#include "mappers/board_ram.h"
#include "mappers/boards.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

namespace {

constexpr u8 kRomWindow = 255;  // RAM bank of a window that shows ROM

struct Mapper5State {
  u8 prg_mode;
  u8 chr_mode;
  u8 protect1, protect2;
  u8 exram_mode;
  u8 prg[4];       // $5114-$5117 (R4-R7); bit 7 set = ROM
  u8 ram_bank[4];  // program-RAM bank shown at $6000, $8000, $A000, $C000, or kRomWindow
  u8 chr_a[8];     // $5120-$5127: sprites
  u8 chr_b[8];     // $5128-$512B, each into slots m and m + 4: background
  u8 chr_last;     // the set written last: 0 = A, 1 = B
  u8 irq_line;
  u8 irq_enable;
  u8 irq_status;   // bit 7 line reached, bit 6 outside the picture
};

Mapper5State Mapper5;
// The multiplier operands ($5205, $5206: 8 bits each) survive a
// re-initialisation.
u8 Mapper5Multiplicand, Mapper5Multiplier;

u8 PrgRam[0x10000];
u8 ExRamNameTable[0x400];
u8 ExRamData[0x400];
u8 FillTable[0x400];

// Window `slot` (0-3) on ROM bank `bank`; windows 0-2 record that they show ROM.
void MapRom(int slot, int bank) {
  MapPrg8(slot, bank);
  if (slot < 3) Mapper5.ram_bank[slot + 1] = kRomWindow;
}

// Window `slot` (0-2) on program-RAM bank `bank` (0-7).
void MapRam(int slot, int bank) {
  PrgWindow[slot] = PrgRam + (bank & 7) * 0x2000;
  Mapper5.ram_bank[slot + 1] = u8(bank & 7);
}

// A window whose register selects ROM with bit 7 and RAM otherwise.
void MapRomOrRam(int slot, u8 reg) {
  if (reg & 0x80) {
    MapRom(slot, reg & 0x7F);
  } else {
    MapRam(slot, reg & 7);
  }
}

// $8000-$BFFF from R5 in 16 KB steps.
void MapLow16(u8 r5) {
  if (r5 & 0x80) {
    MapRom(0, r5 & 0x7E);
    MapRom(1, (r5 & 0x7E) + 1);
  } else {
    MapRam(0, r5 & 6);
    MapRam(1, (r5 & 6) + 1);
  }
}

void Mapper5PrgUpdate() {
  const u8 r4 = Mapper5.prg[0], r5 = Mapper5.prg[1], r6 = Mapper5.prg[2], r7 = Mapper5.prg[3];
  switch (Mapper5.prg_mode) {
    case 0:
      for (int i = 0; i < 4; i++) MapRom(i, (r7 & 0x7C) + i);
      break;
    case 1:
      MapLow16(r5);
      MapRom(2, r7 & 0x7E);
      MapRom(3, (r7 & 0x7E) + 1);
      break;
    case 2:
      MapLow16(r5);
      MapRomOrRam(2, r6);
      MapRom(3, r7 & 0x7F);
      break;
    default:
      MapRomOrRam(0, r4);
      MapRomOrRam(1, r5);
      MapRomOrRam(2, r6);
      MapRom(3, r7 & 0x7F);
      break;
  }
}

// Pattern windows from set B (background, set 1) or set A (sprites, set 0).
// Every 1 KB window is reduced into the ROM on its own.
void Mapper5ChrUpdate(int set) {
  if (!HasChrRom()) return;
  const u8* s = set ? Mapper5.chr_b : Mapper5.chr_a;
  switch (Mapper5.chr_mode) {
    case 0:
      MapChr8(s[7]);
      break;
    case 1:
      MapChr4(0, s[3]);
      MapChr4(4, s[7]);
      break;
    case 2:
      for (int p = 0; p < 4; p++) MapChr2(2 * p, s[2 * p + 1]);
      break;
    default:
      for (int j = 0; j < 8; j++) MapChr1(j, s[j]);
      break;
  }
  RefreshPatternCache();
}

void Mapper5SetNameTables(u8 v) {
  for (int i = 0; i < 4; i++) {
    switch ((v >> (2 * i)) & 3) {
      case 0: MapPpuRamPage(8 + i, 8); break;
      case 1: MapPpuRamPage(8 + i, 9); break;
      case 2: PpuBank[8 + i] = ExRamNameTable; break;
      default: PpuBank[8 + i] = FillTable; break;
    }
  }
}

void Mapper5WriteExp(u16 address, u8 v) {
  if (address >= 0x5C00) {
    if (Mapper5.exram_mode == 0) ExRamNameTable[address - 0x5C00] = v;
    if (Mapper5.exram_mode == 2) ExRamData[address - 0x5C00] = v;
    return;
  }
  switch (address) {
    case 0x5100: Mapper5.prg_mode = v & 3; break;
    case 0x5101: Mapper5.chr_mode = v & 3; break;
    case 0x5102: Mapper5.protect1 = v & 3; break;
    case 0x5103: Mapper5.protect2 = v & 3; break;
    case 0x5104: Mapper5.exram_mode = v & 3; break;
    case 0x5105: Mapper5SetNameTables(v); break;
    case 0x5106: std::memset(FillTable, v, 960); break;
    case 0x5107: std::memset(FillTable + 960, (v & 3) * 0x55, 64); break;
    case 0x5113:
      Mapper5.ram_bank[0] = v & 7;
      SramWindow = PrgRam + (v & 7) * 0x2000;
      break;
    case 0x5114:
    case 0x5115:
    case 0x5116:
    case 0x5117:
      Mapper5.prg[address - 0x5114] = v;
      Mapper5PrgUpdate();
      break;
    case 0x5120: case 0x5121: case 0x5122: case 0x5123:
    case 0x5124: case 0x5125: case 0x5126: case 0x5127:
      Mapper5.chr_a[address & 7] = v;
      Mapper5.chr_last = 0;
      Mapper5PrgUpdate();  // a PRG mode written earlier takes effect here too
      break;
    case 0x5128: case 0x5129: case 0x512A: case 0x512B:
      Mapper5.chr_b[address & 3] = v;
      Mapper5.chr_b[(address & 3) + 4] = v;
      Mapper5.chr_last = 1;
      break;
    case 0x5203:
      Mapper5.irq_line = Mapper5.irq_line >= 64 ? v : u8(Mapper5.irq_line + v);
      break;
    case 0x5204:
      Mapper5.irq_enable = v & 0x80;  // bit 7 alone enables
      if (!Mapper5.irq_enable) AcknowledgeIrq(kIrqBoard);
      break;
    case 0x5205: Mapper5Multiplicand = v; break;
    case 0x5206: Mapper5Multiplier = v; break;
    default:
      if (address <= 0x5015) Mmc5SoundWrite(address, v);
      break;  // split ($5200-$5202) and the rest are ignored
  }
}

u8 Mapper5ReadExp(u16 address) {
  if (address >= 0x5C00) return ExRamData[address - 0x5C00];
  switch (address) {
    case 0x5204: {
      u8 status = Mapper5.irq_status;
      Mapper5.irq_status = 0;
      AcknowledgeIrq(kIrqBoard);
      return status;
    }
    case 0x5010: return Mmc5SoundReadPcm();
    case 0x5015: return Mmc5SoundReadStatus();
    case 0x5205: return u8(u32(Mapper5Multiplicand) * Mapper5Multiplier);
    case 0x5206: return u8((u32(Mapper5Multiplicand) * Mapper5Multiplier) >> 8);
    default: return DefaultReadExp(address);
  }
}

bool RamWritable() { return Mapper5.protect1 == 2 && Mapper5.protect2 == 1; }

// $8000-$DFFF: into program RAM where the window shows RAM ($E000 never does).
void Mapper5WriteRom(u16 address, u8 v) {
  if (address >= 0xE000 || !RamWritable()) return;
  u8 bank = Mapper5.ram_bank[1 + ((address - 0x8000) >> 13)];
  if (bank == kRomWindow) return;
  PrgRam[(bank & 7) * 0x2000 + (address & 0x1FFF)] = v;
}

// $6000-$7FFF (the bus has already stored the byte into SaveRam).
void Mapper5WriteSram(u16 address, u8 v) {
  if (!RamWritable() || Mapper5.ram_bank[0] == kRomWindow) return;
  PrgRam[(Mapper5.ram_bank[0] & 7) * 0x2000 + (address & 0x1FFF)] = v;
}

void Mapper5OnScanline() {
  if (ScanLine > kVisibleLines) {
    Mapper5.irq_status |= 0x40;
    return;
  }
  // The request for line N comes as N begins, at the end of line N - 1
  // (tests/asm/mmc5_irq_split.s); line 0 is never matched.
  if (ScanLine + 1 != Mapper5.irq_line) return;
  Mapper5.irq_status |= 0x80;
  if (Mapper5.irq_enable && Mapper5.irq_line < kVisibleLines) RequestIrq(kIrqBoard);
  // Lines from 64 on are one-shots; lower lines fire every frame.
  if (Mapper5.irq_line >= 64) Mapper5.irq_enable = 0;
}

// With 8x16 sprites the background and the sprites each have their set;
// with 8x8 sprites the whole line is drawn from the set written last.
void Mapper5OnLineRender(int set) { Mapper5ChrUpdate(SpriteHeight == 16 ? set : Mapper5.chr_last); }

// A record holds only what the registers can: the RAM bank of a window is
// 0-7 or ROM (the writes into RAM index with it), the two-bit fields stay
// two bits, the interrupt bits their own.
bool Mapper5Check(std::span<const u8> record) {
  const Mapper5State in = IncomingPart<Mapper5State>(record);
  for (u8 bank : in.ram_bank) {
    if (bank > 7 && bank != kRomWindow) return false;
  }
  return in.prg_mode <= 3 && in.chr_mode <= 3 && in.protect1 <= 3 && in.protect2 <= 3 && in.exram_mode <= 3 &&
         in.chr_last <= 1 && (in.irq_enable & 0x7F) == 0 && (in.irq_status & 0x3F) == 0;
}

}  // namespace

std::span<u8> Mapper5ProgramRam() { return PrgRam; }
std::span<u8> Mapper5ExRamNameTable() { return ExRamNameTable; }
std::span<u8> Mapper5ExRamData() { return ExRamData; }
std::span<u8> Mapper5FillTable() { return FillTable; }

void Mapper5Init() {
  BeginBoardInit(Mapper5Init,
                 {.WriteRom = Mapper5WriteRom,
                  .WriteSram = Mapper5WriteSram,
                  .WriteExp = Mapper5WriteExp,
                  .ReadExp = Mapper5ReadExp,
                  .OnScanline = Mapper5OnScanline,
                  .OnLineRender = Mapper5OnLineRender},
                 StateOf(Mapper5, Mapper5Multiplicand, Mapper5Multiplier, PrgRam, ExRamNameTable,
                         ExRamData, FillTable)
                     .WithCheck(Mapper5Check));

  Mapper5 = {};
  Mapper5.prg_mode = 3;
  Mapper5.chr_mode = 3;
  const u8 last = u8(PrgBanks8() - 1);
  for (int i = 0; i < 4; i++) {
    Mapper5.prg[i] = last;
    Mapper5.ram_bank[i] = kRomWindow;
  }
  static constexpr u8 kChrPowerOn[8] = {0, 0, 0, 0, 4, 5, 6, 7};
  std::memcpy(Mapper5.chr_a, kChrPowerOn, 8);
  std::memcpy(Mapper5.chr_b, kChrPowerOn, 8);
  std::memset(PrgRam, 0, sizeof PrgRam);
  std::memset(ExRamNameTable, 0, sizeof ExRamNameTable);
  std::memset(ExRamData, 0, sizeof ExRamData);
  std::memset(FillTable, 0, sizeof FillTable);

  for (int i = 0; i < 4; i++) MapPrg8(i, PrgBanks8() - 1);
  ShowChrRun8(0);
  SelectCartSound(kCartSoundMmc5);
  SetInterruptWiring(1, 1);
}
