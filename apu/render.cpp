// The synthesis side of the sound generator: one frame of samples per
// channel, with the queued register writes applied between the samples.
#include <cstring>

#include "apu/apu.h"
#include "apu/cartridge_sound.h"
#include "apu/queue.h"
#include "core/host.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

namespace {

// One channel's frame: before sample i the records stamped below
// (i + 1) x 41 cycles are applied; after the last sample the frame step
// runs and the records stamped beyond the frame still take effect.
//
// The channel's registers only change where a record is applied, so the
// frame is rendered in runs between those points: `run` fills a run of
// samples with the registers fixed, and the applier is called only where the
// next queued record falls due (a record stamped s falls due before sample
// s / 41), not before every sample.
template <typename Applier, typename Run, typename FrameStep>
void RenderChannel(u8* out, Applier apply, Run run, FrameStep frameStep) {
  ChannelEnable = SavedChannelEnable;
  u32 k = 0;
  u32 i = 0;
  while (i < kSamplesPerFrame) {
    k = apply(i32(i + 1) * kCyclesPerSample, k);
    u32 end = kSamplesPerFrame;
    if (k < ApuWriteQueue.count) {
      // Every record stamped before (i + 1) x 41 has just been applied, so
      // this one falls due after sample i.
      u32 due = u32(ApuWriteQueue.records[k].stamp) / u32(kCyclesPerSample);
      if (due < end) end = due;
    }
    run(out + i, end - i);
    i = end;
  }
  frameStep();
  apply(kApplyAll, k);
}

// Whether a pulse sounds: a period of 8 or more within the sweep limit
// (unless the limit test is off), enabled, and a length left or held.
bool PulseSounds(const PulseChannel& ch, u8 enableBit) {
  if (ch.period < 8) return false;
  if (!(ch.reg1 & 0x08) && ch.period > SweepLimits[ch.reg1 & 7]) return false;
  return (ChannelEnable & enableBit) && (ch.length != 0 || (ch.reg0 & 0x20));
}

// A run of pulse samples: with the registers fixed the channel is either
// silent for the whole run (and its phase stands still) or sounds for all
// of it, one addition, one mask and one look-up per sample.
void PulseRun(PulseChannel& ch, u8 enableBit, u8* out, u32 count) {
  if (!PulseSounds(ch, enableBit)) {
    std::memset(out, 0, count);
    return;
  }
  const u8* wave = DutyWaves[ch.wave].data();
  const u32 volume = ch.reg0 & 15;
  const u32 step = ch.step;
  u32 phase = ch.phase;
  for (u32 j = 0; j < count; j++) {
    phase = (phase + step) & kPhaseMask;
    out[j] = u8(wave[phase >> 24] * volume);
  }
  ch.phase = phase;
}

void RenderPulse(int channel) {
  PulseChannel& ch = PulseState[channel];
  u8 enableBit = u8(1 << channel);
  RenderChannel(
      ChannelBuffers[channel],
      [channel](i32 position, u32 k) { return ApplyPulseWrites(channel, position, k); },
      [&ch, enableBit](u8* out, u32 count) { PulseRun(ch, enableBit, out, count); },
      [&ch] {
        if (ch.length) ch.length--;
      });
}

// Each generator below renders one run of samples with the registers fixed,
// keeping its state in locals for the run (the stores into the sample buffer
// could otherwise alias it) and writing it back at the end.

// The triangle: its length and linear counters fall by 1 per sample once
// counting has begun; a period below 8 freezes the whole channel.
void TriangleRun(u8* out, u32 count) {
  TriangleChannel& ch = TriangleState;
  u32 period = u32(((ch.reg3 & 7) << 8) + ch.reg2);
  if (period < 8) {
    std::memset(out, 0, count);
    return;
  }
  const bool control = ch.reg0 & 0x80;
  const bool enabled = ChannelEnable & 0x04;
  const u32 step = ch.step;
  u8 length = ch.length;
  u32 linear = ch.linear;
  u8 delay = ch.delay;
  u8 counting = ch.counting;
  u32 phase = ch.phase;
  for (u32 j = 0; j < count; j++) {
    if (counting) {
      if (length && !control) length--;
      if (linear) linear--;
    } else if (!control && delay) {
      if (--delay == 0) counting = 1;
    }
    if (enabled && (length != 0 || control) && linear != 0) {
      phase = (phase + step) & kPhaseMask;
      out[j] = TriangleWave[phase >> 24];
    } else {
      out[j] = 0;
    }
  }
  ch.length = length;
  ch.linear = linear;
  ch.delay = delay;
  ch.counting = counting;
  ch.phase = phase;
}

void NoiseRun(u8* out, u32 count) {
  NoiseChannel& ch = NoiseState;
  if (!(ChannelEnable & 0x08)) {
    std::memset(out, 0, count);
    return;
  }
  const u32 step = ch.step;
  const bool shortMode = ch.reg2 & 0x80;
  const u8 level = (ch.reg0 & 0x10) ? 15 : ch.reg0 & 15;
  const bool sounding = ch.length != 0;
  u32 phase = ch.phase;
  u32 shift = ch.shift;
  for (u32 j = 0; j < count; j++) {
    phase += step;
    if (phase > kPhaseMask) {
      if (shortMode) {
        shift |= ((shift ^ (shift >> 2)) & 1) << 5;
      } else {
        shift |= ((shift ^ (shift >> 4)) & 1) << 9;
      }
      shift >>= 1;
      phase &= kPhaseMask;
    }
    out[j] = sounding && (shift & 1) ? level : 0;
  }
  ch.phase = phase;
  ch.shift = shift;
}

// The DMC's bit clock loses kDmcConstant time units per output sample and
// gains `rate` per bit played; the bits of each byte go from bit 0 to 7.
// Its address stays within $8000-$FFFF, so the bytes come straight from the
// program windows.
void DmcRun(u8* out, u32 count) {
  DmcChannel& ch = DmcState;
  const bool enabled = ChannelEnable & 0x10;
  const u8 low = ch.regs[1] & 1;
  if (ch.bitsLeft == 0) {
    std::memset(out, enabled ? u8(low + ch.level * 2) : 0, count);
    return;
  }
  const i32 rate = i32(ch.rate);
  i32 clock = ch.clock;
  u32 bitsLeft = ch.bitsLeft;
  u16 address = ch.address;
  u8 byte = ch.byte;
  u8 level = ch.level;
  for (u32 j = 0; j < count; j++) {
    if (bitsLeft != 0) {
      clock -= kDmcConstant;
      while (clock < 0) {
        clock += rate;
        if ((bitsLeft & 7) == 0) {
          byte = ReadProgramWindow(address);
          address = address == 0xFFFF ? 0x8000 : u16(address + 1);
        }
        if (--bitsLeft == 0) {
          if (!ch.loop) break;  // the last bit of a sample is not played
          address = ch.startAddress;
          bitsLeft = ch.startBits;
        }
        if (byte & (1 << ((bitsLeft & 7) ^ 7))) {
          if (level < 63) level++;
        } else if (level > 1) {
          level--;
        }
      }
    }
    out[j] = enabled ? u8(low + level * 2) : 0;
  }
  ch.clock = clock;
  ch.bitsLeft = bitsLeft;
  ch.address = address;
  ch.byte = byte;
  ch.level = level;
}

void NoFrameStep() {}

}  // namespace

void ApuRenderFrame() {
  RenderPulse(0);
  RenderPulse(1);
  RenderChannel(ChannelBuffers[kTriangle], ApplyTriangleWrites, TriangleRun, NoFrameStep);
  RenderChannel(ChannelBuffers[kNoise], ApplyNoiseWrites, NoiseRun, [] {
    NoiseChannel& ch = NoiseState;
    if (ch.length && !(ch.reg0 & 0x20)) ch.length--;
  });
  RenderChannel(ChannelBuffers[kDmc], ApplyDmcWrites, DmcRun, NoFrameStep);
  SavedChannelEnable = ChannelEnable;
  RenderCartSound();  // the cartridge's chip, which MixSoundFrame adds
  HostSoundWrite(kSamplesPerFrame, ChannelBuffers[kPulse1], ChannelBuffers[kPulse2],
                 ChannelBuffers[kTriangle], ChannelBuffers[kNoise], ChannelBuffers[kDmc]);
  FrameStartCycles = CpuCycles + Clock;
  ApuWriteQueue.count = 0;
}
