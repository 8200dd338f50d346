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
#include "ppu/ppu.h"

namespace {

// ---- 109 ---------------------------------------------------------------------------
struct Board109State {
  u8 command;  // the whole byte
  u8 r[4];     // 1 KB banks of $0000-$0FFF
  u8 r4;       // bit 4 of window 3
  u8 r6;       // bit 3 of windows 1, 2, 3
};
Board109State Board109;

void Board109PatternUpdate() {
  if (!HasChrRom()) return;
  const Board109State& s = Board109;
  MapChr1(0, s.r[0]);
  MapChr1(1, s.r[1] | ((s.r6 << 3) & 8));
  MapChr1(2, s.r[2] | ((s.r6 << 2) & 8));
  MapChr1(3, s.r[3] | ((s.r6 << 1) & 8) | (s.r4 * 16));
  // $1000-$1FFF: the last 4 KB of the pattern ROM for ever.
  for (int i = 0; i < 4; i++) MapChr1(4 + i, ChrBanks1() - 4 + i);
  RefreshPatternCache();
}

void Board109WriteExp(u16 address, u8 v) {
  if (address == 0x4100) {
    Board109.command = v;
    return;
  }
  if (address != 0x4101) return;
  switch (Board109.command) {
    case 0:
    case 1:
    case 2:
    case 3:
      Board109.r[Board109.command] = v;
      Board109PatternUpdate();
      break;
    case 4:
      Board109.r4 = v & 1;
      Board109PatternUpdate();
      break;
    case 5: MapPrgRun(0, v & 7, 4); break;  // 32 KB moving in 8 KB steps
    case 6:
      Board109.r6 = v & 7;
      Board109PatternUpdate();
      break;
    case 7: SetMirroring((v & 1) ? kMirrorHorizontal : kMirrorVertical); break;
    default: break;
  }
}

// ---- 110 ---------------------------------------------------------------------------
struct Board110State {
  u8 command;  // 3 bits
  u8 bank;     // 8 KB pattern bank
};
Board110State Board110;

void Board110PatternUpdate() {
  if (!HasChrRom()) return;
  for (int i = 0; i < 8; i++) MapChr1(i, 8 * Board110.bank + i);
  RefreshPatternCache();
}

void Board110WriteExp(u16 address, u8 v) {
  if (address == 0x4100) {
    Board110.command = v & 7;
    return;
  }
  if (address != 0x4101) return;
  switch (Board110.command) {
    case 0: Board110.bank = v & 1; break;
    case 2: Board110.bank = v; break;
    case 4: Board110.bank = u8(Board110.bank | (2 * v)); break;
    case 6: Board110.bank = u8(Board110.bank | (4 * v)); break;
    case 5: MapPrg32(v); return;
    default: return;
  }
  Board110PatternUpdate();
}

// ---- 134 ---------------------------------------------------------------------------
// Kept across loads; Init maps the first banks without looking at them.
struct Board134State {
  u8 command;  // 3 bits
  u8 prg;      // 32 KB bank, 3 bits
  u8 chr;      // 8 KB bank, 5 bits
};
Board134State Board134;

void Board134WriteExp(u16 address, u8 v) {
  switch (address & 0x4101) {
    case 0x4100: Board134.command = v & 7; break;
    case 0x4101:
      switch (Board134.command) {
        case 0:
          Board134.prg = 0;
          Board134.chr = 3;
          break;
        case 4: Board134.chr = u8(((v & 7) << 2) | (Board134.chr & 3)); break;
        case 5: Board134.prg = v & 7; break;
        case 6: Board134.chr = u8((Board134.chr & 0x1C) | (v & 3)); break;
        case 7: SetMirroring((v & 1) ? kMirrorHorizontal : kMirrorVertical); break;
        default: break;
      }
      break;
    default: break;
  }
  // Every call re-applies the banks, pad strobes at $4016 included.
  MapPrg32(Board134.prg);
  if (HasChrRom()) {
    for (int i = 0; i < 8; i++) MapChr1(i, 8 * Board134.chr + i);
    RefreshPatternCache();
  }
}

// ---- 135 ---------------------------------------------------------------------------
struct Board135State {
  u8 command;  // 3 bits
  u8 r[5];     // 3 bits each: 2 KB banks of the four windows, r4 the high bits
};
Board135State Board135;

void Board135PatternUpdate() {
  if (!HasChrRom()) return;
  const u8* r = Board135.r;
  const int high = r[4] << 4;
  // 2 KB bank numbers of the windows at $0000, $0800, $1000, $1800.
  const int w[4] = {(r[0] << 1) | high, (r[1] << 1) | 1 | high, (r[2] << 1) | high,
                    (r[3] << 1) | 1 | high};
  for (int j = 0; j < 4; j++) {
    MapChr1(2 * j, 2 * w[j]);
    MapChr1(2 * j + 1, 2 * w[j] + 1);
  }
  RefreshPatternCache();
}

void Board135WriteExp(u16 address, u8 v) {
  switch (address & 0x4101) {
    case 0x4100: Board135.command = v & 7; break;
    case 0x4101:
      if (Board135.command <= 4) {
        Board135.r[Board135.command] = v & 7;
        Board135PatternUpdate();
      } else if (Board135.command == 5) {
        // The remainder by 7: 7 selects bank 0, 32 KB bank 7 is never reached.
        MapPrg32(v % 7);
      } else if (Board135.command == 7) {
        static constexpr MirrorOrder kOrder = {kMirrorSingleHigh, kMirrorHorizontal,
                                               kMirrorVertical, kMirrorSingleHigh};
        SetMirroringField(v >> 1, kOrder);
      }
      break;
    default: break;
  }
}

}  // namespace

void Mapper109Init() {
  BeginBoardInit(Mapper109Init, {.WriteExp = Board109WriteExp});
  MapPrg32(0);
  Board109 = {};
  Board109PatternUpdate();
  SetInterruptWiring(1, 1);
}

void Mapper110Init() {
  BeginBoardInit(Mapper110Init, {.WriteExp = Board110WriteExp});
  MapPrg32(0);
  Board110 = {};
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper134Init() {
  BeginBoardInit(Mapper134Init, {.WriteExp = Board134WriteExp});
  MapPrg32(0);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper135Init() {
  BeginBoardInit(Mapper135Init, {.WriteExp = Board135WriteExp});
  MapPrg32(0);
  Board135 = {};
  Board135PatternUpdate();
  SetInterruptWiring(1, 1);
}
