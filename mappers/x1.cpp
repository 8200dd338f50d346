// Mappers 80 and 82, the X1-005 and X1-017 boards: one register per address
// at $7EF0 upward in the save area. The chips' internal RAM is not modelled;
// $6000-$7FFF stays plain SaveRam and every register write lands there too.
//
// Without pattern ROM the pattern registers are ignored and the pattern
// windows stay on PpuRam. The second half of a 2 KB pattern register wraps
// into the image like any other bank number.
#include "cpu/cpu.h"
#include "mappers/boards.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

namespace {

// ---- 80: X1-005 ---------------------------------------------------------------
void Mapper80WriteSram(u16 address, u8 v) {
  switch (address) {
    case 0x7EF0:
    case 0x7EF1:
      if (!HasChrRom()) return;
      // The written value is the first 1 KB bank, odd values included.
      MapChrRun((address - 0x7EF0) * 2, v & 0x7F, 2);
      RefreshPatternCache();
      break;
    case 0x7EF2:
    case 0x7EF3:
    case 0x7EF4:
    case 0x7EF5:
      ShowChr1(4 + (address - 0x7EF2), v);
      break;
    case 0x7EF6: SetMirroring(v & 1); break;
    case 0x7EFA:
    case 0x7EFB: MapPrg8(0, v); break;
    case 0x7EFC:
    case 0x7EFD: MapPrg8(1, v); break;
    case 0x7EFE:
    case 0x7EFF: MapPrg8(2, v); break;
    default: break;
  }
}

// ---- 82: X1-017 ---------------------------------------------------------------
// Swap (bit 1 of the last $7EF6 value) decides which pattern table the
// following pattern-register writes land in. It survives loads, as the chip
// keeps it.
u8 Mapper82Swap;

void Mapper82WriteSram(u16 address, u8 v) {
  // Pattern table halves: the 2 KB registers' half and the 1 KB registers' half.
  const int twoK = Mapper82Swap ? 4 : 0;
  const int oneK = 4 - twoK;
  switch (address) {
    case 0x7EF0:
    case 0x7EF1:
      if (!HasChrRom()) return;
      MapChr2(twoK + (address - 0x7EF0) * 2, v >> 1);
      RefreshPatternCache();
      break;
    case 0x7EF2:
    case 0x7EF3:
    case 0x7EF4:
    case 0x7EF5:
      ShowChr1(oneK + (address - 0x7EF2), v);
      break;
    case 0x7EF6:
      Mapper82Swap = v & 2;
      SetMirroring((v & 1) ? kMirrorVertical : kMirrorHorizontal);
      break;
    case 0x7EFA:
    case 0x7EFB:
    case 0x7EFC: MapPrg8(address - 0x7EFA, v >> 2); break;
    default: break;
  }
}

}  // namespace

void Mapper80Init() {
  BeginBoardInit(Mapper80Init, {.WriteSram = Mapper80WriteSram});
  MapPrgFirstAndLast16();
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper82Init() {
  BeginBoardInit(Mapper82Init, {.WriteSram = Mapper82WriteSram}, StateOf(Mapper82Swap));
  MapPrgFirstAndLast16();
  ShowChrRun8(0);
  SetMirroring(kMirrorVertical);
  SetInterruptWiring(1, 1);
}
