// The Sunsoft 5B's sound (board 69): three square channels, a noise source
// and an envelope generator, behind a register select ($C000) and a data
// port ($E000). Register codes 0-15 are the chip's sixteen registers.
//
// Timing, on the processor's clock: a square flips every 16 x period cycles
// (a tone of 1789773 / (32 x period) Hz), the 17-bit noise register shifts
// every 32 x period cycles, and the envelope takes a step of its 32 every
// 16 x period cycles.
//
// Level: the DAC is logarithmic, 1.5 dB per step of the 5-bit level (a
// volume v is the level 2v + 1; volume 0 is silent). A square at volume 12
// is as loud as a console pulse at volume 15 (the comparison the NESdev
// "db_5b" volume test makes), so volume 15 is 9 dB louder.
// tests/asm/sunsoft5b_tones.s plays a square at two volumes and the noise.
#include "apu/cartridge_sound.h"

namespace {

struct Sunsoft5bState {
  u8 select;  // the register $C000 chose (register side)
  u8 regs[16];
  u32 toneCounter[3];
  u8 toneOut[3];
  u32 noiseCounter;
  u32 noise;  // 17 bits, never 0
  u32 envCounter;
  u8 envStep;  // 0-31 within the ramp
  u8 envUp;    // the ramp rises
  u8 envHold;  // the envelope has stopped at envLevel
  u8 envLevel;
  u32 fraction;
};
Sunsoft5bState Sunsoft5b;

// Units of each 5-bit level: 255 x 10^((level - 25) x 1.5 / 20).
constexpr i16 kLevels[32] = {0,  4,  5,  6,  7,  8,   10,  11,  14,  16,  19,  23,  27,  32,  38,  45,
                             54, 64, 76, 90, 108, 128, 152, 181, 215, 255, 303, 360, 428, 509, 605, 719};

u32 TonePeriod(int c) {
  u32 p = u32(((Sunsoft5b.regs[2 * c + 1] & 0x0F) << 8) | Sunsoft5b.regs[2 * c]);
  return 16 * (p ? p : 1);
}
u32 NoisePeriod() {
  u32 p = Sunsoft5b.regs[6] & 0x1F;
  return 32 * (p ? p : 1);
}
u32 EnvelopePeriod() {
  u32 p = u32(Sunsoft5b.regs[11] | (Sunsoft5b.regs[12] << 8));
  return 16 * (p ? p : 1);
}

void RestartEnvelope() {
  Sunsoft5bState& s = Sunsoft5b;
  s.envStep = 0;
  s.envUp = (s.regs[13] >> 2) & 1;
  s.envHold = 0;
  s.envLevel = s.envUp ? 0 : 31;
  s.envCounter = EnvelopePeriod();
}

void Sunsoft5bReset() {
  Sunsoft5b = {};
  Sunsoft5b.noise = 1;
  for (u32& c : Sunsoft5b.toneCounter) c = 16;
  Sunsoft5b.noiseCounter = 32;
  RestartEnvelope();
}

void Sunsoft5bApply(const CartSoundWrite& w) {
  Sunsoft5b.regs[w.reg & 15] = w.value;
  if ((w.reg & 15) == 13) RestartEnvelope();
}

// One envelope step: the next level of the ramp, and at its end the shape's
// rule (bits of register 13: 3 continue, 2 attack, 1 alternate, 0 hold).
void EnvelopeStep() {
  Sunsoft5bState& s = Sunsoft5b;
  if (s.envHold) return;
  if (s.envStep < 31) {
    s.envStep++;
    s.envLevel = s.envUp ? s.envStep : u8(31 - s.envStep);
    return;
  }
  const u8 shape = s.regs[13];
  if (!(shape & 8)) {  // one ramp, then silence
    s.envHold = 1;
    s.envLevel = 0;
  } else if (shape & 1) {  // hold at the end, flipped when alternating
    s.envHold = 1;
    s.envLevel = (s.envUp ^ ((shape >> 1) & 1)) ? 31 : 0;
  } else {
    if (shape & 2) s.envUp ^= 1;
    s.envStep = 0;
    s.envLevel = s.envUp ? 0 : 31;
  }
}

// Runs a counter of `period` for `cycles`; returns how many times it expired.
inline u32 Expirations(u32& counter, u32 period, u32 cycles) {
  if (counter == 0 || counter > period) counter = period;
  if (cycles < counter) {
    counter -= cycles;
    return 0;
  }
  cycles -= counter;
  counter = period - cycles % period;
  return 1 + cycles / period;
}

void Sunsoft5bRun(i16* out, u32 count) {
  Sunsoft5bState& s = Sunsoft5b;
  const u32 tone[3] = {TonePeriod(0), TonePeriod(1), TonePeriod(2)};
  const u32 noisePeriod = NoisePeriod();
  const u32 envPeriod = EnvelopePeriod();
  const u8 mixer = s.regs[7];
  for (u32 j = 0; j < count; j++) {
    const u32 cycles = NextSampleCycles(s.fraction);
    for (int c = 0; c < 3; c++) s.toneOut[c] ^= u8(Expirations(s.toneCounter[c], tone[c], cycles) & 1);
    for (u32 n = Expirations(s.noiseCounter, noisePeriod, cycles); n > 0; n--) {
      const u32 bit = (s.noise ^ (s.noise >> 3)) & 1;
      s.noise = (s.noise >> 1) | (bit << 16);
    }
    if (!s.envHold) {
      for (u32 n = Expirations(s.envCounter, envPeriod, cycles); n > 0 && !s.envHold; n--) EnvelopeStep();
    }
    i32 sum = 0;
    for (int c = 0; c < 3; c++) {
      const bool toneOn = s.toneOut[c] || (mixer >> c & 1);
      const bool noiseOn = (s.noise & 1) || (mixer >> (c + 3) & 1);
      if (!toneOn || !noiseOn) continue;
      const u8 volume = s.regs[8 + c];
      const u8 level = (volume & 0x10) ? s.envLevel : ((volume & 15) ? u8(2 * (volume & 15) + 1) : 0);
      sum += kLevels[level & 31];
    }
    out[j] = i16(sum);
  }
}

}  // namespace

void Sunsoft5bSoundWrite(u16 port, u8 value) {
  if (CartSoundChip != kCartSound5b) return;
  if (port == 0xC000) {
    Sunsoft5b.select = value;
  } else if (Sunsoft5b.select < 16) {  // the upper select bits address no register
    QueueCartSoundWrite(Sunsoft5b.select, value);
  }
}

const CartSoundChipOps kSunsoft5bSound = {Sunsoft5bReset, Sunsoft5bApply, Sunsoft5bRun, nullptr,
                                          &Sunsoft5b,     sizeof Sunsoft5b, 15};
