// The VRC6's sound (boards 24 and 26): two pulses with eight duties and a
// sawtooth, summed by a linear 6-bit DAC.
//
// Register codes: 4 x group + offset, group 0 for $9000-$9003, 1 for
// $A000-$A002, 2 for $B000-$B002 (board 26 swaps A0 and A1 before this).
//
// Level: a pulse at volume 15 is as loud as a console pulse at volume 15
// (NESdev wiki, "VRC6 audio", mixing): one DAC step is 17 units, and the
// sawtooth's five high accumulator bits count in the same steps (31 at the
// top of a rate-42 ramp). tests/asm/vrc6_tones.s plays each channel.
#include <cstring>

#include "apu/cartridge_sound.h"

namespace {

struct Vrc6Pulse {
  u8 control;  // MDDD VVVV
  u8 low;
  u8 high;     // E... FFFF
  u8 step;     // 0-15, the duty sequencer
  u16 counter; // cycles left in this step
};

struct Vrc6Saw {
  u8 rate;     // ..AA AAAA
  u8 low;
  u8 high;
  u8 step;     // 0-13
  u8 acc;      // the 8-bit accumulator
  u16 counter;
};

struct Vrc6SoundState {
  Vrc6Pulse pulse[2];
  Vrc6Saw saw;
  u8 frequency;  // $9003: bit 0 halt, bit 1 x16, bit 2 x256
  u32 fraction;
};
Vrc6SoundState Vrc6;

constexpr i16 kUnitsPerStep = 17;

u32 Period(u8 low, u8 high) {
  u32 p = u32(((high & 0x0F) << 8) | low);
  if (Vrc6.frequency & 4) {
    p >>= 8;
  } else if (Vrc6.frequency & 2) {
    p >>= 4;
  }
  return p + 1;
}

void Vrc6Reset() {
  Vrc6 = {};
  for (Vrc6Pulse& p : Vrc6.pulse) p.counter = 1;
  Vrc6.saw.counter = 1;
}

void Vrc6Apply(const CartSoundWrite& w) {
  const u8 v = w.value;
  switch (w.reg) {
    case 0: case 4: Vrc6.pulse[w.reg >> 2].control = v; break;
    case 1: case 5: Vrc6.pulse[w.reg >> 2].low = v; break;
    case 2: case 6: {
      Vrc6Pulse& p = Vrc6.pulse[w.reg >> 2];
      p.high = v;
      if (!(v & 0x80)) p.step = 0;  // a disabled pulse restarts its duty
      break;
    }
    case 3: Vrc6.frequency = v & 7; break;
    case 8: Vrc6.saw.rate = v & 0x3F; break;
    case 9: Vrc6.saw.low = v; break;
    case 10:
      Vrc6.saw.high = v;
      if (!(v & 0x80)) {
        Vrc6.saw.acc = 0;
        Vrc6.saw.step = 0;
      }
      break;
    default: break;
  }
}

// Runs a divider for `cycles`: returns how many times it reached 0.
inline u32 RunDivider(u16& counter, u32 period, u32 cycles) {
  if (counter == 0 || counter > period) counter = u16(period);
  if (cycles < counter) {
    counter = u16(counter - cycles);
    return 0;
  }
  cycles -= counter;
  u32 clocks = 1 + cycles / period;
  counter = u16(period - cycles % period);
  return clocks;
}

i16 PulseLevel(const Vrc6Pulse& p) {
  if (!(p.high & 0x80)) return 0;
  const u8 volume = p.control & 0x0F;
  if (p.control & 0x80) return volume;                        // duty ignored
  return (p.step & 15) <= ((p.control >> 4) & 7) ? volume : 0;  // duty (D + 1) / 16
}

void Vrc6Run(i16* out, u32 count) {
  const bool halted = Vrc6.frequency & 1;
  const u32 p0 = Period(Vrc6.pulse[0].low, Vrc6.pulse[0].high);
  const u32 p1 = Period(Vrc6.pulse[1].low, Vrc6.pulse[1].high);
  const u32 ps = Period(Vrc6.saw.low, Vrc6.saw.high);
  for (u32 j = 0; j < count; j++) {
    const u32 cycles = NextSampleCycles(Vrc6.fraction);
    if (!halted) {
      for (int c = 0; c < 2; c++) {
        Vrc6Pulse& p = Vrc6.pulse[c];
        if (!(p.high & 0x80)) continue;
        p.step = u8((p.step + RunDivider(p.counter, c ? p1 : p0, cycles)) & 15);
      }
      Vrc6Saw& s = Vrc6.saw;
      if (s.high & 0x80) {
        // Every second clock adds the rate; the 14th clock clears.
        for (u32 n = RunDivider(s.counter, ps, cycles); n > 0; n--) {
          if (s.step >= 13) {
            s.step = 0;
            s.acc = 0;
            continue;
          }
          if (s.step & 1) s.acc = u8(s.acc + s.rate);
          s.step++;
          // Fourteen clocks a cycle: a long run of them changes nothing more.
          if (n > 28) n = 28 + n % 14;
        }
      }
    }
    const i16 saw = (Vrc6.saw.high & 0x80) ? i16(Vrc6.saw.acc >> 3) : 0;
    out[j] = i16((PulseLevel(Vrc6.pulse[0]) + PulseLevel(Vrc6.pulse[1]) + saw) * kUnitsPerStep);
  }
}

}  // namespace

const CartSoundChipOps kVrc6Sound = {Vrc6Reset, Vrc6Apply, Vrc6Run, nullptr, &Vrc6, sizeof Vrc6, 11};
