// The exact machine's sound unit timing: the frame counter at its cycles,
// the length counters and their halt flags, $4015 and the two interrupt
// flags, and the sample channel's reader. The waveforms themselves are the
// scanline machine's synthesis (apu/render.cpp), fed from the same queue of
// timed writes; this file decides what the processor sees.
#include "apu/apu.h"
#include "core/exact.h"
#include "cpu/cpu.h"

ExactApuRecord ExactApu;
u32 ExactApuQuietUntil;

namespace {

// The sample channel's periods in processor cycles.
constexpr u16 kDmcPeriods[16] = {428, 380, 340, 320, 286, 254, 226, 214, 190, 160, 142, 128, 106, 84, 72, 54};

// The frame counter's steps in processor cycles after its reset (the
// console's sound unit runs at half the processor's clock, so the steps
// fall between its cycles: 3728.5 of them is 7457 processor cycles).
constexpr u32 kStep1 = 7457, kStep2 = 14913, kStep3 = 22371;
constexpr u32 kFourStepFlag = 29828;  // the flag is set here and on the next two cycles
constexpr u32 kFourStepEnd = 29830;   // the same moment as cycle 0 of the next sequence
constexpr u32 kFiveStepLast = 37281, kFiveStepEnd = 37282;

// The console's length-counter loads, by bits 3-7 of the load register.
constexpr u8 kLengthLoads[32] = {10, 254, 20, 2,  40, 4,  80, 6,  160, 8,  60, 10, 14, 12, 26, 14,
                                 12, 16,  24, 18, 48, 20, 96, 22, 192, 24, 72, 26, 16, 28, 32, 30};

// Bits of the length-counter write registers: the halt flag of each channel.
constexpr u8 kHaltBit[4] = {0x20, 0x20, 0x80, 0x20};

bool LengthClockedNow;  // the half-frame clock ran in the current cycle
u8 LengthBefore[4];

void QuarterFrame() {}

void HalfFrame() {
  LengthClockedNow = true;
  for (int i = 0; i < 4; i++) {
    ExactLengthCounter& c = ExactApu.counters[i];
    LengthBefore[i] = c.length;
    if (c.length && !c.halt) c.length--;
  }
}

void SetFrameFlag() {
  if (ExactApu.inhibit) return;
  ExactApu.frameFlag = 1;
  RequestIrq(kIrqFrame);
}

void FrameCounterCycle() {
  ExactApuRecord& a = ExactApu;
  if (a.resetDelay && --a.resetDelay == 0) {
    // A $4017 write takes effect: the sequence starts over, and the
    // five-step mode clocks both units at once (tests/asm/exact_frame_counter.s).
    a.frameCycle = 0;
    a.fiveStep = a.pendingControl >> 7;
    if (a.fiveStep) {
      QuarterFrame();
      HalfFrame();
    }
    return;
  }
  const u32 c = ++a.frameCycle;
  if (c < kStep1) return;
  switch (c) {
    case kStep1:
    case kStep3: QuarterFrame(); break;
    case kStep2:
      QuarterFrame();
      HalfFrame();
      break;
    default:
      if (!a.fiveStep) {
        if (c == kFourStepFlag) {
          SetFrameFlag();
        } else if (c == kFourStepFlag + 1) {
          QuarterFrame();
          HalfFrame();
          SetFrameFlag();
        } else if (c == kFourStepEnd) {
          SetFrameFlag();
          a.frameCycle = 0;
        }
      } else if (c == kFiveStepLast) {
        QuarterFrame();
        HalfFrame();
      } else if (c == kFiveStepEnd) {
        a.frameCycle = 0;
      }
      break;
  }
}

void RestartSample() {
  ExactApu.dmcAddress = u16(0xC000 + ExactApu.dmcStartAddressReg * 64);
  ExactApu.dmcRemaining = u16(ExactApu.dmcLengthReg * 16 + 1);
}

void DmcCycle() {
  ExactApuRecord& a = ExactApu;
  if (a.dmcTimer > 1) {
    a.dmcTimer--;
    return;
  }
  a.dmcTimer = kDmcPeriods[a.dmcControl & 15];
  // The output unit: a new cycle of eight bits takes the buffer, which the
  // reader then fills again.
  if (a.dmcBits > 0) a.dmcBits--;
  if (a.dmcBits == 0) {
    a.dmcBits = 8;
    if (a.dmcBufferFull) {
      a.dmcBufferFull = 0;
      a.dmcSilence = 0;
    } else {
      a.dmcSilence = 1;
    }
  }
  if (!a.dmcBufferFull && a.dmcRemaining && !a.dmcFetchPending) a.dmcFetchPending = 1;
}

}  // namespace

void ExactDmcTakeByte(u8) {
  ExactApuRecord& a = ExactApu;
  if (!a.dmcRemaining) return;
  a.dmcBufferFull = 1;
  a.dmcAddress = a.dmcAddress == 0xFFFF ? 0x8000 : u16(a.dmcAddress + 1);
  if (--a.dmcRemaining == 0) {
    if (a.dmcControl & 0x40) {
      RestartSample();
    } else if (a.dmcControl & 0x80) {
      a.dmcIrqFlag = 1;
    }
  }
}

void ExactApuPowerOn() {
  ExactApu = ExactApuRecord{};
  ExactApu.dmcTimer = kDmcPeriods[0];
  ExactApu.dmcBits = 8;
  ExactApu.dmcSilence = 1;
  ExactApuQuietUntil = 0;
  AcknowledgeIrq(kIrqFrame);
}

// The frame counter's next step after cycle c of its sequence.
u32 NextStep(u32 c) {
  if (c < kStep1) return kStep1;
  if (c < kStep2) return kStep2;
  if (c < kStep3) return kStep3;
  if (!ExactApu.fiveStep) return c < kFourStepFlag ? kFourStepFlag : c + 1;
  if (c < kFourStepFlag + 1) return kFourStepFlag + 1;
  return c < kFiveStepLast ? kFiveStepLast : c + 1;
}

void ExactApuBusyCycle() {
  LengthClockedNow = false;
  FrameCounterCycle();
  // Writes of this cycle land after its clock: a load at the moment a
  // non-zero counter is clocked is lost, and a new halt flag counts from
  // the next clock on (tests/asm/exact_frame_counter.s).
  for (int i = 0; i < 4; i++) {
    ExactLengthCounter& c = ExactApu.counters[i];
    if (c.hasPendingLoad) {
      c.hasPendingLoad = 0;
      if (c.enabled && !(LengthClockedNow && LengthBefore[i] != 0)) c.length = c.pendingLoad;
    }
    c.halt = c.pendingHalt;
  }
  DmcCycle();
  // Quiet until the next step, unless a $4017 write is still on its way.
  ExactApuQuietUntil = ExactApu.resetDelay ? 0 : NextStep(ExactApu.frameCycle);
}

void ExactApuWrite(u16 address, u8 value) {
  ExactApuRecord& a = ExactApu;
  ExactApuQuietUntil = 0;
  const unsigned r = address & 0x1F;
  if (r < 16) {
    const int ch = int(r >> 2);
    ExactLengthCounter& c = a.counters[ch];
    if ((r & 3) == 0) c.pendingHalt = (value & kHaltBit[ch]) ? 1 : 0;
    if ((r & 3) == 3) {
      c.pendingLoad = kLengthLoads[value >> 3];
      c.hasPendingLoad = 1;
    }
    return;
  }
  switch (r) {
    case 0x10:
      a.dmcControl = value;
      if (!(value & 0x80)) a.dmcIrqFlag = 0;
      break;
    case 0x12: a.dmcStartAddressReg = value; break;
    case 0x13: a.dmcLengthReg = value; break;
    case 0x15:
      for (int i = 0; i < 4; i++) {
        a.counters[i].enabled = (value >> i) & 1;
        if (!a.counters[i].enabled) a.counters[i].length = 0;
      }
      a.dmcIrqFlag = 0;
      if (!(value & 0x10)) {
        a.dmcRemaining = 0;
      } else if (a.dmcRemaining == 0) {
        RestartSample();
        if (!a.dmcBufferFull) a.dmcFetchPending = 1;
      }
      break;
    case 0x17:
      // The interrupt inhibit acts at once; the sequence restarts three or
      // four cycles later, by the sound unit's clock phase.
      a.inhibit = (value & 0x40) ? 1 : 0;
      if (a.inhibit) {
        a.frameFlag = 0;
        AcknowledgeIrq(kIrqFrame);
      }
      a.pendingControl = value;
      a.resetDelay = (ExactCycles & 1) ? 4 : 3;
      break;
    default: break;
  }
}

u8 ExactApuReadStatus() {
  ExactApuRecord& a = ExactApu;
  u8 status = 0;
  for (int i = 0; i < 4; i++) {
    if (a.counters[i].length) status |= u8(1 << i);
  }
  if (a.dmcRemaining) status |= 0x10;
  if (a.frameFlag) status |= 0x40;
  if (a.dmcIrqFlag) status |= 0x80;
  a.frameFlag = 0;
  AcknowledgeIrq(kIrqFrame);
  return status;
}
