// The sound chips some boards carry, mixed with the console's channels on the
// cartridge port: VRC6 (boards 24, 26), Sunsoft 5B (69), Namco 163 (19),
// MMC5 (5) and VRC7 (85).
//
// A board's register routine changes no chip state at once: it queues the
// write with its stamp (processor cycles since the frame's sound began, as
// the console's $4000-$4017 writes are stamped), and the frame render plays
// the chip's frame from those stamps into CartridgeSound, which the
// console's mix adds to its channels through its cartridge-port hook
// (ExpansionSound, apu/apu.h) before the output filters. A write stamped s
// takes effect from output sample s x 44100 / 1789773 on, the console's
// channels' rule: the chips run on the processor's clock.
//
// Levels. CartridgeSound counts 255 for the console's pulse at volume 15
// alone in the mix (95.52 / (8128 / 15 + 100) of the console's full
// output); each chip scales its own output into those units (see its file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "apu/apu.h"

using i16 = std::int16_t;

enum : u8 {
  kCartSoundNone = 0,
  kCartSoundVrc6 = 1,
  kCartSound5b = 2,
  kCartSoundN163 = 3,
  kCartSoundMmc5 = 4,
  kCartSoundVrc7 = 5,
  kCartSoundChips = 6,
};

struct CartSoundWrite {
  i32 stamp;
  u8 reg;  // the chip's own register code (each chip file lists its codes)
  u8 value;
};

constexpr u32 kCartSoundQueueSize = 8192;
struct CartSoundQueueRecord {
  CartSoundWrite records[kCartSoundQueueSize];
  u32 count;
};
extern CartSoundQueueRecord CartSoundQueue;

// The chip of the loaded board (kCartSoundNone for most boards).
extern u8 CartSoundChip;

// One frame of the cartridge's signal, rewritten by every render; all 0
// without a chip.
extern i16 CartridgeSound[kSamplesPerFrame];

// The board's Init: this chip from now on, in its power-on state, with an
// empty queue. BeginBoardInit selects kCartSoundNone for every board.
void SelectCartSound(u8 chip);

// The board's register routine: queues a write of `value` to the chip's
// register `reg` at the current processor cycle.
void QueueCartSoundWrite(u8 reg, u8 value);

// Plays the chip's frame into CartridgeSound and empties the queue.
void RenderCartSound();
// The sound's hook for the cartridge port (ExpansionSound, apu/apu.h), set
// while a chip is selected: the frame rendered and turned into mix units.
void MixCartSound(i32* out, u32 count);

// The chips run on the processor's clock, 1789773 Hz: an output sample
// stands for 40.58 cycles, counted in 1/65536 cycle so the fractions add up.
constexpr u32 kCartCyclesPerSampleFx = 2659741;  // 1789773 x 65536 / 44100
// Whole processor cycles of the next output sample; `fraction` carries the rest.
inline u32 NextSampleCycles(u32& fraction) {
  fraction += kCartCyclesPerSampleFx;
  u32 n = fraction >> 16;
  fraction &= 0xFFFF;
  return n;
}

// The chip side of the interface, one table per chip file.
struct CartSoundChipOps {
  void (*reset)();                           // power-on state
  void (*apply)(const CartSoundWrite& w);    // a register write takes effect
  void (*run)(i16* out, u32 count);          // `count` samples, registers fixed
  void (*frameEnd)();                        // after the frame and its last writes, or null
  void* state;                               // the chip's whole state, plain values
  size_t stateSize;
  u8 lastReg;                                // register codes run 0..lastReg
};
extern const CartSoundChipOps kVrc6Sound, kSunsoft5bSound, kNamco163Sound, kMmc5Sound, kVrc7Sound;

// ---- Machine state ---------------------------------------------------------------
// The section holds the chip number, the chip's state and the queue.
size_t CartSoundStateSize();
// Writes CartSoundStateSize() bytes.
void PutCartSoundState(u8* out);
// Whether a section's bytes can be taken for the loaded board (the same chip,
// the sizes, queued register codes in range), before anything is changed.
bool CheckCartSoundState(std::span<const u8> in);
void TakeCartSoundState(std::span<const u8> in);

// ---- Register sides that answer at once ---------------------------------------------
// Sunsoft 5B: $C000 (register select) and $E000 (data).
void Sunsoft5bSoundWrite(u16 port, u8 value);

// Namco 163: the address port ($F800) and the data port ($4800), through
// which the game reads and writes the chip's 128 bytes of RAM.
void Namco163WriteAddress(u8 value);
void Namco163WriteData(u8 value);
u8 Namco163ReadData();
// $E000 bit 6: the sound is off while set.
void Namco163SoundSwitch(u8 value);

// MMC5: $5000-$5015 writes, the $5010 and $5015 reads, and the PCM read
// mode's view of the processor's reads of $8000-$BFFF.
void Mmc5SoundWrite(u16 address, u8 value);
u8 Mmc5SoundReadPcm();     // $5010: bit 7 the PCM interrupt flag, cleared by the read
u8 Mmc5SoundReadStatus();  // $5015: length counters running
u8 Mmc5SoundPcmMode();     // the last $5010 write: bit 0 read mode, bit 7 interrupt enable

// VRC7: $9010 (register select), $9030 (data), $E000 bit 6 (silence and reset).
void Vrc7SoundWrite(u16 port, u8 value);

// Set while a board wants to see the processor's data reads of $8000-$BFFF
// (the MMC5's PCM read mode); the processor then passes each such read to
// CartSoundProgramRead.
extern u8 CartSoundWatchReads;
void CartSoundProgramRead(u16 address, u8 value);
