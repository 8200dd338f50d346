// Mapper 19, the Namco 163 board: eight 1 KB pattern registers and four
// name-table registers that select pattern ROM, the board's pattern RAM or
// the console's name-table pages; three 8 KB program registers; and a 15-bit
// counter of processor cycles that requests an IRQ at its top. The wavetable
// sound is not emulated.
//
// Without pattern ROM every pattern register selects its own page of the
// board's RAM and every name-table register a PpuRam name-table page.
#include "cpu/cpu.h"
#include "mappers/board_ram.h"
#include "mappers/boards.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

namespace {

// Only the ROM-only flag is reset by Init; the counter, its enable and the
// pattern RAM keep their values across a re-initialisation.
u8 RomOnly;       // bit 6 of the last $E800 write: $E0-$FF select ROM too
int Counter;      // 15 bits, counts processor cycles up
u8 CounterOn;     // 0 or 1
u8 PatternRam[8 * 0x400];

// A register value selects pattern ROM below $E0, or always with the flag.
bool SelectsRom(u8 v) { return HasChrRom() && (v < 0xE0 || RomOnly); }

u8* ChrRomBank(u8 v) { return ChrRom + ((v % ChrBanks1()) & 0xFF) * 0x400; }

void Namco163WriteRom(u16 address, u8 v) {
  const u16 a = address & 0xF800;
  if (a < 0xC000) {
    const int n = (a - 0x8000) >> 11;  // $8000, $8800, ..., $B800
    PpuBank[n] = SelectsRom(v) ? ChrRomBank(v) : PatternRam + n * 0x400;
    RefreshPatternCache();
    return;
  }
  if (a < 0xE000) {
    const int n = (a - 0xC000) >> 11;  // $C000, $C800, $D000, $D800
    if (SelectsRom(v)) {
      PpuBank[8 + n] = ChrRomBank(v);  // pattern ROM as a name table
    } else {
      MapPpuRamPage(8 + n, 8 + (v & 1));
    }
    return;
  }
  switch (a) {
    case 0xE000: MapPrg8(0, v & 0x3F); break;
    case 0xE800:
      MapPrg8(1, v & 0x3F);
      RomOnly = (v >> 6) & 1;
      break;
    case 0xF000: MapPrg8(2, v & 0x3F); break;
    default: break;  // $F800: the sound address port
  }
}

void Namco163WriteExp(u16 address, u8 v) {
  switch (address & 0xF800) {
    case 0x5000: Counter = (Counter & 0x7F00) | v; break;
    case 0x5800:
      Counter = (Counter & 0x00FF) | ((v & 0x7F) << 8);
      CounterOn = v >> 7;
      break;
    default: break;  // $4800: the sound data port
  }
}

u8 Namco163ReadExp(u16 address) {
  switch (address & 0xF800) {
    case 0x5000: return u8(Counter);
    case 0x5800: return u8((Counter >> 8) & 0x7F);
    default: return DefaultReadExp(address);
  }
}

// 113 processor cycles per line; at the top the request repeats every line
// until the game rewrites the counter or clears the enable.
void Namco163OnScanline() {
  if (!CounterOn) return;
  if (Counter >= 0x7FFF - 113) {
    Counter = 0x7FFF;
    RequestIrq(kIrqBoard);
  } else {
    Counter += 113;
  }
}

}  // namespace

std::span<u8> Namco163PatternRam() { return PatternRam; }

void Mapper19Init() {
  BeginBoardInit(Mapper19Init, {.WriteRom = Namco163WriteRom,
                 .WriteExp = Namco163WriteExp,
                 .ReadExp = Namco163ReadExp,
                 .OnScanline = Namco163OnScanline});
  MapPrgFirstAndLast16();
  if (HasChrRom()) {
    for (int i = 0; i < 8; i++) MapChr1(i, ChrBanks1() - 8 + i);
    RefreshPatternCache();
  }
  RomOnly = 0;
  SetInterruptWiring(1, 1);
}
