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
constexpr u32 kMapper105CyclesPerFrame = 29781;
// Requests come while timer bits 25-28 are all set.
constexpr u32 kMapper105TimerShift = 25;

struct Mapper105State {
  // r0 name tables and modes, r1 first-chip bank and timer hold, r2 unused,
  // r3 second-chip bank.
  u8 r[4];
  u8 shift;        // bits collected so far
  u8 count;        // writes collected, 0-4
  u8 writes_seen;  // 0-2: writes taken before banking starts
  u32 timer;
  u8 timer_on;
};

Mapper105State Mapper105;

void Mapper105Mirroring() {
  const u8 r0 = Mapper105.r[0];
  if (r0 & 2) {
    SetMirroring((r0 & 1) ? kMirrorHorizontal : kMirrorVertical);
  } else {
    SetMirroring((r0 & 1) ? kMirrorSingleLow : kMirrorSingleHigh);
  }
}

void Mapper105PrgUpdate() {
  const u8 r0 = Mapper105.r[0], r1 = Mapper105.r[1], r3 = Mapper105.r[3];
  if (!(r1 & 8)) {
    // 32 KB bank (r1 >> 1) & 3 of the first chip.
    MapPrgRun(0, 2 * (r1 & 6), 4);
  } else if (!(r0 & 8)) {
    // 32 KB bank (r3 >> 1) & 3 of the second chip.
    MapPrgRun(0, 16 + 2 * (r3 & 6), 4);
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

void Mapper105WriteRom(u16 address, u8 v) {
  const int j = (address >> 13) & 3;
  if (v & 0x80) {
    Mapper105.shift = 0;
    Mapper105.count = 0;
    if (j == 0) Mapper105.r[0] |= 0x0C;
  } else {
    Mapper105.shift = u8(Mapper105.shift | ((v & 1) << Mapper105.count));
    if (++Mapper105.count == 5) {
      Mapper105.r[j] = Mapper105.shift & 0x1F;
      Mapper105.shift = 0;
      Mapper105.count = 0;
    }
  }
  Mapper105Mirroring();
  if (Mapper105.writes_seen < 2) {
    Mapper105.writes_seen++;
    return;
  }
  Mapper105PrgUpdate();
  if (Mapper105.r[1] & 0x10) {
    Mapper105.timer = 0;
    Mapper105.timer_on = 0;
    AcknowledgeIrq(kIrqBoard);
  } else {
    Mapper105.timer_on = 1;
  }
}

// Once per frame, at line 0. Nothing acknowledges the request: it repeats
// every frame while the threshold bits stay set.
void Mapper105OnScanline() {
  if (ScanLine != 0) return;
  if (Mapper105.timer_on) Mapper105.timer += kMapper105CyclesPerFrame;
  if (((Mapper105.timer >> kMapper105TimerShift) & 0xF) == 0xF) RequestIrq(kIrqBoard);
}

// The serial port collects at most four bits before the fifth commits them,
// and banking starts after the second write.
bool Mapper105Check(std::span<const u8> record) {
  const Mapper105State incoming = IncomingPart<Mapper105State>(record);
  return incoming.count <= 4 && incoming.writes_seen <= 2;
}

void Mapper105Remap() {
  Mapper105PrgUpdate();
  Mapper105Mirroring();
}

}  // namespace

void Mapper105Init() {
  BeginBoardInit(Mapper105Init, {.WriteRom = Mapper105WriteRom, .OnScanline = Mapper105OnScanline},
                 StateOf(Mapper105).WithRemap(Mapper105Remap).WithCheck(Mapper105Check));
  Mapper105 = {};
  Mapper105.r[0] = 0x0C;
  Mapper105.r[3] = 0x10;
  MapPrg32(0);
  SetInterruptWiring(1, 1);
}
