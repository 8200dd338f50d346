// The VRC7's sound (board 85): six two-operator FM channels, each a
// modulator and a carrier with their own envelopes, playing one of fifteen
// built-in instruments or the custom one in registers $00-$07.
//
// Register codes: 0-$3F the chip's registers as $9010 selects them (the
// chip answers at $00-$07, $10-$15, $20-$25 and $30-$35), $40 the $E000
// value (bit 6 silences the chip and clears its registers).
//
// The chip computes a sample every 72 of its 3.58 MHz clocks, 49716 Hz; each
// output sample is the mean of the chip's samples in it. Phases are 19 bits
// (10 of them index a 1024-entry sine), so a channel's tone is
// 49716 x freq x multiplier / 2^(19 - octave) Hz. Attenuations are counted
// in 0.375 dB steps: the envelope (0-127), the total level (0.75 dB
// steps) or channel volume (3 dB steps), key scaling and the tremolo.
//
// Level: a carrier at full volume is 11 dB above the console's pulse at
// volume 15, the default the NESdev wiki's NSFe "mixe" chunk gives the VRC7
// (an established emulator measures 13 dB): it swings +-454 units where the
// pulse swings 255. tests/asm/vrc7_tone.s plays a tone.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "apu/cartridge_sound.h"

namespace {

constexpr u8 kResetCode = 0x40;
constexpr u32 kChipRate = 49716;

// The built-in instruments 1-15, as dumped from the chip (NESdev wiki,
// "VRC7 audio", internal patch set).
constexpr u8 kPatches[15][8] = {
    {0x03, 0x21, 0x05, 0x06, 0xE8, 0x81, 0x42, 0x27}, {0x13, 0x41, 0x14, 0x0D, 0xD8, 0xF6, 0x23, 0x12},
    {0x11, 0x11, 0x08, 0x08, 0xFA, 0xB2, 0x20, 0x12}, {0x31, 0x61, 0x0C, 0x07, 0xA8, 0x64, 0x61, 0x27},
    {0x32, 0x21, 0x1E, 0x06, 0xE1, 0x76, 0x01, 0x28}, {0x02, 0x01, 0x06, 0x00, 0xA3, 0xE2, 0xF4, 0xF4},
    {0x21, 0x61, 0x1D, 0x07, 0x82, 0x81, 0x11, 0x07}, {0x23, 0x21, 0x22, 0x17, 0xA2, 0x72, 0x01, 0x17},
    {0x35, 0x11, 0x25, 0x00, 0x40, 0x73, 0x72, 0x01}, {0xB5, 0x01, 0x0F, 0x0F, 0xA8, 0xA5, 0x51, 0x02},
    {0x17, 0xC1, 0x24, 0x07, 0xF8, 0xF8, 0x22, 0x12}, {0x71, 0x23, 0x11, 0x06, 0x65, 0x74, 0x18, 0x16},
    {0x01, 0x02, 0xD3, 0x05, 0xC9, 0x95, 0x03, 0x02}, {0x61, 0x63, 0x0C, 0x00, 0x94, 0xC0, 0x33, 0xF6},
    {0x21, 0x72, 0x0D, 0x00, 0xC1, 0xD5, 0x56, 0x06},
};

// Twice the frequency multiplier (1/2, 1, 2, ... 15).
constexpr u32 kMultiplier2[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
// Key scaling base by the top 4 frequency bits, in 0.75 dB steps at 6 dB an octave.
constexpr i32 kKeyScale[16] = {0, 24, 32, 37, 40, 43, 45, 47, 48, 50, 51, 52, 53, 54, 55, 56};
// Vibrato: eight steps of 1024 chip samples, in 1/256 of the frequency.
constexpr i32 kVibrato[8] = {0, 1, 2, 1, 0, -1, -2, -1};
constexpr u32 kTremoloPeriod = 13432;  // 3.7 Hz
constexpr u32 kTremoloDepth = 13;      // 4.875 dB

enum : u8 { kEnvOff = 0, kEnvAttack, kEnvDecay, kEnvSustain, kEnvRelease };

struct Vrc7Operator {
  u32 phase;  // 19 bits
  u8 stage;
  u8 env;      // 0 (loudest) - 127
  u16 envFraction;
  i16 out[2];  // the last two outputs (the modulator's feedback)
};

struct Vrc7SoundState {
  u8 select;  // register side: the last $9010 value
  u8 regs[64];
  u8 silenced;
  Vrc7Operator op[6][2];  // [channel][0 modulator, 1 carrier]
  u32 tremolo;
  u32 vibrato;
  u32 chipFraction;
};
Vrc7SoundState Vrc7;

// Sine and attenuation tables, made once.
struct Tables {
  i16 sine[1024];
  u16 gain[256];  // 4096 x 10^(-a x 0.375 / 20)
};
const Tables& T() {
  static const Tables tables = [] {
    Tables t{};
    for (int i = 0; i < 1024; i++) t.sine[i] = i16(std::lround(2047.0 * std::sin(i * 2.0 * std::numbers::pi / 1024.0)));
    for (int a = 0; a < 256; a++) t.gain[a] = u16(std::lround(4096.0 * std::pow(10.0, -a * 0.375 / 20.0)));
    return t;
  }();
  return tables;
}

const u8* Patch(int c) {
  const u8 instrument = Vrc7.regs[0x30 + c] >> 4;
  return instrument == 0 ? Vrc7.regs : kPatches[instrument - 1];
}

void Vrc7Reset() {
  const u32 vibrato = Vrc7.vibrato;  // the reset leaves the vibrato's phase
  Vrc7 = {};
  Vrc7.vibrato = vibrato;
  for (auto& ch : Vrc7.op) {
    for (Vrc7Operator& op : ch) op.env = 127;
  }
  T();
}

void KeyOn(int c) {
  for (Vrc7Operator& op : Vrc7.op[c]) {
    op.phase = 0;
    op.stage = kEnvAttack;
    op.envFraction = 0;
  }
}

void KeyOff(int c) {
  const u8* patch = Patch(c);
  for (int k = 0; k < 2; k++) {
    Vrc7Operator& op = Vrc7.op[c][k];
    // A modulator with its sustain bit keeps sustaining; the carrier always releases.
    if (k == 0 && (patch[0] & 0x20)) continue;
    if (op.stage != kEnvOff) op.stage = kEnvRelease;
  }
}

void Vrc7Apply(const CartSoundWrite& w) {
  if (w.reg == kResetCode) {
    Vrc7.silenced = (w.value >> 6) & 1;
    if (Vrc7.silenced) {
      const u8 select = Vrc7.select;
      Vrc7Reset();
      Vrc7.select = select;
      Vrc7.silenced = 1;
    }
    return;
  }
  if (Vrc7.silenced) return;
  const u8 r = w.reg & 0x3F;
  const u8 old = Vrc7.regs[r];
  Vrc7.regs[r] = w.value;
  if (r >= 0x20 && r <= 0x25) {
    const int c = r - 0x20;
    if (!(old & 0x10) && (w.value & 0x10)) KeyOn(c);
    if ((old & 0x10) && !(w.value & 0x10)) KeyOff(c);
  }
}

// Envelope steps this chip sample at `rate` (0-63; 0 holds).
inline u32 EnvelopeSteps(Vrc7Operator& op, u32 rate) {
  if (rate == 0) return 0;
  if (rate > 63) rate = 63;
  u32 f = op.envFraction + ((4 + (rate & 3)) << (rate >> 2));
  op.envFraction = u16(f & 0x7FFF);
  return f >> 15;
}

void RunEnvelope(Vrc7Operator& op, int k, const u8* patch, u8 channelReg, u32 keyScale) {
  const u8 flags = patch[k];
  const u8 attackDecay = patch[4 + k];
  const u8 sustainRelease = patch[6 + k];
  const u32 ksr = (flags & 0x10) ? keyScale : keyScale >> 2;
  auto rateOf = [ksr](u32 r) { return r ? 4 * r + ksr : 0; };
  switch (op.stage) {
    case kEnvAttack: {
      const u32 rate = rateOf(attackDecay >> 4);
      if (rate >= 60) {
        op.env = 0;
      } else {
        for (u32 n = EnvelopeSteps(op, rate); n > 0 && op.env > 0; n--) op.env = u8(op.env - ((op.env >> 3) + 1));
      }
      if (op.env == 0) op.stage = kEnvDecay;
      break;
    }
    case kEnvDecay: {
      const u32 sustain = u32(sustainRelease >> 4) * 8;
      op.env = u8(std::min<u32>(127, op.env + EnvelopeSteps(op, rateOf(attackDecay & 15))));
      if (op.env >= sustain) op.stage = kEnvSustain;
      break;
    }
    case kEnvSustain:
      // A sustained tone holds; a percussive one goes on at the release rate.
      if (!(flags & 0x20)) op.env = u8(std::min<u32>(127, op.env + EnvelopeSteps(op, rateOf(sustainRelease & 15))));
      break;
    case kEnvRelease: {
      const u32 release = (channelReg & 0x20) ? 5 : (sustainRelease & 15);
      op.env = u8(std::min<u32>(127, op.env + EnvelopeSteps(op, rateOf(release))));
      if (op.env >= 127) op.stage = kEnvOff;
      break;
    }
    default: op.env = 127; break;
  }
}

inline i32 OperatorOut(const Tables& t, u32 index, bool halfWave, u32 attenuation) {
  index &= 1023;
  if (halfWave && index >= 512) return 0;
  if (attenuation > 255) return 0;
  return (t.sine[index] * t.gain[attenuation]) >> 12;
}

// What a channel's registers make of it, worked out once per run of
// samples (the registers are fixed within a run).
struct ChannelSetup {
  const u8* patch;
  u8 high;          // $2X
  u32 fnum, block;
  u32 keyScale;     // for the envelope rates
  u32 attenuation[2];  // key scaling plus total level (modulator) or volume (carrier)
  u32 step[2];      // phase steps without vibrato
};

u32 PhaseStep(u32 fnum, u32 block, u8 flags) { return ((fnum << block) * kMultiplier2[flags & 15]) >> 1; }

void SetUpChannel(int c, ChannelSetup& ch) {
  ch.patch = Patch(c);
  ch.high = Vrc7.regs[0x20 + c];
  ch.fnum = u32(Vrc7.regs[0x10 + c] | (ch.high & 1) << 8);
  ch.block = (ch.high >> 1) & 7;
  ch.keyScale = (ch.block << 1) | (ch.fnum >> 8);
  const i32 ksBase = kKeyScale[ch.fnum >> 5] - 8 * i32(7 - ch.block);
  const u32 ks = ksBase > 0 ? u32(ksBase) : 0;
  for (int k = 0; k < 2; k++) {
    const u32 kslBits = (k ? ch.patch[3] : ch.patch[2]) >> 6;
    const u32 ksl = kslBits ? (ks * 2) >> (3 - kslBits) : 0;
    ch.attenuation[k] = ksl + (k ? u32(Vrc7.regs[0x30 + c] & 15) * 8 : u32(ch.patch[2] & 0x3F) * 2);
    ch.step[k] = PhaseStep(ch.fnum, ch.block, ch.patch[k]);
  }
}

// One chip sample: the sum of the six carriers.
i32 ChipSample(const ChannelSetup* setup) {
  const Tables& t = T();
  Vrc7.tremolo = (Vrc7.tremolo + 1) % kTremoloPeriod;
  Vrc7.vibrato = (Vrc7.vibrato + 1) & 8191;
  const u32 half = kTremoloPeriod / 2;
  const u32 tri = Vrc7.tremolo < half ? Vrc7.tremolo : kTremoloPeriod - Vrc7.tremolo;
  const u32 tremolo = tri * kTremoloDepth / half;
  const i32 vibratoStep = kVibrato[Vrc7.vibrato >> 10];
  i32 sum = 0;
  for (int c = 0; c < 6; c++) {
    const ChannelSetup& ch = setup[c];
    Vrc7Operator* ops = Vrc7.op[c];
    // A channel whose both envelopes have ended is silent until its next key-on.
    if (ops[0].stage == kEnvOff && ops[1].stage == kEnvOff) continue;
    i32 modOut = 0;
    for (int k = 0; k < 2; k++) {
      Vrc7Operator& op = ops[k];
      const u8 flags = ch.patch[k];
      RunEnvelope(op, k, ch.patch, ch.high, ch.keyScale);
      u32 step = ch.step[k];
      if ((flags & 0x40) && vibratoStep) {
        step = PhaseStep(u32(i32(ch.fnum) + ((vibratoStep * i32(ch.fnum)) >> 8)) & 0x3FF, ch.block, flags);
      }
      op.phase = (op.phase + step) & 0x7FFFF;
      u32 att = op.env + ch.attenuation[k] + ((flags & 0x80) ? tremolo : 0);
      if (op.stage == kEnvOff) att = 255;
      if (k == 0) {
        const u32 feedback = ch.patch[3] & 7;
        const i32 fb = feedback ? (op.out[0] + op.out[1]) >> (8 - feedback) : 0;
        const i32 out = OperatorOut(t, (op.phase >> 9) + u32(fb), ch.patch[3] & 0x08, att);
        op.out[1] = op.out[0];
        op.out[0] = i16(out);
        modOut = out;
      } else {
        const i32 out = OperatorOut(t, (op.phase >> 9) + u32(modOut), ch.patch[3] & 0x10, att);
        op.out[0] = i16(out);
        sum += out;
      }
    }
  }
  return sum;
}

void Vrc7Run(i16* out, u32 count) {
  ChannelSetup setup[6];
  for (int c = 0; c < 6; c++) SetUpChannel(c, setup[c]);
  for (u32 j = 0; j < count; j++) {
    if (Vrc7.silenced) {
      out[j] = 0;
      continue;
    }
    i32 sum = 0, n = 0;
    if (Vrc7.chipFraction >= kSampleRate) Vrc7.chipFraction = 0;
    Vrc7.chipFraction += kChipRate;
    while (Vrc7.chipFraction >= kSampleRate) {
      Vrc7.chipFraction -= kSampleRate;
      sum += ChipSample(setup);
      n++;
    }
    // +-2047 a carrier at full volume, +-454 units.
    out[j] = i16((n ? sum / n : 0) * 227 / 1024);
  }
}

}  // namespace

void Vrc7SoundWrite(u16 port, u8 value) {
  if (CartSoundChip != kCartSoundVrc7) return;
  switch (port) {
    case 0x9010: Vrc7.select = value; break;
    case 0x9030:
      if (Vrc7.select < 0x40) QueueCartSoundWrite(Vrc7.select, value);  // no register above $3F
      break;
    case 0xE000: QueueCartSoundWrite(kResetCode, value); break;
    default: break;
  }
}

const CartSoundChipOps kVrc7Sound = {Vrc7Reset, Vrc7Apply, Vrc7Run, nullptr, &Vrc7, sizeof Vrc7, kResetCode};
