// The Sunsoft boards: Sunsoft-3 (mapper 67: 2 KB pattern registers, a 16 KB
// program register and a line counter), Sunsoft-4 (mapper 68: 2 KB pattern
// registers and name tables that can come from pattern ROM) and the FME-7
// (mapper 69: a command/data pair for eight 1 KB pattern windows, three 8 KB
// program windows and a CPU-cycle counter). The 5B's sound port
// ($C000-$FFFF) is queued for its chip (apu/sound_5b.cpp); the $6000
// RAM/ROM switch is not emulated.
//
// Without pattern ROM the pattern registers map nothing and the pattern
// windows stay on PpuRam; Sunsoft-4's ROM name tables then fall back to the
// PpuRam arrangement of its mirroring value. Every bank number is reduced
// into the image.
#include "apu/cartridge_sound.h"
#include "core/frame.h"
#include "cpu/cpu.h"
#include "mappers/boards.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

namespace {

// ---- 67: Sunsoft-3 -------------------------------------------------------------------
struct Mapper67State {
  u8 reload;
  u8 counter;
  u8 enable;  // value bit 4
};
Mapper67State Mapper67;

// Only the upper 2 KB of each 4 KB region answers (address & $F800).
void Mapper67WriteRom(u16 address, u8 v) {
  switch (address & 0xF800) {
    case 0x8800:
    case 0x9800:
    case 0xA800:
    case 0xB800:
      ShowChr2(((address >> 12) & 3) * 2, v & 0x7F);
      break;
    case 0xC800:
      // Two writes load the counter with the first and keep the second.
      Mapper67.counter = Mapper67.reload;
      Mapper67.reload = v;
      break;
    case 0xD800:
      Mapper67.enable = v & 0x10;
      AcknowledgeIrq(kIrqBoard);
      break;
    case 0xE800:
      SetMirroringField(v);
      break;
    case 0xF800:
      MapPrg16(0, v & 0x7F);
      break;
    default:
      break;
  }
}

void Mapper67OnScanline() {
  if (!Mapper67.enable || !CountedLine()) return;
  Mapper67.counter--;
  if (Mapper67.counter == 0xF6) {
    Mapper67.counter = Mapper67.reload;
    RequestIrq(kIrqBoard);
  }
}

// ---- 68: Sunsoft-4 -------------------------------------------------------------------
struct Mapper68State {
  u8 rom_name_tables;  // source flag: name tables from pattern ROM
  u8 mirroring;        // 2 bits
  u8 name_table[2];
};
Mapper68State Mapper68;

void Mapper68UpdateNameTables() {
  if (!Mapper68.rom_name_tables || !HasChrRom()) {
    SetMirroringField(Mapper68.mirroring);
    return;
  }
  // Registers per name table $2000, $2400, $2800, $2C00 by mirroring value;
  // the banks lie in the second 128 KB of pattern ROM, wrapped on smaller ROMs.
  static constexpr u8 kArrangement[4][4] = {
      {0, 1, 0, 1}, {0, 0, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}};
  for (int i = 0; i < 4; i++) {
    MapChr1(8 + i, 128 + Mapper68.name_table[kArrangement[Mapper68.mirroring & 3][i]]);
  }
  RefreshPatternCache();
}

void Mapper68WriteRom(u16 address, u8 v) {
  switch (address) {
    case 0x8000:
    case 0x9000:
    case 0xA000:
    case 0xB000: {
      if (!HasChrRom()) return;
      const int bank2k = (v % (4 * CartHeader.chr_count)) & 0x7F;
      MapChr2(((address >> 12) - 8) * 2, bank2k);
      RefreshPatternCache();
      break;
    }
    case 0xC000:
    case 0xD000:
      Mapper68.name_table[(address >> 12) - 0xC] = v;
      Mapper68UpdateNameTables();
      break;
    case 0xE000:
      Mapper68.rom_name_tables = (v >> 4) & 1;
      Mapper68.mirroring = v & 3;
      Mapper68UpdateNameTables();
      break;
    case 0xF000:
      MapPrg16(0, (v % CartHeader.prg_count) & 0x7F);
      break;
    default:
      break;
  }
}

// ---- 69: FME-7 -------------------------------------------------------------------------
// The command is kept across loads (Init leaves it alone).
struct Mapper69State {
  u8 command;  // 4 bits
  u32 counter;  // 16-bit range
  u8 enable;    // any non-zero value enables
};
Mapper69State Mapper69;

void Mapper69WriteRom(u16 address, u8 v) {
  if (address >= 0xC000) {  // the sound port: select at $C000-$DFFF, data at $E000-$FFFF
    Sunsoft5bSoundWrite(address & 0xE000, v);
    return;
  }
  if (address == 0x8000) {
    Mapper69.command = v & 0xF;
    return;
  }
  if (address != 0xA000) return;
  const u8 command = Mapper69.command;
  if (command <= 7) {
    if (!HasChrRom()) return;
    MapChr1(command, v);
    RefreshPatternCache();
  } else if (command >= 9 && command <= 11) {
    MapPrg8(command - 9, v);
  } else if (command == 12) {
    SetMirroringField(v);
  } else if (command == 13) {
    Mapper69.enable = v;
    AcknowledgeIrq(kIrqBoard);
  } else if (command == 14) {
    Mapper69.counter = (Mapper69.counter & 0xFF00) | v;
  } else if (command == 15) {
    Mapper69.counter = (Mapper69.counter & 0x00FF) | u32(v << 8);
  }
  // Command 8 ($6000 RAM/ROM switch) is ignored.
}

// Runs down once; then requests on every line until disabled or reloaded.
void Mapper69OnScanline() {
  if (!Mapper69.enable) return;
  if (Mapper69.counter > 113) {
    Mapper69.counter -= 113;
    return;
  }
  RequestIrq(kIrqBoard);
  Mapper69.counter = 0;
}

}  // namespace

void Mapper67Init() {
  BeginBoardInit(Mapper67Init, {.WriteRom = Mapper67WriteRom, .OnScanline = Mapper67OnScanline},
                 StateOf(Mapper67));
  MapPrgFirstAndLast16();
  if (HasChrRom()) {
    const int cb = ChrBanks1();
    for (int i = 0; i < 4; i++) {
      MapChr1(i, i);
      MapChr1(4 + i, cb - 4 + i);
    }
    RefreshPatternCache();
  }
  Mapper67 = {};
  SetInterruptWiring(1, 1);
}

void Mapper68Init() {
  BeginBoardInit(Mapper68Init, {.WriteRom = Mapper68WriteRom}, StateOf(Mapper68));
  MapPrgFirstAndLast16();
  Mapper68 = {};
  SetInterruptWiring(1, 1);
}

void Mapper69Init() {
  BeginBoardInit(Mapper69Init, {.WriteRom = Mapper69WriteRom, .OnScanline = Mapper69OnScanline},
                 StateOf(Mapper69));
  MapPrgFirstAndLast16();
  ShowChrRun8(0);
  Mapper69.counter = 0;
  Mapper69.enable = 0;
  SelectCartSound(kCartSound5b);
  SetInterruptWiring(1, 1);
}
