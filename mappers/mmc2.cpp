// Mappers 9 (MMC2) and 10 (MMC4): each 4 KB pattern table has two bank
// registers and a latch, flipped when the renderer draws tile $FD or $FE of
// that table, which decides which register is shown. The two boards differ
// only in program banking.
//
// Without pattern ROM the register writes are only stored and the latch
// trips move no window: the pattern tables stay on PpuRam.
#include "cpu/cpu.h"
#include "mappers/boards.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

namespace {

struct Mmc2State {
  u8 low_latch;   // $FD or $FE: which register drives $0000-$0FFF
  u8 high_latch;  // the same for $1000-$1FFF
  // The four registers, each as the first 1 KB bank of its 4 KB bank.
  u8 low_fd, low_fe, high_fd, high_fe;
};

Mmc2State Mapper9;
Mmc2State Mapper10;

// The 4 KB bank of a register value, reduced into the pattern ROM.
int Mmc2ChrBank4(u8 v) { return (v % (2 * CartHeader.chr_count)) & 0x3F; }

// Table `base` (0 or 4) from the 1 KB bank `first`.
void Mmc2ShowTable(int base, int first) {
  if (!HasChrRom()) return;
  MapChrRun(base, first, 4);
  RefreshPatternCache();
}

// $B000-$F000, the same on both boards.
void Mmc2WriteRegister(Mmc2State& s, u16 address, u8 v) {
  if ((address & 0xF000) == 0xF000) {
    SetMirroring((v & 1) ? kMirrorHorizontal : kMirrorVertical);
    return;
  }
  // Without pattern ROM there is no bank count to reduce by: store only.
  const u8 stored = HasChrRom() ? u8(4 * Mmc2ChrBank4(v)) : u8(4 * v);
  switch (address & 0xF000) {
    case 0xB000:
      s.low_fd = stored;
      if (s.low_latch == 0xFD) Mmc2ShowTable(0, s.low_fd);
      break;
    case 0xC000:
      s.low_fe = stored;
      if (s.low_latch == 0xFE) Mmc2ShowTable(0, s.low_fe);
      break;
    case 0xD000:
      s.high_fd = stored;
      if (s.high_latch == 0xFD) Mmc2ShowTable(4, s.high_fd);
      break;
    case 0xE000:
      s.high_fe = stored;
      if (s.high_latch == 0xFE) Mmc2ShowTable(4, s.high_fe);
      break;
    default:
      break;  // $8000, $9000
  }
}

// A drawn background tile: tiles $FD and $FE of a table trip its latch; the
// switch applies from the next tile on.
void Mmc2TripLatch(Mmc2State& s, u16 patternAddress) {
  switch (patternAddress & 0x3FF0) {
    case 0x0FD0: s.low_latch = 0xFD; Mmc2ShowTable(0, s.low_fd); break;
    case 0x0FE0: s.low_latch = 0xFE; Mmc2ShowTable(0, s.low_fe); break;
    case 0x1FD0: s.high_latch = 0xFD; Mmc2ShowTable(4, s.high_fd); break;
    case 0x1FE0: s.high_latch = 0xFE; Mmc2ShowTable(4, s.high_fe); break;
    default: break;
  }
}

void Mmc2PowerOn(Mmc2State& s) {
  s = {};
  s.low_latch = 0xFE;
  s.high_latch = 0xFE;
}

// ---- 9: MMC2, one 8 KB program window -----------------------------------------------
void Mapper9WriteRom(u16 address, u8 v) {
  if ((address & 0xF000) == 0xA000) {
    MapPrg8(0, v);
    return;
  }
  Mmc2WriteRegister(Mapper9, address, v);
}

void Mapper9OnPatternFetch(u16 patternAddress) { Mmc2TripLatch(Mapper9, patternAddress); }

// ---- 10: MMC4, one 16 KB program window -----------------------------------------------
void Mapper10WriteRom(u16 address, u8 v) {
  if ((address & 0xF000) == 0xA000) {
    int k = (2 * (v % CartHeader.prg_count)) & 0xFF;
    MapPrg8(0, k);
    MapPrg8(1, k + 1);
    return;
  }
  Mmc2WriteRegister(Mapper10, address, v);
}

void Mapper10OnPatternFetch(u16 patternAddress) { Mmc2TripLatch(Mapper10, patternAddress); }

}  // namespace

void Mapper9Init() {
  BeginBoardInit(Mapper9Init,
                 {.WriteRom = Mapper9WriteRom, .OnPatternFetch = Mapper9OnPatternFetch},
                 StateOf(Mapper9));
  const int pb = PrgBanks8();
  MapPrg8(0, 0);
  MapPrg8(1, pb - 3);  // wraps on a single 16 KB unit
  MapPrg8(2, pb - 2);
  MapPrg8(3, pb - 1);
  ShowChrRun8(0);
  Mmc2PowerOn(Mapper9);
  SetInterruptWiring(1, 1);
}

void Mapper10Init() {
  BeginBoardInit(Mapper10Init,
                 {.WriteRom = Mapper10WriteRom, .OnPatternFetch = Mapper10OnPatternFetch},
                 StateOf(Mapper10));
  MapPrgFirstAndLast16();
  ShowChrRun8(0);
  Mmc2PowerOn(Mapper10);
  SetInterruptWiring(1, 1);
}
