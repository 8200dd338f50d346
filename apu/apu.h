// The sound generator: queued register writes and the per-frame synthesis of
// five channels.
//
// Register writes ($4000-$4013, $4015) change nothing at once: each is queued
// with its position in the frame, and ApuRenderFrame applies them between the
// output samples while it renders one frame (735 samples) per channel.
#pragma once

#include <array>

#include "core/machine.h"

constexpr u32 kSamplesPerFrame = 735;
constexpr u32 kSampleRate = 44100;

// ---- Timing ------------------------------------------------------------------
// Numerator of the phase step of the pulse, triangle and noise generators.
constexpr u32 kGeneratorConstant = 681417728;  // 0x289D9C00
// Processor cycles one output sample stands for when queued writes are placed.
constexpr i32 kCyclesPerSample = 41;
// Time units that pass per output sample in the DMC bit clock.
constexpr i32 kDmcConstant = 265664;  // 0x40DC0
// Phase accumulators keep 29 bits; bits 24-28 index a 32-entry waveform.
constexpr u32 kPhaseMask = 0x1FFFFFFF;

// ---- Queue of timed register writes -------------------------------------------
// Register codes: 0-19 for $4000-$4013, kEnableCode for $4015.
constexpr u8 kEnableCode = 0x20;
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
struct PulseChannel {
  u8 reg0, reg1, reg2, reg3;
  u8 wave;     // DutyWaves table, bits 6-7 of reg0
  u32 period;  // 11-bit timer period from reg2/reg3
  u32 step;    // phase increment per output sample
  u32 phase;   // below 2^29
  u8 length;   // length counter, falls by 1 per frame
};

struct TriangleChannel {
  u8 reg0, reg1, reg2, reg3;  // reg1 is stored and never used
  u32 step;
  u32 phase;
  u8 length;   // falls by 1 per output sample once counting
  u32 linear;  // linear counter, in output samples
  u8 delay;    // start-up gate: samples with reg0 bit 7 clear before counting
  u8 counting;
};

struct NoiseChannel {
  u8 reg0, reg1, reg2, reg3;  // reg1 is stored and never used
  u32 shift;  // shift register: 5 bits wide in short mode, 9 in long mode
  u32 step;
  u32 phase;
  u8 length;
};

struct DmcChannel {
  u8 regs[4];  // last values of $4010-$4013
  u32 rate;    // time units per DMC bit
  u8 loop;
  u8 level;  // 0-63
  u16 startAddress;
  u32 startBits;
  u16 address;
  u32 bitsLeft;
  u8 byte;
  i32 clock;
};

extern PulseChannel PulseState[2];
extern TriangleChannel TriangleState;
extern NoiseChannel NoiseState;
extern DmcChannel DmcState;

// ---- Constant tables ----------------------------------------------------------------
// Four duty waveforms, selected by bits 6-7 of a pulse's reg0: a run of 0x11
// bytes (28, 24, 16, 8 of them) followed by 0x00 bytes.
inline constexpr std::array<std::array<u8, 32>, 4> DutyWaves = [] {
  std::array<std::array<u8, 32>, 4> waves{};
  constexpr int kHigh[4] = {28, 24, 16, 8};
  for (int w = 0; w < 4; w++) {
    for (int i = 0; i < 32; i++) waves[w][i] = i < kHigh[w] ? 0x11 : 0x00;
  }
  return waves;
}();

// Indexed by bits 3-7 of a length-load register.
inline constexpr std::array<u8, 32> LengthTable = {
    5, 127, 10, 1, 19, 2, 40, 3, 80, 4, 30, 5, 7, 6, 13, 7,
    6, 8,   12, 9, 24, 10, 48, 11, 96, 12, 36, 13, 8, 14, 16, 15,
};

inline constexpr std::array<u32, 16> NoisePeriods = {
    4, 8, 16, 32, 64, 96, 128, 160, 202, 254, 380, 508, 762, 1016, 2034, 4068,
};

// DMC bit periods; multiplied by 65536 into DmcChannel::rate.
inline constexpr std::array<u32, 16> DmcRates = {
    428, 380, 340, 320, 286, 254, 226, 214, 190, 160, 142, 128, 106, 85, 72, 54,
};

// For each sweep shift s: the largest period p with p + (p >> s) <= 2047.
inline constexpr std::array<u16, 8> SweepLimits = {1023, 1365, 1638, 1820, 1927, 1985, 2016, 2032};

inline constexpr std::array<u8, 32> TriangleWave = {
    0,   16,  32,  48,  64,  80,  96,  112, 128, 144, 160, 176, 192, 208, 224, 240,
    255, 239, 223, 207, 191, 175, 159, 143, 127, 111, 95,  79,  63,  47,  31,  15,
};

// ---- Channel sample buffers -----------------------------------------------------------
enum : int { kPulse1 = 0, kPulse2 = 1, kTriangle = 2, kNoise = 3, kDmc = 4, kChannelCount = 5 };
// One frame of samples per channel, rewritten completely by every render.
extern u8 ChannelBuffers[kChannelCount][kSamplesPerFrame];

// ---- Interface -----------------------------------------------------------------------
using ApuWriteHandler = void (*)(u16 address, u8 value);
// Entry n queues a write to $4000 + n.
extern const ApuWriteHandler ApuWriteHandlers[20];
// Queues a write to $4015.
void ApuWriteEnable(u16 address, u8 value);
// $4015 read: length-counter bits as the last render left them, plus the
// frame interrupt's flag (FrameIrqTakeFlag), which the read clears.
u8 ApuReadStatus();
void ApuReset();
void ApuFinish();
void ApuRenderFrame();

// The appliers: each applies its channel's queued records (and every $4015
// record) from index `start` on, stopping at the first record whose stamp is
// at or after `position`; returns that record's index, or the count.
u32 ApplyPulseWrites(int channel, i32 position, u32 start);
u32 ApplyTriangleWrites(i32 position, u32 start);
u32 ApplyNoiseWrites(i32 position, u32 start);
u32 ApplyDmcWrites(i32 position, u32 start);

// The mixing rule for the output device: the sum of the five channel samples
// and the cartridge's signal (CartridgeSound) divided by 5, held within one
// unsigned byte per sample.
void MixSoundFrame(u32 count, const u8* pulse1, const u8* pulse2, const u8* triangle,
                   const u8* noise, const u8* dmc, u8* out);
