// Mapper 96: 32 KB of pattern RAM on the board, no pattern ROM. A latch
// written at $8000-$FFFF picks a 32 KB program bank and the 16 KB half of
// the pattern RAM in use; within the half, $0000-$0FFF shows the 4 KB page
// picked by a second latch taken from name-table fetch addresses
// ($2000-$2FFF, bits 8-9) and $1000-$1FFF always the half's last page.
//
// The renderer announces pattern fetches only, never name-table fetches,
// so with it the second latch keeps its power-on value 0.
#include <cstring>
#include <span>

#include "cpu/cpu.h"
#include "mappers/board_ram.h"
#include "mappers/boards.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

namespace {

// The board's pattern RAM: eight 4 KB pages, apart from PpuRam (name tables
// and palette never share it).
constexpr int kMapper96PageSize = 0x1000;
u8 Mapper96Ram[8 * kMapper96PageSize];

struct Mapper96State {
  u8 outer;  // 16 KB half: pages 0-3 or 4-7
  u8 latch;  // page of the half shown at $0000-$0FFF
};
Mapper96State Mapper96;

void Mapper96MapPage(int firstSlot, int page) {
  for (int i = 0; i < 4; i++) {
    PpuBank[firstSlot + i] = Mapper96Ram + page * kMapper96PageSize + i * 0x400;
  }
}

void Mapper96PatternUpdate() {
  // One bit of outer half, two of page (as the registers hold them).
  const int half = (Mapper96.outer & 1) * 4;
  Mapper96MapPage(0, half + (Mapper96.latch & 3));
  Mapper96MapPage(4, half + 3);
  RefreshPatternCache();
}

void Mapper96WriteRom(u16, u8 v) {
  MapPrg32(v & 3);
  Mapper96.outer = (v >> 2) & 1;
  Mapper96PatternUpdate();
}

void Mapper96OnPatternFetch(u16 address) {
  if ((address >> 12) != 2) return;
  Mapper96.latch = (address >> 8) & 3;
  Mapper96PatternUpdate();
}

}  // namespace

// Exposed so that window checks can tell the board's memory from a stray pointer.
std::span<u8> Mapper96PatternRam() { return Mapper96Ram; }

void Mapper96Init() {
  BeginBoardInit(Mapper96Init,
                 {.WriteRom = Mapper96WriteRom, .OnPatternFetch = Mapper96OnPatternFetch},
                 StateOf(Mapper96, Mapper96Ram));
  MapPrg32(0);
  // The game fills the pattern RAM before use; start from a known state.
  std::memset(Mapper96Ram, 0, sizeof Mapper96Ram);
  Mapper96 = {};
  Mapper96PatternUpdate();
  SetMirroring(kMirrorSingleLow);
  SetInterruptWiring(1, 1);
}
