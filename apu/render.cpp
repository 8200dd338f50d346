// The synthesis side of the sound generator: one frame of samples per
// channel, with the queued register writes applied between the samples.
#include "apu/apu.h"
#include "apu/queue.h"
#include "core/host.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

namespace {

// One channel's frame: before sample i the records stamped below
// (i + 1) x 41 cycles are applied; after the last sample the frame step
// runs and the records stamped beyond the frame still take effect.
template <typename Applier, typename Sample, typename FrameStep>
void RenderChannel(u8* out, Applier apply, Sample sample, FrameStep frameStep) {
  ChannelEnable = SavedChannelEnable;
  i32 position = 0;
  u32 k = 0;
  for (u32 i = 0; i < kSamplesPerFrame; i++) {
    position += kCyclesPerSample;
    k = apply(position, k);
    out[i] = sample();
  }
  frameStep();
  apply(kApplyAll, k);
}

u8 PulseSample(PulseChannel& ch, u8 enableBit) {
  if (ch.period < 8) return 0;
  if (!(ch.reg1 & 0x08) && ch.period > SweepLimits[ch.reg1 & 7]) return 0;
  if ((ChannelEnable & enableBit) && (ch.length != 0 || (ch.reg0 & 0x20))) {
    ch.phase = (ch.phase + ch.step) & kPhaseMask;
    return u8(DutyWaves[ch.wave][ch.phase >> 24] * (ch.reg0 & 15));
  }
  return 0;
}

void RenderPulse(int channel) {
  PulseChannel& ch = PulseState[channel];
  u8 enableBit = u8(1 << channel);
  RenderChannel(
      ChannelBuffers[channel],
      [channel](i32 position, u32 k) { return ApplyPulseWrites(channel, position, k); },
      [&ch, enableBit] { return PulseSample(ch, enableBit); },
      [&ch] {
        if (ch.length) ch.length--;
      });
}

u8 TriangleSample() {
  TriangleChannel& ch = TriangleState;
  u32 period = u32(((ch.reg3 & 7) << 8) + ch.reg2);
  if (period < 8) return 0;
  bool control = ch.reg0 & 0x80;
  if (ch.counting) {
    if (ch.length && !control) ch.length--;
    if (ch.linear) ch.linear--;
  } else if (!control && ch.delay) {
    if (--ch.delay == 0) ch.counting = 1;
  }
  if ((ChannelEnable & 0x04) && (ch.length != 0 || control) && ch.linear != 0) {
    ch.phase = (ch.phase + ch.step) & kPhaseMask;
    return TriangleWave[ch.phase >> 24];
  }
  return 0;
}

u8 NoiseSample() {
  NoiseChannel& ch = NoiseState;
  if (!(ChannelEnable & 0x08)) return 0;
  ch.phase += ch.step;
  if (ch.phase > kPhaseMask) {
    if (ch.reg2 & 0x80) {
      u32 feedback = (ch.shift ^ (ch.shift >> 2)) & 1;
      ch.shift |= feedback << 5;
    } else {
      u32 feedback = (ch.shift ^ (ch.shift >> 4)) & 1;
      ch.shift |= feedback << 9;
    }
    ch.shift >>= 1;
    ch.phase &= kPhaseMask;
  }
  if (ch.length != 0 && (ch.shift & 1)) return (ch.reg0 & 0x10) ? 15 : ch.reg0 & 15;
  return 0;
}

// The DMC's bit clock loses kDmcConstant time units per output sample and
// gains `rate` per bit played; the bits of each byte go from bit 0 to 7.
u8 DmcSample() {
  DmcChannel& ch = DmcState;
  if (ch.bitsLeft != 0) {
    ch.clock -= kDmcConstant;
    while (ch.clock < 0) {
      ch.clock += i32(ch.rate);
      if ((ch.bitsLeft & 7) == 0) {
        ch.byte = BusRead(ch.address);
        ch.address = ch.address == 0xFFFF ? 0x8000 : u16(ch.address + 1);
      }
      if (--ch.bitsLeft == 0) {
        if (!ch.loop) break;  // the last bit of a sample is not played
        ch.address = ch.startAddress;
        ch.bitsLeft = ch.startBits;
      }
      if (ch.byte & (1 << ((ch.bitsLeft & 7) ^ 7))) {
        if (ch.level < 63) ch.level++;
      } else if (ch.level > 1) {
        ch.level--;
      }
    }
  }
  if (!(ChannelEnable & 0x10)) return 0;
  return u8((ch.regs[1] & 1) + ch.level * 2);
}

void NoFrameStep() {}

}  // namespace

void ApuRenderFrame() {
  RenderPulse(0);
  RenderPulse(1);
  RenderChannel(ChannelBuffers[kTriangle], ApplyTriangleWrites, TriangleSample, NoFrameStep);
  RenderChannel(ChannelBuffers[kNoise], ApplyNoiseWrites, NoiseSample, [] {
    NoiseChannel& ch = NoiseState;
    if (ch.length && !(ch.reg0 & 0x20)) ch.length--;
  });
  RenderChannel(ChannelBuffers[kDmc], ApplyDmcWrites, DmcSample, NoFrameStep);
  SavedChannelEnable = ChannelEnable;
  HostSoundWrite(kSamplesPerFrame, ChannelBuffers[kPulse1], ChannelBuffers[kPulse2],
                 ChannelBuffers[kTriangle], ChannelBuffers[kNoise], ChannelBuffers[kDmc]);
  FrameStartCycles = CpuCycles + Clock;
  ApuWriteQueue.count = 0;
}
