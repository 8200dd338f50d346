// The register side of the sound generator: the queue of timed writes, what
// each write changes when it is applied, the sample reader in processor
// time, the $4015 status and the reset.
#include "apu/apu.h"

#include <algorithm>
#include <cstring>
#include <utility>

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
DmcReaderState DmcReader;
FrameCounterState FrameCounter;
u8 ChannelBuffers[kChannelCount][kSamplesPerFrame];

namespace {

u64 Now() { return CpuCycles + Clock; }

// Cycles since the frame's sound began, clamped to kLatestStamp. A count
// below the frame start can only mean the processor's count was restarted
// since; the frame's sound then starts at that restart.
i32 CurrentStamp() {
  u64 now = Now();
  if (now < FrameStartCycles) FrameStartCycles = 0;
  return i32(std::min<u64>(now - FrameStartCycles, u64(kLatestStamp)));
}

void Enqueue(u8 code, u8 value) {
  // A full queue is applied at once, in order, so no write is lost or
  // reordered and nothing is stored past the end of the array.
  if (ApuWriteQueue.count >= kApuQueueSize) ApplyWholeQueue();
  ApuWriteQueue.records[ApuWriteQueue.count++] = {CurrentStamp(), code, value};
}

// ---- The sample reader in processor time -------------------------------------------
// A sample of n bytes started at cycle s has its last byte fetched at
// s + (n - 1) x 8 x rate: the first is fetched at once, each further one
// when the output unit has played the eight bits before it.

u32 ReaderRate() { return DmcRates[DmcReader.control & 15]; }
u64 ReaderBytes() { return u64(DmcReader.length) * 16 + 1; }

void RaiseDmcIrq() {
  DmcReader.irqFlag = 1;
  RequestIrq(kIrqDmc);
}

void ClearDmcIrq() {
  DmcReader.irqFlag = 0;
  AcknowledgeIrq(kIrqDmc);
}

// Brings the reader up to cycle `now`: a looping sample starts over at its
// end, another one ends there (raising the interrupt when enabled).
void CatchUpReader(u64 now) {
  DmcReaderState& r = DmcReader;
  if (!r.playing || now < r.endCycle) return;
  if (r.control & 0x40) {
    u64 pass = ReaderBytes() * 8 * ReaderRate();
    r.endCycle += ((now - r.endCycle) / pass + 1) * pass;
    return;
  }
  r.playing = 0;
  if (r.control & 0x80) RaiseDmcIrq();
}

void ReaderControl(u8 value) {
  DmcReaderState& r = DmcReader;
  u64 now = Now();
  CatchUpReader(now);
  u32 oldRate = ReaderRate();
  r.control = value;
  if (!(value & 0x80)) ClearDmcIrq();
  if (r.playing) {
    // The bits still to come play at the new rate.
    u64 bits = (r.endCycle - now) / oldRate;
    r.endCycle = now + bits * ReaderRate();
  }
}

// A $4015 write: clears the interrupt; bit 4 clear stops the reader, bit 4
// set starts a sample when none is playing. True when a sample starts.
bool ReaderEnable(u8 value) {
  DmcReaderState& r = DmcReader;
  u64 now = Now();
  CatchUpReader(now);
  ClearDmcIrq();
  if (!(value & 0x10)) {
    r.playing = 0;
    return false;
  }
  if (r.playing) return false;
  r.playing = 1;
  r.endCycle = now + (ReaderBytes() - 1) * 8 * ReaderRate();
  // A one-byte sample is fetched (and over) at once.
  CatchUpReader(now);
  return true;
}

template <u8 Code>
void QueueWrite(u16, u8 value) {
  if constexpr (Code == 16) ReaderControl(value);
  if constexpr (Code == 19) DmcReader.length = value;
  Enqueue(Code, value);
}

template <u8... Codes>
constexpr std::array<ApuWriteHandler, sizeof...(Codes)> MakeHandlers(
    std::integer_sequence<u8, Codes...>) {
  return {QueueWrite<Codes>...};
}

constexpr auto kHandlers = MakeHandlers(std::make_integer_sequence<u8, 20>{});

// ---- What one record changes, channel by channel ----------------------------------

void SetPulsePeriod(PulseChannel& ch, u32 period) {
  ch.period = period;
  ch.step = PulseStep(period);
}

void ApplyPulseRecord(int channel, const ApuWrite& w, void (*clock)(int, u8)) {
  PulseChannel& ch = PulseState[channel];
  if (w.code == kEnableCode) {
    ChannelEnable = w.value;
    if (!(w.value & (1 << channel))) ch.length = 0;
    return;
  }
  if (w.code == kFrameCounterCode) {
    if (w.value & 0x80) clock(channel, kQuarterFrame | kHalfFrame);
    return;
  }
  switch (w.code - 4 * channel) {
    case 0:
      ch.reg0 = w.value;
      ch.wave = u8(w.value >> 6);
      break;
    case 1:
      ch.reg1 = w.value;
      ch.sweepReload = 1;
      break;
    case 2:
      ch.reg2 = w.value;
      SetPulsePeriod(ch, (ch.period & 0x700) | w.value);
      break;
    default:
      ch.reg3 = w.value;
      SetPulsePeriod(ch, (ch.period & 0xFF) | u32(w.value & 7) << 8);
      if (ChannelEnable & (1 << channel)) ch.length = LengthTable[w.value >> 3];
      ch.envelope.start = 1;
      ch.phase = 0;  // the duty sequence starts over
      break;
  }
}

void RecomputeTriangleStep() {
  TriangleChannel& ch = TriangleState;
  u32 period = u32(((ch.reg3 & 7) << 8) + ch.reg2);
  ch.step = TriangleStep(period);
}

void ApplyTriangleRecord(const ApuWrite& w, void (*clock)(u8)) {
  TriangleChannel& ch = TriangleState;
  switch (w.code) {
    case 8: ch.reg0 = w.value; break;
    case 9: ch.reg1 = w.value; break;
    case 10:
      ch.reg2 = w.value;
      RecomputeTriangleStep();
      break;
    case 11:
      ch.reg3 = w.value;
      if (ChannelEnable & 0x04) ch.length = LengthTable[w.value >> 3];
      ch.reload = 1;
      RecomputeTriangleStep();
      break;
    case kFrameCounterCode:
      if (w.value & 0x80) clock(kQuarterFrame | kHalfFrame);
      break;
    default:  // $4015
      ChannelEnable = w.value;
      if (!(w.value & 0x04)) ch.length = 0;
      break;
  }
}

void ApplyNoiseRecord(const ApuWrite& w, void (*clock)(u8)) {
  NoiseChannel& ch = NoiseState;
  switch (w.code) {
    case 12: ch.reg0 = w.value; break;
    case 13: ch.reg1 = w.value; break;
    case 14:
      ch.reg2 = w.value;
      ch.step = kCyclesPerSampleQ16 / NoisePeriods[w.value & 15];
      break;
    case 15:
      ch.reg3 = w.value;
      if (ChannelEnable & 0x08) ch.length = LengthTable[w.value >> 3];
      ch.envelope.start = 1;
      break;
    case kFrameCounterCode:
      if (w.value & 0x80) clock(kQuarterFrame | kHalfFrame);
      break;
    default:  // $4015
      ChannelEnable = w.value;
      if (!(w.value & 0x08)) ch.length = 0;
      break;
  }
}

void ApplyDmcRecord(const ApuWrite& w) {
  DmcChannel& ch = DmcState;
  switch (w.code) {
    case kEnableCode:
      ChannelEnable = w.value;
      // Disabling stops the reader; the byte in hand still plays out.
      if (!(w.value & 0x10)) ch.bytesLeft = 0;
      return;
    case kDmcStartCode:
      ch.address = ch.startAddress;
      ch.bytesLeft = ch.startBytes;
      DmcFetch();
      return;
    case kFrameCounterCode: return;
    default: break;
  }
  ch.regs[w.code & 3] = w.value;
  switch (w.code) {
    case 16:
      ch.rate = DmcRates[w.value & 15] * 65536;
      ch.loop = (w.value & 0x40) ? 1 : 0;
      break;
    case 17: ch.level = w.value & 0x7F; break;
    case 18: ch.startAddress = u16(0xC000 + w.value * 64); break;
    default: ch.startBytes = u16(w.value * 16 + 1); break;
  }
}

bool IsCommon(u8 code) { return code == kEnableCode || code == kFrameCounterCode; }

// Walks the queue from `start`, applying the records of codes first..last
// and every $4015 and $4017 record, up to the first record stamped at or
// after `position`.
template <typename Apply>
u32 WalkQueue(i32 position, u32 start, u8 first, u8 last, Apply apply) {
  u32 k = start;
  for (; k < ApuWriteQueue.count; k++) {
    const ApuWrite& w = ApuWriteQueue.records[k];
    if (w.stamp >= position) return k;
    if ((w.code >= first && w.code <= last) || IsCommon(w.code)) apply(w);
  }
  return k;
}

}  // namespace

void DmcFetch() {
  DmcChannel& ch = DmcState;
  if (ch.bufferFull || ch.bytesLeft == 0) return;
  ch.buffer = ReadProgramWindow(ch.address);
  ch.bufferFull = 1;
  ch.address = ch.address == 0xFFFF ? 0x8000 : u16(ch.address + 1);
  if (--ch.bytesLeft == 0 && ch.loop) {
    ch.address = ch.startAddress;
    ch.bytesLeft = ch.startBytes;
  }
}

const ApuWriteHandler ApuWriteHandlers[20] = {
    kHandlers[0],  kHandlers[1],  kHandlers[2],  kHandlers[3],  kHandlers[4],
    kHandlers[5],  kHandlers[6],  kHandlers[7],  kHandlers[8],  kHandlers[9],
    kHandlers[10], kHandlers[11], kHandlers[12], kHandlers[13], kHandlers[14],
    kHandlers[15], kHandlers[16], kHandlers[17], kHandlers[18], kHandlers[19],
};

void ApuWriteEnable(u16, u8 value) {
  bool started = ReaderEnable(value);
  Enqueue(kEnableCode, value);
  if (started) Enqueue(kDmcStartCode, 0);
}

void ApuWriteFrameCounter(u8 value) { Enqueue(kFrameCounterCode, value); }

u32 ApplyPulseWrites(int channel, i32 position, u32 start) {
  u8 first = u8(4 * channel);
  return WalkQueue(position, start, first, u8(first + 3),
                   [channel](const ApuWrite& w) { ApplyPulseRecord(channel, w, ClockPulse); });
}

u32 ApplyTriangleWrites(i32 position, u32 start) {
  return WalkQueue(position, start, 8, 11,
                   [](const ApuWrite& w) { ApplyTriangleRecord(w, ClockTriangle); });
}

u32 ApplyNoiseWrites(i32 position, u32 start) {
  return WalkQueue(position, start, 12, 15,
                   [](const ApuWrite& w) { ApplyNoiseRecord(w, ClockNoise); });
}

u32 ApplyDmcWrites(i32 position, u32 start) {
  u32 k = start;
  for (; k < ApuWriteQueue.count; k++) {
    const ApuWrite& w = ApuWriteQueue.records[k];
    if (w.stamp >= position) return k;
    if ((w.code >= 16 && w.code <= 19) || w.code == kEnableCode || w.code == kDmcStartCode) {
      ApplyDmcRecord(w);
    }
  }
  return k;
}

void ApplyWholeQueue() {
  ApplyPulseWrites(0, kApplyAll, 0);
  ApplyPulseWrites(1, kApplyAll, 0);
  ApplyTriangleWrites(kApplyAll, 0);
  ApplyNoiseWrites(kApplyAll, 0);
  ApplyDmcWrites(kApplyAll, 0);
  ApplyFrameCounterRecords();
  SavedChannelEnable = ChannelEnable;
  ApuWriteQueue.count = 0;
}

u8 ApuReadStatus() {
  CatchUpReader(Now());
  u8 status = FrameIrqTakeFlag();
  if (PulseState[0].length) status |= 0x01;
  if (PulseState[1].length) status |= 0x02;
  if (TriangleState.length) status |= 0x04;
  if (NoiseState.length) status |= 0x08;
  if (DmcReader.playing) status |= 0x10;
  if (DmcReader.irqFlag) status |= 0x80;
  return status;
}

void DmcIrqClock() {
  const DmcReaderState& r = DmcReader;
  if (r.playing && (r.control & 0xC0) == 0x80) CatchUpReader(Now());
}

void ApuReset() {
  HostSoundOpen(kSamplesPerFrame, kSampleRate);
  ChannelEnable = SavedChannelEnable = 0;
  for (PulseChannel& ch : PulseState) {
    ch = PulseChannel{};
    ch.step = PulseStep(0);
  }
  TriangleState = TriangleChannel{};
  TriangleState.step = TriangleStep(0);
  NoiseState = NoiseChannel{};
  NoiseState.shift = 1;
  NoiseState.step = kCyclesPerSampleQ16 / NoisePeriods[0];
  // The sample channel starts at the slowest rate, its output unit idle.
  DmcState = DmcChannel{};
  DmcState.rate = DmcRates[0] * 65536;
  DmcState.startAddress = DmcState.address = 0xC000;
  DmcState.startBytes = 1;
  DmcState.bitsLeft = 8;
  DmcState.silent = 1;
  DmcReader = DmcReaderState{};
  AcknowledgeIrq(kIrqDmc);
  FrameCounter = FrameCounterState{};
  ExpansionSound = nullptr;
  std::memset(ChannelBuffers, 0, sizeof ChannelBuffers);
  ResetOutputFilters();
  std::memset(SoundOutput, 128, sizeof SoundOutput);
  // The machine set-up runs CpuReset right after this, which restarts the
  // processor's count at 0: the first frame's sound starts there.
  FrameStartCycles = 0;
  ApuWriteQueue.count = 0;
}

void ApuFinish() { HostSoundClose(); }
