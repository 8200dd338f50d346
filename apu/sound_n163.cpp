// The Namco 163's sound (board 19): up to eight wavetable channels whose
// registers and 4-bit samples share the chip's 128 bytes of RAM.
//
// The chip updates one channel every 15 processor cycles, going round the
// enabled channels from channel 7 down (the count is bits 4-6 of $7F, plus
// one), and its DAC shows the channel it is updating: the channels are
// multiplexed, not summed, so one channel alone plays at full strength and
// eight share it. With six or more channels the switching itself (every
// 15 x N cycles, 19.9 kHz down to 14.9 kHz) is a whine below half the output
// rate, and each output sample is the mean of what the DAC showed over the
// sample's cycles. With fewer the switching lies above anything the output
// carries, and a sample is the mean of the channels' values, the level the
// switching averages to (a mean over the sample's cycles alone would fold
// the switching down into an audible beat).
//
// Channel n's registers at $40 + 8n: +0/+2/+4 bits 0-1 the 18-bit frequency,
// +1/+3/+5 the 24-bit phase, +4 bits 2-7 the wave length (256 - (v & $FC)
// samples), +6 the wave's first sample, +7 bits 0-3 the volume. Sample s is
// the low (s even) or high nibble of byte s / 2.
//
// Register side: the game reaches the RAM through the address port ($F800,
// bit 7 auto-increment) and the data port ($4800), and reads back what it
// wrote at once; the sound side plays the queued writes at their stamps
// (codes 0-127, the RAM address; 128 the $E000 sound switch) and hands its
// RAM, phases included, back to the register side after each frame.
//
// Level: a full-volume square in one-channel mode is 12 dB above a console
// pulse at volume 15, the middle of the 11-13 dB the NESdev wiki gives for
// the common boards ("Namco 163 audio", mixing): 225 DAC steps make 1012
// units. tests/asm/namco163_tones.s plays one and then two channels.
#include <cstring>

#include "apu/cartridge_sound.h"

namespace {

constexpr u8 kSwitchCode = 128;

struct Namco163State {
  u8 address;      // the address port: bits 0-6, bit 7 auto-increment (register side)
  u8 portRam[128]; // the RAM as the game reads it (register side)
  u8 ram[128];     // the RAM as the sound side plays it
  u8 off;          // $E000 bit 6
  u8 channel;      // the channel in its slot (0-7)
  u8 slotLeft;     // cycles left in the slot (1-15)
  u8 levels[8];    // each channel's last DAC value
  u32 fraction;
};
Namco163State Namco163;

void Namco163Reset() {
  Namco163 = {};
  Namco163.channel = 7;
  Namco163.slotLeft = 15;
}

void Namco163Apply(const CartSoundWrite& w) {
  if (w.reg == kSwitchCode) {
    Namco163.off = (w.value >> 6) & 1;
  } else {
    Namco163.ram[w.reg & 0x7F] = w.value;
  }
}

// The channel's update: its phase advances by its frequency within the
// wave's length, and its DAC value becomes sample x volume.
void UpdateChannel(int n) {
  u8* r = Namco163.ram + 0x40 + 8 * (n & 7);
  const u32 frequency = u32(r[0] | r[2] << 8 | (r[4] & 3) << 16);
  const u32 length = 256 - (r[4] & 0xFC);
  u32 phase = u32(r[1] | r[3] << 8 | r[5] << 16);
  phase = (phase + frequency) % (length << 16);
  r[1] = u8(phase), r[3] = u8(phase >> 8), r[5] = u8(phase >> 16);
  const u32 sample = ((phase >> 16) + r[6]) & 0xFF;
  const u32 nibble = (Namco163.ram[sample >> 1] >> ((sample & 1) * 4)) & 15;
  Namco163.levels[n & 7] = u8(nibble * (r[7] & 15));
}

void Namco163Run(i16* out, u32 count) {
  Namco163State& s = Namco163;
  const u32 enabled = ((s.ram[0x7F] >> 4) & 7) + 1;
  const u32 lowest = 8 - enabled;
  for (u32 j = 0; j < count; j++) {
    u32 cycles = NextSampleCycles(s.fraction);
    if (s.off) {
      out[j] = 0;
      continue;
    }
    const u32 total = cycles;
    u32 sum = 0;
    while (cycles) {
      if (s.slotLeft == 0 || s.slotLeft > 15) s.slotLeft = 15;
      const u32 n = cycles < s.slotLeft ? cycles : s.slotLeft;
      sum += n * s.levels[s.channel & 7];
      cycles -= n;
      s.slotLeft = u8(s.slotLeft - n);
      if (s.slotLeft == 0) {
        // The next slot: the next channel down, wrapping to 7.
        s.channel = (s.channel & 7) <= lowest ? 7 : u8((s.channel & 7) - 1);
        UpdateChannel(s.channel);
        s.slotLeft = 15;
      }
    }
    if (enabled < 6) {
      sum = 0;
      for (u32 c = lowest; c < 8; c++) sum += s.levels[c];
      out[j] = i16(sum * 9 / (2 * enabled));  // 1012 units for 225 steps: x 9 / 2
    } else {
      out[j] = total ? i16(sum * 9 / (2 * total)) : 0;
    }
  }
}

void Namco163FrameEnd() { std::memcpy(Namco163.portRam, Namco163.ram, sizeof Namco163.ram); }

}  // namespace

void Namco163WriteAddress(u8 value) { Namco163.address = value; }

void Namco163WriteData(u8 value) {
  if (CartSoundChip != kCartSoundN163) return;
  const u8 at = Namco163.address & 0x7F;
  Namco163.portRam[at] = value;
  QueueCartSoundWrite(at, value);
  if (Namco163.address & 0x80) Namco163.address = u8(0x80 | ((at + 1) & 0x7F));
}

u8 Namco163ReadData() {
  const u8 at = Namco163.address & 0x7F;
  const u8 v = Namco163.portRam[at];
  if (Namco163.address & 0x80) Namco163.address = u8(0x80 | ((at + 1) & 0x7F));
  return v;
}

void Namco163SoundSwitch(u8 value) {
  if (CartSoundChip == kCartSoundN163) QueueCartSoundWrite(kSwitchCode, value);
}

const CartSoundChipOps kNamco163Sound = {Namco163Reset, Namco163Apply, Namco163Run, Namco163FrameEnd,
                                         &Namco163,     sizeof Namco163, kSwitchCode};
