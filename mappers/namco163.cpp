// Mapper 19, the Namco 163 board: eight 1 KB pattern registers and four
// name-table registers that select pattern ROM, the board's pattern RAM or
// the console's name-table pages; three 8 KB program registers; and a 15-bit
// counter of processor cycles that requests an IRQ at its top. The wavetable
// sound's ports ($4800 data, $F800 address, $E000 bit 6) go to its chip
// (apu/sound_n163.cpp).
//
// Without pattern ROM every pattern register selects its own page of the
// board's RAM and every name-table register a PpuRam name-table page.
#include "apu/cartridge_sound.h"
#include "cpu/cpu.h"
#include "mappers/board_ram.h"
#include "mappers/boards.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

namespace {

// Only the ROM-only flag is reset by Init; the counter, its enable and the
// pattern RAM keep their values across a re-initialisation.
struct Mapper19State {
  u8 rom_only;    // bit 6 of the last $E800 write: $E0-$FF select ROM too
  int counter;    // 15 bits, counts processor cycles up
  u8 counter_on;  // 0 or 1
  u8 pattern_ram[8 * 0x400];
};
Mapper19State Mapper19;

// A register value selects pattern ROM below $E0, or always with the flag.
bool Mapper19SelectsRom(u8 v) { return HasChrRom() && (v < 0xE0 || Mapper19.rom_only); }

void Mapper19WriteRom(u16 address, u8 v) {
  const u16 a = address & 0xF800;
  if (a < 0xC000) {
    const int n = (a - 0x8000) >> 11;  // $8000, $8800, ..., $B800
    PpuBank[n] = Mapper19SelectsRom(v) ? ChrBank1(v) : Mapper19.pattern_ram + n * 0x400;
    RefreshPatternCache();
    return;
  }
  if (a < 0xE000) {
    const int n = (a - 0xC000) >> 11;  // $C000, $C800, $D000, $D800
    if (Mapper19SelectsRom(v)) {
      PpuBank[8 + n] = ChrBank1(v);  // pattern ROM as a name table
    } else {
      MapPpuRamPage(8 + n, 8 + (v & 1));
    }
    return;
  }
  switch (a) {
    case 0xE000:
      MapPrg8(0, v & 0x3F);
      Namco163SoundSwitch(v);
      break;
    case 0xE800:
      MapPrg8(1, v & 0x3F);
      Mapper19.rom_only = (v >> 6) & 1;
      break;
    case 0xF000: MapPrg8(2, v & 0x3F); break;
    default: Namco163WriteAddress(v); break;  // $F800
  }
}

void Mapper19WriteExp(u16 address, u8 v) {
  switch (address & 0xF800) {
    case 0x5000: Mapper19.counter = (Mapper19.counter & 0x7F00) | v; AcknowledgeIrq(kIrqBoard); break;
    case 0x5800:
      Mapper19.counter = (Mapper19.counter & 0x00FF) | ((v & 0x7F) << 8);
      Mapper19.counter_on = v >> 7;
      AcknowledgeIrq(kIrqBoard);
      break;
    case 0x4800: Namco163WriteData(v); break;
    default: break;
  }
}

u8 Mapper19ReadExp(u16 address) {
  switch (address & 0xF800) {
    case 0x5000: return u8(Mapper19.counter);
    case 0x5800: return u8((Mapper19.counter >> 8) & 0x7F);
    case 0x4800: return Namco163ReadData();
    default: return DefaultReadExp(address);
  }
}

// 113 processor cycles per line; at the top the request repeats every line
// until the game rewrites the counter or clears the enable.
void Mapper19OnScanline() {
  if (!Mapper19.counter_on) return;
  if (Mapper19.counter >= 0x7FFF - 113) {
    Mapper19.counter = 0x7FFF;
    RequestIrq(kIrqBoard);
  } else {
    Mapper19.counter += 113;
  }
}

}  // namespace

std::span<u8> Mapper19PatternRam() { return Mapper19.pattern_ram; }

void Mapper19Init() {
  BeginBoardInit(Mapper19Init,
                 {.WriteRom = Mapper19WriteRom,
                  .WriteExp = Mapper19WriteExp,
                  .ReadExp = Mapper19ReadExp,
                  .OnScanline = Mapper19OnScanline},
                 StateOf(Mapper19));
  MapPrgFirstAndLast16();
  if (HasChrRom()) {
    MapChrRun(0, ChrBanks1() - 8, 8);
    RefreshPatternCache();
  }
  Mapper19.rom_only = 0;
  SelectCartSound(kCartSoundN163);
  SetInterruptWiring(1, 1);
}
