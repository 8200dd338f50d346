// The sound generator: queued register writes and the per-frame synthesis of
// five channels, mixed the way the console mixes them.
//
// Register writes ($4000-$4013, $4015, and $4017 for the frame counter)
// change nothing at once: each is queued with its position in the frame, and
// ApuRenderFrame applies them between the output samples while it renders
// one frame (735 samples) per channel. The frame counter's quarter- and
// half-frame clocks fall on the samples where the console's sequence puts
// them. Only the sample channel's reader (its bytes left and its interrupt)
// runs in processor time, so $4015 bit 4 and the interrupt come at their
// cycle.
#pragma once

#include <algorithm>
#include <array>

#include "core/frame.h"
#include "core/machine.h"

constexpr u32 kSamplesPerFrame = 735;
constexpr u32 kSampleRate = 44100;

// ---- Timing ------------------------------------------------------------------
// The console's processor clock (NTSC), from which every pitch and rate is
// taken.
constexpr u32 kCpuClock = 1789773;
// Queued writes are placed on the timeline the generators run on, the
// console's clock: a write stamped s cycles into the frame takes effect from
// sample s x 44100 / 1789773 on, so $4011 sample playback keeps time with
// the channels (the frame loop's 29719 cycles end a few samples before the
// frame's 735).
constexpr u32 kFrameCycles = u32(kCyclesPerLine * kLinesPerFrame);
constexpr u32 StampSample(i32 stamp) { return u32(u64(stamp < 0 ? 0 : stamp) * kSampleRate / kCpuClock); }
// The appliers' position before sample i: the first stamp that falls on a
// later sample.
constexpr i32 SamplePosition(u32 i) {
  return i32(((u64(i) + 1) * kCpuClock + kSampleRate - 1) / kSampleRate);
}
// Phase accumulators run through all 32 bits and wrap; the top 5 bits
// index a 32-entry waveform.
constexpr int kWaveShift = 27;
// Phase step per output sample of a pulse with timer period t: its waveform
// lasts 16 x (t + 1) cycles, the triangle's (twice the steps) 32 x (t + 1).
// Periods too short to be heard (the pulse mutes them, the triangle holds)
// get the largest step.
constexpr u64 kPulseStepBase = (u64(1) << 32) * kCpuClock / (16ull * kSampleRate);
constexpr u32 PulseStep(u32 period) { return u32(std::min<u64>(kPulseStepBase / (period + 1), 0xFFFFFFFFu)); }
constexpr u32 TriangleStep(u32 period) {
  return u32(std::min<u64>(kPulseStepBase / 2 / (period + 1), 0xFFFFFFFFu));
}
// The noise and sample timers count in 1/65536 of a processor cycle: this
// many pass per output sample.
constexpr u32 kCyclesPerSampleQ16 = u32((u64(kCpuClock) << 16) / kSampleRate);

// ---- Queue of timed register writes -------------------------------------------
// Register codes: 0-19 for $4000-$4013, kEnableCode for $4015,
// kFrameCounterCode for $4017, and kDmcStartCode, queued after a $4015 write
// that started a sample (the reader's decision, taken at the write's cycle).
constexpr u8 kEnableCode = 0x20;
constexpr u8 kFrameCounterCode = 0x21;
constexpr u8 kDmcStartCode = 0x22;
constexpr u32 kApuQueueSize = 15000;

struct ApuWrite {
  i32 stamp;  // processor cycles since the previous frame render ended
  u8 code;
  u8 value;
};

struct ApuWriteQueueRecord {
  ApuWrite records[kApuQueueSize];
  u32 count;
};
extern ApuWriteQueueRecord ApuWriteQueue;

// Processor cycle count (CpuCycles + Clock) at which the current frame's
// sound began: 0 at ApuReset (the machine set-up restarts the processor's
// count right after it), and the count at the end of every frame render.
extern u64 FrameStartCycles;

// $4015 values: the one in force when a render begins, and the one in force
// at the current point of the render. Bit 0 pulse 1, 1 pulse 2, 2 triangle,
// 3 noise, 4 DMC.
extern u8 ChannelEnable;
extern u8 SavedChannelEnable;

// ---- Channels ------------------------------------------------------------------
// The volume unit of the pulses and the noise.
struct Envelope {
  u8 start;    // set by a length-register write: restart at 15 on the next quarter frame
  u8 divider;  // counts down from the period (reg0 bits 0-3)
  u8 decay;    // 15 down to 0, then 15 again when looping
};

struct PulseChannel {
  u8 reg0, reg1, reg2, reg3;  // last values written
  u8 wave;      // DutyWaves table, bits 6-7 of reg0
  u32 period;   // 11-bit timer period (the sweep changes it)
  u32 step;     // phase increment per output sample
  u32 phase;
  u8 length;    // length counter, falls at half frames unless reg0 bit 5 holds it
  Envelope envelope;
  u8 sweepDivider;
  u8 sweepReload;  // set by a reg1 write
};

struct TriangleChannel {
  u8 reg0, reg1, reg2, reg3;  // reg1 is stored and never used
  u32 step;
  u32 phase;
  u8 length;   // falls at half frames unless reg0 bit 7 holds it
  u8 linear;   // linear counter, clocked at quarter frames
  u8 reload;   // linear reload flag, set by a $400B write
};

struct NoiseChannel {
  u8 reg0, reg1, reg2, reg3;  // reg1 is stored and never used
  u16 shift;  // 15-bit feedback shift register, 1 at power-on
  u32 step;   // timer clocks per output sample, 16.16
  u32 phase;  // fraction of a timer clock, below 65536
  u8 length;
  Envelope envelope;
};

// The sample channel as the render plays it: the memory reader, the one-byte
// sample buffer and the output unit with its 7-bit level.
struct DmcChannel {
  u8 regs[4];  // last values of $4010-$4013
  u32 rate;    // processor cycles per bit x 65536
  u8 loop;
  u8 level;    // 0-127
  u16 startAddress;
  u16 startBytes;  // $4013 x 16 + 1
  u16 address;
  u16 bytesLeft;   // bytes the reader has still to fetch
  u8 buffer;
  u8 bufferFull;
  u8 shifter;      // the byte being played, from bit 0
  u8 bitsLeft;     // bits of `shifter` still to play, 1-8
  u8 silent;       // no byte was there when the last one ended
  i32 clock;       // time to the next bit, 1/65536 cycles
};

// The sample channel's reader in processor time, for $4015 bits 4 and 7 and
// the sample interrupt: it starts and stops samples at the cycle of the
// $4015 write and knows the cycle at which the last byte is fetched.
struct DmcReaderState {
  u8 control;     // last $4010 value
  u8 length;      // last $4013 value
  u8 playing;     // bytes left (bit 4)
  u8 irqFlag;     // bit 7: the interrupt was raised
  u64 endCycle;   // processor cycle of the last byte's fetch, while playing
};

// The frame counter's sequence, stepped in 1/44100 processor cycles.
struct FrameCounterState {
  u8 fiveStep;  // $4017 bit 7
  u8 next;      // index of the next step of the sequence
  u32 time;     // since the sequence began
};

extern PulseChannel PulseState[2];
extern TriangleChannel TriangleState;
extern NoiseChannel NoiseState;
extern DmcChannel DmcState;
extern DmcReaderState DmcReader;
extern FrameCounterState FrameCounter;

// ---- Constant tables ----------------------------------------------------------------
// The console's four duty sequences (12.5 %, 25 %, 50 %, 25 % inverted),
// eight steps of four entries each: 1 where the pulse is high.
inline constexpr std::array<std::array<u8, 32>, 4> DutyWaves = [] {
  constexpr u8 kSteps[4] = {0x40, 0x60, 0x78, 0x9F};  // step 0 in bit 7
  std::array<std::array<u8, 32>, 4> waves{};
  for (int w = 0; w < 4; w++) {
    for (int i = 0; i < 32; i++) waves[w][i] = (kSteps[w] >> (7 - i / 4)) & 1;
  }
  return waves;
}();

// Length counter loads in half frames, indexed by bits 3-7 of a
// length-load register.
inline constexpr std::array<u8, 32> LengthTable = {
    10, 254, 20, 2,  40, 4,  80, 6,  160, 8,  60, 10, 14, 12, 26, 14,
    12, 16,  24, 18, 48, 20, 96, 22, 192, 24, 72, 26, 16, 28, 32, 30,
};

// Noise timer periods in processor cycles.
inline constexpr std::array<u32, 16> NoisePeriods = {
    4, 8, 16, 32, 64, 96, 128, 160, 202, 254, 380, 508, 762, 1016, 2034, 4068,
};

// Sample channel: processor cycles per bit.
inline constexpr std::array<u32, 16> DmcRates = {
    428, 380, 340, 320, 286, 254, 226, 214, 190, 160, 142, 128, 106, 84, 72, 54,
};

// The triangle's 32 steps: 15 down to 0, then 0 up to 15.
inline constexpr std::array<u8, 32> TriangleWave = [] {
  std::array<u8, 32> wave{};
  for (int i = 0; i < 16; i++) wave[i] = u8(15 - i), wave[16 + i] = u8(i);
  return wave;
}();

// The frame counter's steps, in processor cycles from the start of the
// sequence, and what each clocks; the last step of each mode ends it.
enum : u8 { kQuarterFrame = 1, kHalfFrame = 2 };
struct FrameStep {
  u32 cycle;
  u8 clocks;
};
inline constexpr FrameStep kFourStepSequence[4] = {
    {7457, kQuarterFrame}, {14913, kQuarterFrame | kHalfFrame}, {22371, kQuarterFrame},
    {29830, kQuarterFrame | kHalfFrame}};
inline constexpr FrameStep kFiveStepSequence[5] = {
    {7457, kQuarterFrame}, {14913, kQuarterFrame | kHalfFrame}, {22371, kQuarterFrame},
    {29829, 0},            {37282, kQuarterFrame | kHalfFrame}};

// ---- Channel sample buffers -----------------------------------------------------------
// What each channel puts out, sample by sample: pulses, triangle and noise
// 0-15, the sample channel 0-127.
enum : int { kPulse1 = 0, kPulse2 = 1, kTriangle = 2, kNoise = 3, kDmc = 4, kChannelCount = 5 };
extern u8 ChannelBuffers[kChannelCount][kSamplesPerFrame];

// ---- Mixing -------------------------------------------------------------------------
// The mix in fixed point: kMixOne is the console's full output.
constexpr i32 kMixOne = 1 << 16;
// The output filters' state: two high-pass stages (about 90 Hz and 440 Hz)
// and a low-pass one (about 14 kHz).
struct OutputFilterState {
  i32 highPass1, highPass1In;
  i32 highPass2, highPass2In;
  i32 lowPass;
};
extern OutputFilterState OutputFilters;

// The cartridge port's sound: a board with a sound chip of its own sets this
// in its Init (ApuReset clears it); the render calls it once a frame, after
// the console's channels, to fill `count` samples of the board's signal in
// mix units (kMixOne = the console's full output), which the mix adds before
// the output filters.
using ExpansionSoundRender = void (*)(i32* out, u32 count);
extern ExpansionSoundRender ExpansionSound;

// The frame's output, unsigned 8-bit, silence at 128: written by every
// render and handed to the host.
extern u8 SoundOutput[kSamplesPerFrame];

// ---- Interface -----------------------------------------------------------------------
using ApuWriteHandler = void (*)(u16 address, u8 value);
// Entry n queues a write to $4000 + n.
extern const ApuWriteHandler ApuWriteHandlers[20];
// Queues a write to $4015.
void ApuWriteEnable(u16 address, u8 value);
// Queues a $4017 write for the frame counter's sequence (the frame
// interrupt itself is FrameIrqWriteControl's).
void ApuWriteFrameCounter(u8 value);
// $4015 read: length-counter bits as the last render left them, the sample
// reader's bit 4 and interrupt bit 7 at this cycle, plus the frame
// interrupt's flag (FrameIrqTakeFlag), which the read clears.
u8 ApuReadStatus();
// Once per line from the frame loop: raises the sample interrupt when its
// cycle has come.
void DmcIrqClock();
void ApuReset();
void ApuFinish();
void ApuRenderFrame();

// The appliers: each applies its channel's queued records (and every $4015
// and $4017 record) from index `start` on, stopping at the first record
// whose stamp is at or after `position`; returns that record's index, or the
// count.
u32 ApplyPulseWrites(int channel, i32 position, u32 start);
u32 ApplyTriangleWrites(i32 position, u32 start);
u32 ApplyNoiseWrites(i32 position, u32 start);
u32 ApplyDmcWrites(i32 position, u32 start);

// The console's mix of up to a frame of samples from five channel buffers
// laid out as ChannelBuffers: the two pulses and the triangle, noise and
// sample channel through their non-linear curves, the cartridge port's
// signal added (when not null), then the output filters; silence is 128.
void MixSoundFrame(u32 count, const u8 (*channels)[kSamplesPerFrame], const i32* expansion, u8* out);
