// Mapper 105: a serial port (five one-bit writes load a 5-bit register, bit
// 7 restarts the sequence) in front of two 128 KB program chips, and a play
// timer that counts processor cycles frame by frame and raises IRQs once it
// reaches a fixed threshold. The first two writes never switch a program
// bank. Pattern memory is the pattern RAM; the board leaves those windows
// alone.
#include "core/frame.h"
#include "cpu/cpu.h"
#include "mappers/boards.h"
#include "mappers/mapper.h"

namespace {

// The timer advances by one frame's processor cycles at line 0. The board
// counts its own frame length, not the frame loop's 113 x 263.
constexpr u32 kBoard105CyclesPerFrame = 29781;
// Requests come while timer bits 25-28 are all set.
constexpr u32 kBoard105TimerShift = 25;

struct Board105State {
  // r0 name tables and modes, r1 first-chip bank and timer hold, r2 unused,
  // r3 second-chip bank.
  u8 r[4];
  u8 shift;        // bits collected so far
  u8 count;        // writes collected, 0-4
  u8 writes_seen;  // 0-2: writes taken before banking starts
  u32 timer;
  u8 timer_on;
};

Board105State Board105;

void Board105Mirroring() {
  const u8 r0 = Board105.r[0];
  if (r0 & 2) {
    SetMirroring((r0 & 1) ? kMirrorHorizontal : kMirrorVertical);
  } else {
    SetMirroring((r0 & 1) ? kMirrorSingleLow : kMirrorSingleHigh);
  }
}

void Board105PrgUpdate() {
  const u8 r0 = Board105.r[0], r1 = Board105.r[1], r3 = Board105.r[3];
  if (!(r1 & 8)) {
    // 32 KB bank (r1 >> 1) & 3 of the first chip.
    for (int i = 0; i < 4; i++) MapPrg8(i, 2 * (r1 & 6) + i);
  } else if (!(r0 & 8)) {
    // 32 KB bank (r3 >> 1) & 3 of the second chip.
    for (int i = 0; i < 4; i++) MapPrg8(i, 16 + 2 * (r3 & 6) + i);
  } else {
    // 16 KB switched at $8000 or $C000, the other half fixed.
    const int bank = 16 + 2 * (r3 & 7);
    const bool switchLow = r0 & 4;
    MapPrg8(0, switchLow ? bank : 16);
    MapPrg8(1, switchLow ? bank + 1 : 17);
    MapPrg8(2, switchLow ? 30 : bank);
    MapPrg8(3, switchLow ? 31 : bank + 1);
  }
}

void Board105WriteRom(u16 address, u8 v) {
  const int j = (address >> 13) & 3;
  if (v & 0x80) {
    Board105.shift = 0;
    Board105.count = 0;
    if (j == 0) Board105.r[0] |= 0x0C;
  } else {
    Board105.shift = u8(Board105.shift | ((v & 1) << Board105.count));
    if (++Board105.count == 5) {
      Board105.r[j] = Board105.shift & 0x1F;
      Board105.shift = 0;
      Board105.count = 0;
    }
  }
  Board105Mirroring();
  if (Board105.writes_seen < 2) {
    Board105.writes_seen++;
    return;
  }
  Board105PrgUpdate();
  if (Board105.r[1] & 0x10) {
    Board105.timer = 0;
    Board105.timer_on = 0;
  } else {
    Board105.timer_on = 1;
  }
}

// Once per frame, at line 0. Nothing acknowledges the request: it repeats
// every frame while the threshold bits stay set.
void Board105OnScanline() {
  if (ScanLine != 0) return;
  if (Board105.timer_on) Board105.timer += kBoard105CyclesPerFrame;
  if (((Board105.timer >> kBoard105TimerShift) & 0xF) == 0xF) RequestIrq(kIrqBoard);
}

}  // namespace

void Mapper105Init() {
  BeginBoardInit(Mapper105Init, {.WriteRom = Board105WriteRom, .OnScanline = Board105OnScanline});
  Board105 = {};
  Board105.r[0] = 0x0C;
  Board105.r[3] = 0x10;
  for (int i = 0; i < 4; i++) MapPrg8(i, i);
  SetInterruptWiring(1, 1);
}
