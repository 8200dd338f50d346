// Mappers 109, 110, 134 and 135: a command byte written to $4100 picks the
// register the next $4101 write loads. Boards 109 and 110 answer at exactly
// $4100/$4101; boards 134 and 135 decode address & $4101, so every address
// of the expansion area with the same bits 0, 8 and 14 reaches them.
//
// Without pattern ROM the pattern registers are stored but map nothing; the
// pattern windows stay on PpuRam.
#include "cpu/cpu.h"
#include "mappers/boards.h"
#include "mappers/mapper.h"
#include "mappers/port4100.h"
#include "ppu/ppu.h"

namespace {

// ---- 109 ---------------------------------------------------------------------------
struct Mapper109State {
  u8 command;  // the whole byte
  u8 r[4];     // 1 KB banks of $0000-$0FFF
  u8 r4;       // bit 4 of window 3
  u8 r6;       // bit 3 of windows 1, 2, 3
};
Mapper109State Mapper109;

void Mapper109PatternUpdate() {
  if (!HasChrRom()) return;
  const Mapper109State& s = Mapper109;
  MapChr1(0, s.r[0]);
  MapChr1(1, s.r[1] | ((s.r6 << 3) & 8));
  MapChr1(2, s.r[2] | ((s.r6 << 2) & 8));
  MapChr1(3, s.r[3] | ((s.r6 << 1) & 8) | (s.r4 * 16));
  // $1000-$1FFF: the last 4 KB of the pattern ROM for ever.
  MapChrRun(4, ChrBanks1() - 4, 4);
  RefreshPatternCache();
}

void Mapper109WriteExp(u16 address, u8 v) {
  if (!PortDataWrite(Mapper109.command, address, v, kPortExact)) return;
  switch (Mapper109.command) {
    case 0:
    case 1:
    case 2:
    case 3:
      Mapper109.r[Mapper109.command] = v;
      Mapper109PatternUpdate();
      break;
    case 4:
      Mapper109.r4 = v & 1;
      Mapper109PatternUpdate();
      break;
    case 5: MapPrgRun(0, v & 7, 4); break;  // 32 KB moving in 8 KB steps
    case 6:
      Mapper109.r6 = v & 7;
      Mapper109PatternUpdate();
      break;
    case 7: SetMirroring((v & 1) ? kMirrorHorizontal : kMirrorVertical); break;
    default: break;
  }
}

// ---- 110 ---------------------------------------------------------------------------
struct Mapper110State {
  u8 command;  // 3 bits
  u8 bank;     // 8 KB pattern bank
};
Mapper110State Mapper110;

void Mapper110PatternUpdate() { ShowChrRun8(8 * Mapper110.bank); }

void Mapper110WriteExp(u16 address, u8 v) {
  if (!PortDataWrite(Mapper110.command, address, v, kPortExact, 7)) return;
  switch (Mapper110.command) {
    case 0: Mapper110.bank = v & 1; break;
    case 2: Mapper110.bank = v; break;
    case 4: Mapper110.bank = u8(Mapper110.bank | (2 * v)); break;
    case 6: Mapper110.bank = u8(Mapper110.bank | (4 * v)); break;
    case 5: MapPrg32(v); return;
    default: return;
  }
  Mapper110PatternUpdate();
}

// ---- 134 ---------------------------------------------------------------------------
// Kept across loads; Init maps the first banks without looking at them.
struct Mapper134State {
  u8 command;  // 3 bits
  u8 prg;      // 32 KB bank, 3 bits
  u8 chr;      // 8 KB bank, 5 bits
};
Mapper134State Mapper134;

void Mapper134WriteExp(u16 address, u8 v) {
  if (PortDataWrite(Mapper134.command, address, v, kPortBits, 7)) {
    switch (Mapper134.command) {
      case 0:
        Mapper134.prg = 0;
        Mapper134.chr = 3;
        break;
      case 4: Mapper134.chr = u8(((v & 7) << 2) | (Mapper134.chr & 3)); break;
      case 5: Mapper134.prg = v & 7; break;
      case 6: Mapper134.chr = u8((Mapper134.chr & 0x1C) | (v & 3)); break;
      case 7: SetMirroring((v & 1) ? kMirrorHorizontal : kMirrorVertical); break;
      default: break;
    }
  }
  // Every call re-applies the banks, pad strobes at $4016 included.
  MapPrg32(Mapper134.prg);
  ShowChrRun8(8 * Mapper134.chr);
}

// ---- 135 ---------------------------------------------------------------------------
struct Mapper135State {
  u8 command;  // 3 bits
  u8 r[5];     // 3 bits each: 2 KB banks of the four windows, r4 the high bits
};
Mapper135State Mapper135;

void Mapper135PatternUpdate() {
  if (!HasChrRom()) return;
  const u8* r = Mapper135.r;
  const int high = r[4] << 4;
  // 2 KB bank numbers of the windows at $0000, $0800, $1000, $1800.
  const int w[4] = {(r[0] << 1) | high, (r[1] << 1) | 1 | high, (r[2] << 1) | high,
                    (r[3] << 1) | 1 | high};
  for (int j = 0; j < 4; j++) MapChr2(2 * j, w[j]);
  RefreshPatternCache();
}

void Mapper135WriteExp(u16 address, u8 v) {
  if (!PortDataWrite(Mapper135.command, address, v, kPortBits, 7)) return;
  if (Mapper135.command <= 4) {
    Mapper135.r[Mapper135.command] = v & 7;
    Mapper135PatternUpdate();
  } else if (Mapper135.command == 5) {
    // The remainder by 7: 7 selects bank 0, 32 KB bank 7 is never reached.
    MapPrg32(v % 7);
  } else if (Mapper135.command == 7) {
    static constexpr MirrorOrder kOrder = {kMirrorSingleHigh, kMirrorHorizontal, kMirrorVertical,
                                           kMirrorSingleHigh};
    SetMirroringField(v >> 1, kOrder);
  }
}

void Mapper134Remap() {
  MapPrg32(Mapper134.prg);
  ShowChrRun8(8 * Mapper134.chr);
}

}  // namespace

void Mapper109Init() {
  BeginBoardInit(Mapper109Init, {.WriteExp = Mapper109WriteExp}, StateOf(Mapper109));
  MapPrg32(0);
  Mapper109 = {};
  Mapper109PatternUpdate();
  SetInterruptWiring(1, 1);
}

void Mapper110Init() {
  BeginBoardInit(Mapper110Init, {.WriteExp = Mapper110WriteExp}, StateOf(Mapper110));
  MapPrg32(0);
  Mapper110 = {};
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper134Init() {
  BeginBoardInit(Mapper134Init, {.WriteExp = Mapper134WriteExp},
                 StateOf(Mapper134).WithRemap(Mapper134Remap));
  MapPrg32(0);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper135Init() {
  BeginBoardInit(Mapper135Init, {.WriteExp = Mapper135WriteExp}, StateOf(Mapper135));
  MapPrg32(0);
  Mapper135 = {};
  Mapper135PatternUpdate();
  SetInterruptWiring(1, 1);
}
