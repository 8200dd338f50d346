// The MMC5's sound (board 5): two pulses like the console's, without sweep,
// their envelopes and length counters clocked at 240 Hz by the chip itself,
// and an 8-bit PCM channel.
//
// Register codes 0-$15 are $5000-$5015; $16 is a byte the processor read
// from $8000-$BFFF in the PCM's read mode, which becomes the PCM's level.
//
// Register side, at once: $5010 (bit 0 read mode, bit 7 interrupt enable),
// the interrupt flag that a $00 read in read mode raises and a $5010 read
// clears, and $5015 reads (the length counters as the last frame left them,
// as the console's $4015 reads them).
//
// Level: the pulses are the console's pulses on the same kind of DAC, 17
// units a volume step (NESdev wiki, "MMC5 audio"); the PCM's 255 is as loud
// as a console pulse at volume 15 (our choice: the wiki gives no figure).
// tests/asm/mmc5_sound.s plays both pulses and the PCM.
#include "apu/cartridge_sound.h"
#include "cpu/cpu.h"

namespace {

constexpr u8 kPcmReadCode = 0x16;
constexpr u32 kFrameClockCycles = 7457;  // 240 Hz

struct Mmc5Pulse {
  u8 reg0;  // DDLC VVVV
  u8 reg2;
  u8 reg3;
  u8 step;  // 0-7
  u16 counter;
  u8 length;
  u8 envStart;
  u8 envDivider;
  u8 envDecay;
};

struct Mmc5SoundState {
  u8 pcmMode;  // register side: the last $5010 write
  u8 irqFlag;  // register side
  Mmc5Pulse pulse[2];
  u8 enable;      // $5015 as the sound side applied it
  u8 pcmControl;  // $5010 as the sound side applied it
  u8 pcm;
  u16 frameCounter;
  u32 fraction;
};
Mmc5SoundState Mmc5Sound;

constexpr u8 kDuty[4][8] = {
    {0, 1, 0, 0, 0, 0, 0, 0}, {0, 1, 1, 0, 0, 0, 0, 0}, {0, 1, 1, 1, 1, 0, 0, 0}, {1, 0, 0, 1, 1, 1, 1, 1}};

void Mmc5Reset() {
  Mmc5Sound = {};
  Mmc5Sound.frameCounter = kFrameClockCycles;
  for (Mmc5Pulse& p : Mmc5Sound.pulse) p.counter = 2;
}

void Mmc5Apply(const CartSoundWrite& w) {
  Mmc5SoundState& s = Mmc5Sound;
  if (w.reg < 8) {
    Mmc5Pulse& p = s.pulse[w.reg >> 2];
    switch (w.reg & 3) {
      case 0: p.reg0 = w.value; break;
      case 1: break;  // no sweep
      case 2: p.reg2 = w.value; break;
      default:
        p.reg3 = w.value;
        if (s.enable & (1 << (w.reg >> 2))) p.length = LengthTable[w.value >> 3];
        p.step = 0;
        p.envStart = 1;
        break;
    }
    return;
  }
  switch (w.reg) {
    case 0x10: s.pcmControl = w.value; break;
    case 0x11:
      if (!(s.pcmControl & 1) && w.value != 0) s.pcm = w.value;  // a 0 is not played
      break;
    case 0x15:
      s.enable = w.value & 3;
      for (int c = 0; c < 2; c++) {
        if (!(s.enable & (1 << c))) s.pulse[c].length = 0;
      }
      break;
    case kPcmReadCode: s.pcm = w.value; break;
    default: break;
  }
}

void FrameClock() {
  for (Mmc5Pulse& p : Mmc5Sound.pulse) {
    const u8 period = p.reg0 & 15;
    if (p.envStart) {
      p.envStart = 0;
      p.envDecay = 15;
      p.envDivider = period;
    } else if (p.envDivider == 0) {
      p.envDivider = period;
      if (p.envDecay) {
        p.envDecay--;
      } else if (p.reg0 & 0x20) {
        p.envDecay = 15;
      }
    } else {
      p.envDivider--;
    }
    if (p.length && !(p.reg0 & 0x20)) p.length--;
  }
}

i16 PulseLevel(const Mmc5Pulse& p) {
  if (!p.length) return 0;
  const u8 volume = (p.reg0 & 0x10) ? (p.reg0 & 15) : (p.envDecay & 15);
  return kDuty[p.reg0 >> 6][p.step & 7] ? volume : 0;
}

void Mmc5Run(i16* out, u32 count) {
  Mmc5SoundState& s = Mmc5Sound;
  u32 period[2];
  for (int c = 0; c < 2; c++) period[c] = 2 * (u32(((s.pulse[c].reg3 & 7) << 8) | s.pulse[c].reg2) + 1);
  for (u32 j = 0; j < count; j++) {
    const u32 cycles = NextSampleCycles(s.fraction);
    for (int c = 0; c < 2; c++) {
      Mmc5Pulse& p = s.pulse[c];
      u32 left = cycles;
      if (p.counter == 0 || p.counter > period[c]) p.counter = u16(period[c]);
      if (left < p.counter) {
        p.counter = u16(p.counter - left);
      } else {
        left -= p.counter;
        p.step = u8((p.step + 1 + left / period[c]) & 7);
        p.counter = u16(period[c] - left % period[c]);
      }
    }
    // A sample's 40 or 41 cycles hold at most one 240 Hz clock.
    if (s.frameCounter == 0 || s.frameCounter > kFrameClockCycles) s.frameCounter = kFrameClockCycles;
    if (cycles >= s.frameCounter) {
      FrameClock();
      s.frameCounter = u16(kFrameClockCycles - (cycles - s.frameCounter));
    } else {
      s.frameCounter = u16(s.frameCounter - cycles);
    }
    out[j] = i16((PulseLevel(s.pulse[0]) + PulseLevel(s.pulse[1])) * 17 + s.pcm);
  }
}

}  // namespace

void Mmc5SoundWrite(u16 address, u8 value) {
  if (CartSoundChip != kCartSoundMmc5 || address < 0x5000 || address > 0x5015) return;
  if (address == 0x5010) {
    Mmc5Sound.pcmMode = value;
    CartSoundWatchReads = value & 1;
    if (!(value & 0x80)) AcknowledgeIrq(kIrqBoard);
  }
  QueueCartSoundWrite(u8(address - 0x5000), value);
}

u8 Mmc5SoundReadPcm() {
  const u8 v = u8((Mmc5Sound.irqFlag ? 0x80 : 0) | (Mmc5Sound.pcmMode & 1));
  if (Mmc5Sound.irqFlag) {
    Mmc5Sound.irqFlag = 0;
    AcknowledgeIrq(kIrqBoard);
  }
  return v;
}

u8 Mmc5SoundReadStatus() {
  return u8((Mmc5Sound.pulse[0].length ? 1 : 0) | (Mmc5Sound.pulse[1].length ? 2 : 0));
}

u8 Mmc5SoundPcmMode() { return Mmc5Sound.pcmMode; }

void CartSoundProgramRead(u16 address, u8 value) {
  if (CartSoundChip != kCartSoundMmc5 || !(Mmc5Sound.pcmMode & 1) || address < 0x8000 || address >= 0xC000) {
    return;
  }
  if (value == 0) {
    // A $00 ends the sample: the level stays and the interrupt is raised.
    Mmc5Sound.irqFlag = 1;
    if (Mmc5Sound.pcmMode & 0x80) RequestIrq(kIrqBoard);
    return;
  }
  QueueCartSoundWrite(kPcmReadCode, value);
}

const CartSoundChipOps kMmc5Sound = {Mmc5Reset, Mmc5Apply, Mmc5Run, nullptr, &Mmc5Sound, sizeof Mmc5Sound,
                                     kPcmReadCode};
