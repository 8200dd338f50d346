// The register side of the sound generator: the queue of timed writes, what
// each write changes when it is applied, the $4015 status and the reset.
#include "apu/apu.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "apu/cartridge_sound.h"
#include "apu/frame_irq.h"
#include "apu/queue.h"
#include "core/host.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"

ApuWriteQueueRecord ApuWriteQueue;
u64 FrameStartCycles;
u8 ChannelEnable;
u8 SavedChannelEnable;
PulseChannel PulseState[2];
TriangleChannel TriangleState;
NoiseChannel NoiseState;
DmcChannel DmcState;
u8 ChannelBuffers[kChannelCount][kSamplesPerFrame];

namespace {

// Cycles since the frame's sound began, clamped to kLatestStamp. A count
// below the frame start can only mean the processor's count was restarted
// since; the frame's sound then starts at that restart.
i32 CurrentStamp() {
  u64 now = CpuCycles + Clock;
  if (now < FrameStartCycles) FrameStartCycles = 0;
  return i32(std::min<u64>(now - FrameStartCycles, u64(kLatestStamp)));
}

void Enqueue(u8 code, u8 value) {
  // A full queue is applied at once, in order, so no write is lost or
  // reordered and nothing is stored past the end of the array.
  if (ApuWriteQueue.count >= kApuQueueSize) ApplyWholeQueue();
  ApuWriteQueue.records[ApuWriteQueue.count++] = {CurrentStamp(), code, value};
}

template <u8 Code>
void QueueWrite(u16, u8 value) {
  Enqueue(Code, value);
}

template <u8... Codes>
constexpr std::array<ApuWriteHandler, sizeof...(Codes)> MakeHandlers(
    std::integer_sequence<u8, Codes...>) {
  return {QueueWrite<Codes>...};
}

constexpr auto kHandlers = MakeHandlers(std::make_integer_sequence<u8, 20>{});

// ---- What one record changes, channel by channel ----------------------------------

void ReloadPulse(PulseChannel& ch) {
  ch.period = u32(((ch.reg3 & 7) << 8) + ch.reg2);
  ch.length = LengthTable[ch.reg3 >> 3];
  ch.step = ch.period ? (2 * kGeneratorConstant) / ch.period : 0;
}

void ApplyPulseRecord(int channel, const ApuWrite& w) {
  PulseChannel& ch = PulseState[channel];
  if (w.code == kEnableCode) {
    ChannelEnable = w.value;
    if (!(w.value & (1 << channel))) ch.length = 0;
    return;
  }
  switch (w.code - 4 * channel) {
    case 0:
      ch.reg0 = w.value;
      ch.wave = u8(w.value >> 6);
      break;
    case 1: ch.reg1 = w.value; break;
    case 2:
      ch.reg2 = w.value;
      ReloadPulse(ch);
      break;
    default:
      ch.reg3 = w.value;
      ReloadPulse(ch);
      break;
  }
}

void RecomputeTriangleStep() {
  TriangleChannel& ch = TriangleState;
  u32 period = u32(((ch.reg3 & 7) << 8) + ch.reg2);
  ch.step = period ? kGeneratorConstant / period : 0;
}

void ApplyTriangleRecord(const ApuWrite& w) {
  TriangleChannel& ch = TriangleState;
  switch (w.code) {
    case 8:
      ch.reg0 = w.value;
      ch.linear = u32(w.value & 0x7F) * 64;
      break;
    case 9: ch.reg1 = w.value; break;
    case 10:
      ch.reg2 = w.value;
      RecomputeTriangleStep();
      break;
    case 11:
      ch.reg3 = w.value;
      ch.length = LengthTable[w.value >> 3];
      RecomputeTriangleStep();
      break;
    default:  // $4015
      ChannelEnable = w.value;
      if (!(w.value & 0x04)) {
        ch.length = 0;
        ch.linear = 0;
      }
      break;
  }
}

void ApplyNoiseRecord(const ApuWrite& w) {
  NoiseChannel& ch = NoiseState;
  switch (w.code) {
    case 12: ch.reg0 = w.value; break;
    case 13: ch.reg1 = w.value; break;
    case 14:
      ch.reg2 = w.value;
      ch.shift = (w.value & 0x80) ? 0x1F : 0x1FF;
      ch.step = kGeneratorConstant / NoisePeriods[w.value & 15];
      ch.length = u8(LengthTable[ch.reg3 >> 3] * 2);
      break;
    case 15:
      ch.reg3 = w.value;
      ch.step = kGeneratorConstant / NoisePeriods[ch.reg2 & 15];
      ch.length = u8(LengthTable[w.value >> 3] * 2);
      break;
    default:  // $4015
      ChannelEnable = w.value;
      if (!(w.value & 0x08)) ch.length = 0;
      break;
  }
}

void ApplyDmcRecord(const ApuWrite& w) {
  DmcChannel& ch = DmcState;
  if (w.code == kEnableCode) {
    ChannelEnable = w.value;
    if (!(w.value & 0x10)) {
      ch.bitsLeft = 0;
    } else if (ch.bitsLeft == 0) {
      ch.address = ch.startAddress;
      ch.bitsLeft = ch.startBits;
    }
    return;
  }
  ch.regs[w.code & 3] = w.value;
  switch (w.code) {
    case 16:
      ch.rate = DmcRates[w.value & 15] * 65536;
      ch.loop = w.value & 0x40;
      break;
    case 17: ch.level = u8((w.value & 0x7F) >> 1); break;
    case 18: ch.startAddress = u16(0xC000 + w.value * 64); break;
    default: ch.startBits = (u32(w.value) * 16 + 1) * 8; break;
  }
}

// Walks the queue from `start`, applying the records of codes first..last
// and every $4015 record, up to the first record stamped at or after
// `position`.
template <typename Apply>
u32 WalkQueue(i32 position, u32 start, u8 first, u8 last, Apply apply) {
  u32 k = start;
  for (; k < ApuWriteQueue.count; k++) {
    const ApuWrite& w = ApuWriteQueue.records[k];
    if (w.stamp >= position) return k;
    if ((w.code >= first && w.code <= last) || w.code == kEnableCode) apply(w);
  }
  return k;
}

}  // namespace

const ApuWriteHandler ApuWriteHandlers[20] = {
    kHandlers[0],  kHandlers[1],  kHandlers[2],  kHandlers[3],  kHandlers[4],
    kHandlers[5],  kHandlers[6],  kHandlers[7],  kHandlers[8],  kHandlers[9],
    kHandlers[10], kHandlers[11], kHandlers[12], kHandlers[13], kHandlers[14],
    kHandlers[15], kHandlers[16], kHandlers[17], kHandlers[18], kHandlers[19],
};

void ApuWriteEnable(u16, u8 value) { Enqueue(kEnableCode, value); }

u32 ApplyPulseWrites(int channel, i32 position, u32 start) {
  u8 first = u8(4 * channel);
  return WalkQueue(position, start, first, u8(first + 3),
                   [channel](const ApuWrite& w) { ApplyPulseRecord(channel, w); });
}

u32 ApplyTriangleWrites(i32 position, u32 start) {
  return WalkQueue(position, start, 8, 11, ApplyTriangleRecord);
}

u32 ApplyNoiseWrites(i32 position, u32 start) {
  return WalkQueue(position, start, 12, 15, ApplyNoiseRecord);
}

u32 ApplyDmcWrites(i32 position, u32 start) {
  return WalkQueue(position, start, 16, 19, ApplyDmcRecord);
}

void ApplyWholeQueue() {
  ApplyPulseWrites(0, kApplyAll, 0);
  ApplyPulseWrites(1, kApplyAll, 0);
  ApplyTriangleWrites(kApplyAll, 0);
  ApplyNoiseWrites(kApplyAll, 0);
  ApplyDmcWrites(kApplyAll, 0);
  SavedChannelEnable = ChannelEnable;
  ApuWriteQueue.count = 0;
}

u8 ApuReadStatus() {
  u8 status = FrameIrqTakeFlag();
  if (PulseState[0].length) status |= 0x01;
  if (PulseState[1].length) status |= 0x02;
  const TriangleChannel& tri = TriangleState;
  if ((tri.reg0 & 0x80) ? tri.linear != 0 : tri.length != 0) status |= 0x04;
  if (NoiseState.length) status |= 0x08;
  return status;
}

void ApuReset() {
  HostSoundOpen(kSamplesPerFrame, kSampleRate);
  ChannelEnable = SavedChannelEnable = 0;
  for (PulseChannel& ch : PulseState) {
    ch = PulseChannel{};
    ch.wave = 2;
  }
  // The triangle's generator keeps its step and phase across a reset.
  TriangleChannel& tri = TriangleState;
  tri.reg0 = tri.reg1 = tri.reg2 = tri.reg3 = 0;
  tri.length = 0;
  tri.linear = 0;
  tri.delay = 3;
  tri.counting = 0;
  NoiseState = NoiseChannel{};
  // The DMC starts at the slowest rate with its bit clock at 0, so a sample
  // started before any $4010 write plays at a defined speed.
  DmcState = DmcChannel{};
  DmcState.rate = DmcRates[0] * 65536;
  DmcState.clock = 0;
  std::memset(ChannelBuffers, 0, sizeof ChannelBuffers);
  // The machine set-up runs CpuReset right after this, which restarts the
  // processor's count at 0: the first frame's sound starts there.
  FrameStartCycles = 0;
  ApuWriteQueue.count = 0;
}

void ApuFinish() { HostSoundClose(); }

void MixSoundFrame(u32 count, const u8* p1, const u8* p2, const u8* tri, const u8* noise,
                   const u8* dmc, u8* out) {
  // The cartridge port's signal (apu/cartridge_sound.h) joins the console's
  // channels in their units; a loud chip can take the sum past the top.
  for (u32 i = 0; i < count; i++) {
    const int cart = i < kSamplesPerFrame ? CartridgeSound[i] : 0;
    const int sum = (p1[i] + p2[i] + tri[i] + noise[i] + dmc[i] + cart) / 5;
    out[i] = u8(sum < 0 ? 0 : sum > 255 ? 255 : sum);
  }
}
