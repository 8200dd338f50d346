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
#include "mappers/boards.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

namespace {

// The board's pattern RAM: eight 4 KB pages, apart from PpuRam (name tables
// and palette never share it).
constexpr int kBoard96PageSize = 0x1000;
u8 Board96Ram[8 * kBoard96PageSize];

struct Board96State {
  u8 outer;  // 16 KB half: pages 0-3 or 4-7
  u8 latch;  // page of the half shown at $0000-$0FFF
};
Board96State Board96;

void Board96MapPage(int firstSlot, int page) {
  for (int i = 0; i < 4; i++) {
    PpuBank[firstSlot + i] = Board96Ram + page * kBoard96PageSize + i * 0x400;
  }
}

void Board96PatternUpdate() {
  Board96MapPage(0, Board96.outer * 4 + Board96.latch);
  Board96MapPage(4, Board96.outer * 4 + 3);
  RefreshPatternCache();
}

void Board96WriteRom(u16, u8 v) {
  for (int i = 0; i < 4; i++) MapPrg8(i, 4 * (v & 3) + i);
  Board96.outer = (v >> 2) & 1;
  Board96PatternUpdate();
}

void Board96OnPatternFetch(u16 address) {
  if ((address >> 12) != 2) return;
  Board96.latch = (address >> 8) & 3;
  Board96PatternUpdate();
}

}  // namespace

// Exposed so that window checks can tell the board's memory from a stray pointer.
std::span<u8> Board96PatternRam() { return Board96Ram; }

void Mapper96Init() {
  BeginBoardInit(Mapper96Init, {.WriteRom = Board96WriteRom,
                 .OnPatternFetch = Board96OnPatternFetch});
  for (int i = 0; i < 4; i++) MapPrg8(i, i);
  // The game fills the pattern RAM before use; start from a known state.
  std::memset(Board96Ram, 0, sizeof Board96Ram);
  Board96 = {};
  Board96PatternUpdate();
  SetMirroring(kMirrorSingleLow);
  SetInterruptWiring(1, 1);
}
