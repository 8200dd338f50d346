// Mappers 76 and 88: a command byte at exactly $8000 picks the bank that
// the data byte at exactly $8001 loads. $8000 and $A000 switch in 8 KB
// steps, $C000-$FFFF stays on the last 16 KB. Board 76 switches four 2 KB
// pattern windows; board 88 two 2 KB windows below $1000 and four 1 KB
// windows from the upper 64 KB of the pattern ROM above, plus a one-screen
// register at $C000.
//
// Without pattern ROM the pattern commands are ignored and the pattern
// windows stay on PpuRam.
#include "cpu/cpu.h"
#include "mappers/boards.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

namespace {

// ---- 76 -------------------------------------------------------------------------
// The command survives loads, as the board's latch does.
u8 Mapper76Command;

void Mapper76WriteRom(u16 address, u8 v) {
  if (address == 0x8000) {
    Mapper76Command = v;
    return;
  }
  if (address != 0x8001) return;
  const int target = Mapper76Command & 7;
  if (target >= 2 && target <= 5) {
    if (!HasChrRom()) return;
    const int c = 2 * (v & 0x7F);
    const int slot = (target - 2) * 2;
    MapChrRun(slot, c, 2);
    RefreshPatternCache();
  } else if (target >= 6) {
    MapPrg8(target - 6, v);
  }
}

// ---- 88 -------------------------------------------------------------------------
u8 Mapper88Command;

void Mapper88WriteRom(u16 address, u8 v) {
  if (address == 0x8000) {
    Mapper88Command = v;
    return;
  }
  if (address == 0xC000) {
    SetMirroring(v != 0 ? kMirrorSingleHigh : kMirrorSingleLow);
    return;
  }
  if (address != 0x8001) return;
  const int target = Mapper88Command & 7;
  if (target >= 6) {
    MapPrg8(target - 6, v);
    return;
  }
  if (!HasChrRom()) return;
  if (target <= 1) {
    MapChr1(target * 2, v & 0xFE);
    MapChr1(target * 2 + 1, v | 1);
  } else {
    // The second pattern table comes from the upper 64 KB.
    MapChr1(4 + (target - 2), v + 64);
  }
  RefreshPatternCache();
}

}  // namespace

void Mapper76Init() {
  BeginBoardInit(Mapper76Init, {.WriteRom = Mapper76WriteRom}, StateOf(Mapper76Command));
  MapPrgFirstAndLast16();
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper88Init() {
  BeginBoardInit(Mapper88Init, {.WriteRom = Mapper88WriteRom}, StateOf(Mapper88Command));
  MapPrgFirstAndLast16();
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}
