// Bank forms shared by the latch and multi-game boards (latch8000.cpp,
// latch4020.cpp, multigame*.cpp, single_latch.cpp, reg4100.cpp).
//
// Every window number goes through MapPrg8/MapChr1 on its own, so a run of
// banks that starts near the end of an odd-sized image wraps to its start
// instead of reaching past it, and without pattern ROM the pattern forms do
// nothing (the pattern windows stay on PpuRam). The pattern forms refresh the
// pattern cache themselves.
#pragma once

#include <span>

#include "cpu/cpu.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

// Memory the boards of these files carry themselves and show through their
// windows (exposed so that window checks can tell it from a stray pointer).
std::span<u8> Mapper185BlankPattern();  // 1 KB of $FF: the disconnected pattern ROM
std::span<u8> Mapper188StatusPage();    // 8 KB read at $6000-$7FFF: 3, then zeros
std::span<u8> Mapper235FillPage();      // 8 KB of $FF: an unmapped program selection

namespace {

inline bool HasPatternRom() { return CartHeader.chr_count != 0 && ChrRom != nullptr; }

// The start of every Init: defaults in all slots, the board's Init in its
// own slot, the $6000 read window on SaveRam.
inline void BeginBoardInit(void (*init)()) {
  InstallDefaultHooks();
  MapperHooks.Init = init;
  SramWindow = SaveRam;
}

// ---- Program windows (k counts 8 KB banks) ----------------------------------
// 16 KB unit u at both $8000 and $C000.
inline void MapPrgUnitTwice(int u) {
  MapPrg16(0, u);
  MapPrg16(2, u);
}
// The $6000-$7FFF read window on 8 KB program bank k (reduced).
inline void MapSramWindowToPrg(int k) {
  const int count = PrgBanks8();
  if (!PrgRom || count == 0) return;
  SramWindow = PrgRom + size_t(((k % count) + count) % count) * 0x2000;
}

// ---- Pattern windows (c counts 1 KB banks) ----------------------------------
// Pattern windows 0-7 from 1 KB bank c: banks c .. c+7.
inline void MapChrRun8(int c) {
  if (!HasPatternRom()) return;
  for (int i = 0; i < 8; i++) MapChr1(i, c + i);
  RefreshPatternCache();
}
// Pattern windows 0-7 from 8 KB pattern page p.
inline void MapChrPage8(int p) { MapChrRun8(8 * p); }
// The first 8 KB of pattern ROM, when there is one.
inline void MapFirstChr() { MapChrRun8(0); }

}  // namespace
