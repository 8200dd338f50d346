// The synthesis side of the sound generator: the frame counter's sequence,
// one frame of samples per channel with the queued register writes applied
// between the samples, and the console's mix with its output filters.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "apu/apu.h"
#include "apu/queue.h"
#include "core/host.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

OutputFilterState OutputFilters;
ExpansionSoundRender ExpansionSound;
u8 SoundOutput[kSamplesPerFrame];

namespace {

using i64 = int64_t;

// ---- The frame counter -------------------------------------------------------------
// The sequence runs in 1/44100 processor cycles, so each output sample
// moves it on by kCpuClock units and a step at cycle c falls on the sample
// during which c x 44100 is passed.

struct FrameEvent {
  u16 sample;  // the clock comes before this sample is rendered
  u8 clocks;
};
// A step lies at least 7457 cycles (183 samples) after the one before it.
constexpr u32 kMaxFrameEvents = 8;
FrameEvent FrameEvents[kMaxFrameEvents];
u32 FrameEventCount;

const FrameStep* Sequence() { return FrameCounter.fiveStep ? kFiveStepSequence : kFourStepSequence; }
u32 SequenceLength() { return FrameCounter.fiveStep ? 5 : 4; }

// Moves the sequence on over samples [from, to), noting each step that
// clocks something.
void AdvanceFrameCounter(u32 from, u32 to) {
  FrameCounterState& fc = FrameCounter;
  while (from < to) {
    const FrameStep& next = Sequence()[fc.next];
    u32 at = next.cycle * kSampleRate;
    u32 samples = (at - fc.time + kCpuClock - 1) / kCpuClock;  // at least 1
    if (from + samples > to) {
      fc.time += (to - from) * kCpuClock;
      return;
    }
    from += samples;
    fc.time += samples * kCpuClock;
    if (next.clocks && FrameEventCount < kMaxFrameEvents) {
      FrameEvents[FrameEventCount++] = {u16(from - 1), next.clocks};
    }
    if (++fc.next == SequenceLength()) {
      fc.time -= at;
      fc.next = 0;
    }
  }
}

void RestartFrameCounter(u8 value) {
  FrameCounter.fiveStep = (value & 0x80) ? 1 : 0;
  FrameCounter.next = 0;
  FrameCounter.time = 0;
}

// The frame's steps, with each $4017 record restarting the sequence at the
// sample before which it is applied (its immediate clocks in five-step mode
// are the appliers' part).
void PlanFrameCounter() {
  FrameEventCount = 0;
  u32 at = 0;
  for (u32 k = 0; k < ApuWriteQueue.count; k++) {
    const ApuWrite& w = ApuWriteQueue.records[k];
    if (w.code != kFrameCounterCode) continue;
    u32 due = std::min(StampSample(w.stamp), kSamplesPerFrame);
    AdvanceFrameCounter(at, due);
    at = std::max(at, due);
    RestartFrameCounter(w.value);
  }
  AdvanceFrameCounter(at, kSamplesPerFrame);
}

// ---- Channel passes --------------------------------------------------------------------
// One channel's frame: before sample i the records due by it are applied
// (StampSample), then the frame counter's clocks that fall
// on sample i; after the last sample the records stamped beyond the frame
// still take effect.
//
// The channel's registers only change where a record or a clock falls, so
// the frame is rendered in runs between those points: `run` fills a run of
// samples with the registers fixed.
template <typename Applier, typename Run, typename Clock>
void RenderChannel(u8* out, Applier apply, Run run, Clock clock) {
  ChannelEnable = SavedChannelEnable;
  u32 k = 0;
  u32 e = 0;
  u32 i = 0;
  while (i < kSamplesPerFrame) {
    k = apply(SamplePosition(i), k);
    while (e < FrameEventCount && FrameEvents[e].sample <= i) clock(FrameEvents[e++].clocks);
    u32 end = kSamplesPerFrame;
    if (k < ApuWriteQueue.count) {
      // Every record due by sample i has just been applied, so this one
      // falls due after it.
      end = std::min(end, StampSample(ApuWriteQueue.records[k].stamp));
    }
    if (e < FrameEventCount) end = std::min(end, u32(FrameEvents[e].sample));
    run(out + i, end - i);
    i = end;
  }
  apply(kApplyAll, k);
}

void ClockEnvelope(Envelope& env, u8 reg0) {
  if (env.start) {
    env.start = 0;
    env.decay = 15;
    env.divider = reg0 & 15;
  } else if (env.divider) {
    env.divider--;
  } else {
    env.divider = reg0 & 15;
    if (env.decay) {
      env.decay--;
    } else if (reg0 & 0x20) {
      env.decay = 15;
    }
  }
}

u8 Volume(const Envelope& env, u8 reg0) { return (reg0 & 0x10) ? reg0 & 15 : env.decay; }

// The sweep's target period: pulse 1 negates in one's complement (one
// less than pulse 2).
u32 SweepTarget(const PulseChannel& ch, int channel) {
  u32 change = ch.period >> (ch.reg1 & 7);
  if (!(ch.reg1 & 0x08)) return ch.period + change;
  u32 less = change + (channel == 0 ? 1 : 0);
  return ch.period >= less ? ch.period - less : 0;
}

// A pulse is muted below period 8 and when the sweep's target passes $7FF,
// whether the sweep is on or not.
bool PulseMuted(const PulseChannel& ch, int channel) {
  return ch.period < 8 || SweepTarget(ch, channel) > 0x7FF;
}

// Where each duty sequence is high: `steps` entries from entry `first`
// (or, inverted, low there and high elsewhere).
struct DutyStretch {
  u32 first, steps;
  bool inverted;
};
constexpr DutyStretch DutyHigh[4] = {{4, 4, false}, {4, 8, false}, {4, 16, false}, {4, 8, true}};
constexpr bool DutyHighMatches() {
  for (int w = 0; w < 4; w++) {
    for (u32 i = 0; i < 32; i++) {
      bool high = ((i - DutyHigh[w].first) & 31) < DutyHigh[w].steps;
      if (DutyWaves[w][i] != u8(high != DutyHigh[w].inverted)) return false;
    }
  }
  return true;
}
static_assert(DutyHighMatches());

void PulseRun(PulseChannel& ch, int channel, u8* out, u32 count) {
  const u32 step = ch.step;
  u32 phase = ch.phase;
  const u8 volume = Volume(ch.envelope, ch.reg0);
  if (ch.length == 0 || volume == 0 || PulseMuted(ch, channel)) {
    std::memset(out, 0, count);
    ch.phase = phase + step * count;  // the timer runs on
    return;
  }
  // Each duty sequence is high over one stretch of steps (DutyHigh), so
  // the level is a compare of the phase, which the compiler does several
  // samples a step. Replaces the look-up per sample
  //   out[j] = DutyWaves[ch.wave][phase >> kWaveShift] * volume.
  const DutyStretch d = DutyHigh[ch.wave];
  const u32 from = d.first << kWaveShift;
  const u32 width = d.steps << kWaveShift;
  const u8 high = d.inverted ? 0 : volume;
  const u8 low = d.inverted ? volume : 0;
  if (step < (1u << kWaveShift)) {
    // Below one duty entry a sample (notes up to about 1.4 kHz) the level
    // holds for several samples: each stretch up to the next edge of the
    // high part is filled at once, the same bytes the loop below stores.
    u32 j = 0;
    while (j < count) {
      const u32 at = phase + step;  // sample j's phase
      const bool on = at - from < width;
      const u64 toEdge = on ? u32(from + width - at) : u32(from - at);  // at least 1
      const u32 n = u32(std::min<u64>((toEdge + step - 1) / step, count - j));
      std::memset(out + j, on ? high : low, n);
      j += n;
      phase += n * step;
    }
    ch.phase = phase;
    return;
  }
  for (u32 j = 0; j < count; j++) {
    const u32 at = phase + (j + 1) * step;
    out[j] = (at - from < width) ? high : low;
  }
  ch.phase = phase + count * step;
}

void RenderPulse(int channel) {
  PulseChannel& ch = PulseState[channel];
  RenderChannel(
      ChannelBuffers[channel],
      [channel](i32 position, u32 k) { return ApplyPulseWrites(channel, position, k); },
      [&ch, channel](u8* out, u32 count) { PulseRun(ch, channel, out, count); },
      [channel](u8 clocks) { ClockPulse(channel, clocks); });
}

// Each generator below renders one run of samples with the registers fixed,
// keeping its state in locals for the run (the stores into the sample buffer
// could otherwise alias it) and writing it back at the end.

// The triangle steps while both counters are above 0; stopped, it holds its
// step's level. Periods below 2 (beyond hearing) hold it too.
void TriangleRun(u8* out, u32 count) {
  TriangleChannel& ch = TriangleState;
  u32 period = u32(((ch.reg3 & 7) << 8) + ch.reg2);
  u32 phase = ch.phase;
  if (ch.linear == 0 || ch.length == 0 || period < 2) {
    std::memset(out, TriangleWave[phase >> kWaveShift], count);
    return;
  }
  const u32 step = ch.step;
#pragma GCC unroll 4
  for (u32 j = 0; j < count; j++) {
    phase += step;
    out[j] = TriangleWave[phase >> kWaveShift];
  }
  ch.phase = phase;
}

// The noise timer clocks the 15-bit shift register, with feedback from bit
// 1 (long mode) or bit 6 (short mode, $400E bit 7) into bit 14; the channel
// sounds while bit 0 is 0.
void NoiseRun(u8* out, u32 count) {
  NoiseChannel& ch = NoiseState;
  const u32 step = ch.step;
  const u32 tap = (ch.reg2 & 0x80) ? 6 : 1;
  const u8 volume = ch.length ? Volume(ch.envelope, ch.reg0) : 0;
  u32 phase = ch.phase;
  if (volume == 0) {
    // Silent: where the register's random sequence stands is not heard,
    // so it is not stepped.
    std::memset(out, 0, count);
    ch.phase = u32((u64(phase) + u64(step) * count) & 0xFFFF);
    return;
  }
  u32 shift = ch.shift;
  // The register is stepped up to `limit` clocks at once. Clock j's feedback
  // is bit j XOR bit j + tap of the register as it stood while j + tap <= 14
  // (the bits put in at bit 14 are not reached yet), and after the k clocks
  // it sits at bit 15 - k + j. Replaces, with the same register every time,
  //   for (n = phase >> 16; n; n--)
  //     shift = (shift >> 1) | (((shift ^ (shift >> tap)) & 1) << 14);
  const u32 limit = 15 - tap;
  for (u32 j = 0; j < count; j++) {
    phase += step;
    for (u32 n = phase >> 16; n;) {
      const u32 k = std::min(n, limit);
      const u32 feedback = (shift ^ (shift >> tap)) & ((1u << k) - 1);
      shift = (shift >> k) | (feedback << (15 - k));
      n -= k;
    }
    phase &= 0xFFFF;
    out[j] = (shift & 1) ? 0 : volume;
  }
  ch.phase = phase;
  ch.shift = u16(shift);
}

// One bit time of the sample channel's output unit: a 1 raises the level by
// 2, a 0 lowers it by 2, within 0-127; after eight bits the next byte comes
// from the buffer (the reader then fetches another), or the unit falls
// silent.
void DmcBit(DmcChannel& ch) {
  if (!ch.silent) {
    if (ch.shifter & 1) {
      if (ch.level <= 125) ch.level = u8(ch.level + 2);
    } else if (ch.level >= 2) {
      ch.level = u8(ch.level - 2);
    }
  }
  ch.shifter >>= 1;
  if (--ch.bitsLeft == 0) {
    ch.bitsLeft = 8;
    if (ch.bufferFull) {
      ch.shifter = ch.buffer;
      ch.bufferFull = 0;
      ch.silent = 0;
      DmcFetch();
    } else {
      ch.silent = 1;
    }
  }
}

// The output level always sounds, whether the reader runs or not ($4011
// sets it directly). The bit clock loses a sample's worth of cycles per
// sample and gains `rate` per bit.
void DmcRun(u8* out, u32 count) {
  DmcChannel& ch = DmcState;
  if (ch.silent && !ch.bufferFull && ch.bytesLeft == 0) {
    std::memset(out, ch.level, count);
    return;
  }
  const i32 rate = i32(ch.rate);
  for (u32 j = 0; j < count; j++) {
    ch.clock -= i32(kCyclesPerSampleQ16);
    while (ch.clock < 0) {
      ch.clock += rate;
      DmcBit(ch);
    }
    out[j] = ch.level;
  }
}

// ---- The mix ---------------------------------------------------------------------------
// The console's curves: pulses 95.52 / (8128 / n + 100) for n = pulse 1 +
// pulse 2, the others 163.67 / (24329 / n + 100) for n = 3 triangle + 2
// noise + sample.
// The filters work in units of 1/256 of an output step: kOutputScale steps
// per kMixOne, so the mix is scaled by kOutputScale x 256 / kMixOne.
constexpr i32 kOutputScale = 192;
constexpr i32 kFilterUnitsPerMixOne = kOutputScale * 256;
constexpr i32 FilterUnits(double v) { return i32(v * kFilterUnitsPerMixOne + 0.5); }
// The curves and the output bytes in one table, so the mixing loop keeps a
// single base for them.
struct MixTables {
  i32 pulse[31];
  i32 other[203];
  // Output bytes for the filtered level in output steps v, -512 to 511, at
  // v AND 1023: silence at 128, clamped to the byte.
  u8 bytes[1024];
  // pulse[p] + other[o] at p x 256 + o: the mix in one look-up (entries
  // with p beyond 30 or o beyond 202 are 0 and only met by levels out of
  // range).
  i32 both[32 * 256];
};
constexpr MixTables kMix = [] {
  MixTables t{};
  for (int n = 1; n < 31; n++) t.pulse[n] = FilterUnits(95.52 / (8128.0 / n + 100.0));
  for (int n = 1; n < 203; n++) t.other[n] = FilterUnits(163.67 / (24329.0 / n + 100.0));
  for (int v = -512; v < 512; v++) t.bytes[v & 1023] = u8(std::clamp(v + 128, 0, 255));
  for (int p = 0; p < 31; p++) {
    for (int o = 0; o < 203; o++) t.both[p * 256 + o] = t.pulse[p] + t.other[o];
  }
  return t;
}();

// First-order filters at 44100 Hz in 1/4096 units (the products stay within
// 32 bits for signals of a few times kMixOne): high-pass a = RC / (RC + dt),
// low-pass b = dt / (RC + dt), RC = 1 / (2 pi f).
constexpr int kFilterBits = 12;
constexpr i32 HighPassCoefficient(double hz) {
  return i32(4096.0 / (1.0 + 2.0 * 3.14159265358979 * hz / kSampleRate) + 0.5);
}
constexpr i32 LowPassCoefficient(double hz) {
  double w = 2.0 * 3.14159265358979 * hz / kSampleRate;
  return i32(4096.0 * w / (1.0 + w) + 0.5);
}
constexpr i32 kHighPass90 = HighPassCoefficient(90);
constexpr i32 kHighPass440 = HighPassCoefficient(440);
constexpr i32 kLowPass14k = LowPassCoefficient(14000);

// Each sample's index into kMix.both, made for the whole frame first in
// byte sums that the compiler does 16 samples a step, so the filter
// loop below makes one look-up instead of reading five levels. Replaces
//   x = t.pulse[p1 + p2] + t.other[3 x triangle + 2 x noise + sample]
// worked out per sample in that loop.
u16 MixIndex[kSamplesPerFrame];

void MixIndexes(u32 count, const u8 (*ch)[kSamplesPerFrame]) {
  // The generators keep to their ranges: pulses 0-15 each, triangle and
  // noise 0-15, the sample channel 0-127, so the sums fit a byte (at most
  // 30 and 202); levels out of range still index within the table.
  const u8* p1 = ch[kPulse1];
  const u8* p2 = ch[kPulse2];
  const u8* tri = ch[kTriangle];
  const u8* noise = ch[kNoise];
  const u8* dmc = ch[kDmc];
  for (u32 i = 0; i < count; i++) {
    const u8 pulses = u8(p1[i] + p2[i]);
    const u8 others = u8(tri[i] + tri[i] + tri[i] + noise[i] + noise[i] + dmc[i]);
    MixIndex[i] = u16((pulses & 31) << 8 | others);
  }
}

// The filtered level of a sample as an output byte: kMix.bytes at
// ((level + 128) >> 8) AND 1023. Beyond the table's range (only a wild
// cartridge signal gets there) the level wraps rather than reading outside
// it.
constexpr u8 OutputByte(i32 level) {
  const i32 steps = ((((level + 128) >> 8) + 512) & 1023) - 512;
  return u8(std::clamp(steps + 128, 0, 255));
}
constexpr bool OutputByteMatches() {
  for (i32 steps = -2048; steps < 2048; steps++) {
    if (OutputByte(steps * 256) != kMix.bytes[u32(steps) & 1023]) return false;
  }
  return true;
}
static_assert(OutputByteMatches());

i32 Filtered[kSamplesPerFrame];

// The mix of one frame, with or without the cartridge port's signal.
template <bool kExpansion>
void MixAndFilter(u32 count, const i32* expansion, u8* out) {
  const MixTables& t = kMix;
  OutputFilterState f = OutputFilters;
  i32 h1 = f.highPass1, x1 = f.highPass1In, h2 = f.highPass2, y1 = f.highPass2In, lp = f.lowPass;
#pragma GCC unroll 4
  for (u32 i = 0; i < count; i++) {
    i32 x = t.both[MixIndex[i]];
    // The cartridge port's signal joins the console's before the filters.
    if constexpr (kExpansion) x += i32((i64(expansion[i]) * kFilterUnitsPerMixOne) >> 16);
    h1 = (kHighPass90 * (h1 + x - x1)) >> kFilterBits;
    x1 = x;
    h2 = (kHighPass440 * (h2 + h1 - y1)) >> kFilterBits;
    y1 = h1;
    lp += (kLowPass14k * (h2 - lp)) >> kFilterBits;
    Filtered[i] = lp;
  }
  OutputFilters = {h1, x1, h2, y1, lp};
  // The bytes for the whole frame at once, t.bytes worked out so that the
  // compiler does several samples a step. Replaces, in the loop above,
  //   out[i] = t.bytes[size_t(u32((lp + 128) >> 8) & 1023)].
  for (u32 i = 0; i < count; i++) out[i] = OutputByte(Filtered[i]);
}

i32 ExpansionBuffer[kSamplesPerFrame];

}  // namespace

// ---- Frame-counter clocks of the channels -----------------------------------------------

void ClockPulse(int channel, u8 clocks) {
  PulseChannel& ch = PulseState[channel];
  if (clocks & kQuarterFrame) ClockEnvelope(ch.envelope, ch.reg0);
  if (!(clocks & kHalfFrame)) return;
  if (ch.length && !(ch.reg0 & 0x20)) ch.length--;
  if (ch.sweepDivider == 0 && (ch.reg1 & 0x80) && (ch.reg1 & 7) && !PulseMuted(ch, channel)) {
    u32 target = SweepTarget(ch, channel);
    ch.period = target;
    ch.step = PulseStep(target);
  }
  if (ch.sweepDivider == 0 || ch.sweepReload) {
    ch.sweepDivider = (ch.reg1 >> 4) & 7;
    ch.sweepReload = 0;
  } else {
    ch.sweepDivider--;
  }
}

void ClockTriangle(u8 clocks) {
  TriangleChannel& ch = TriangleState;
  if (clocks & kQuarterFrame) {
    if (ch.reload) {
      ch.linear = ch.reg0 & 0x7F;
    } else if (ch.linear) {
      ch.linear--;
    }
    if (!(ch.reg0 & 0x80)) ch.reload = 0;
  }
  if ((clocks & kHalfFrame) && ch.length && !(ch.reg0 & 0x80)) ch.length--;
}

void ClockNoise(u8 clocks) {
  NoiseChannel& ch = NoiseState;
  if (clocks & kQuarterFrame) ClockEnvelope(ch.envelope, ch.reg0);
  if ((clocks & kHalfFrame) && ch.length && !(ch.reg0 & 0x20)) ch.length--;
}

void ResetOutputFilters() {
  // The channels' levels at rest are where the filters have settled.
  const i32 x = kMix.pulse[(ChannelBuffers[kPulse1][0] + ChannelBuffers[kPulse2][0]) & 31] +
                kMix.other[std::min(3 * TriangleWave[TriangleState.phase >> kWaveShift] + DmcState.level, 202)];
  OutputFilters = OutputFilterState{};
  OutputFilters.highPass1In = x;
}

void ApplyFrameCounterRecords() {
  for (u32 k = 0; k < ApuWriteQueue.count; k++) {
    const ApuWrite& w = ApuWriteQueue.records[k];
    if (w.code == kFrameCounterCode) RestartFrameCounter(w.value);
  }
}

void MixSoundFrame(u32 count, const u8 (*channels)[kSamplesPerFrame], const i32* expansion, u8* out) {
  count = std::min(count, kSamplesPerFrame);
  if (count == 0) return;
  MixIndexes(count, channels);
  if (expansion) {
    MixAndFilter<true>(count, expansion, out);
  } else {
    MixAndFilter<false>(count, nullptr, out);
  }
}

void ApuRenderFrame() {
  PlanFrameCounter();
  RenderPulse(0);
  RenderPulse(1);
  RenderChannel(ChannelBuffers[kTriangle], ApplyTriangleWrites, TriangleRun, ClockTriangle);
  RenderChannel(ChannelBuffers[kNoise], ApplyNoiseWrites, NoiseRun, ClockNoise);
  RenderChannel(ChannelBuffers[kDmc], ApplyDmcWrites, DmcRun, [](u8) {});
  SavedChannelEnable = ChannelEnable;
  const i32* expansion = nullptr;
  if (ExpansionSound) {
    ExpansionSound(ExpansionBuffer, kSamplesPerFrame);
    expansion = ExpansionBuffer;
  }
  MixSoundFrame(kSamplesPerFrame, ChannelBuffers, expansion, SoundOutput);
  HostSoundWrite(kSamplesPerFrame, SoundOutput);
  FrameStartCycles = CpuCycles + Clock;
  ApuWriteQueue.count = 0;
}
