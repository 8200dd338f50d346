// The Konami VRC boards.
//   VRC2/VRC4 (mappers 21, 22, 23, 25) and VRC6 (24, 26): exact register
//   addresses, 8 KB program and 1 KB pattern windows, and (except 22) a line
//   counter that counts up to its wrap value and requests an IRQ there.
//   VRC3 (73): one 16 KB program register and a 16-bit cycle counter.
//   VRC1 (75, and 151 without the name-table register): three 8 KB program
//   and two 4 KB pattern registers.
//   VRC7 (85): eight 1 KB pattern registers and a complemented line counter.
// The VRC6 and VRC7 sound registers are queued for their chips
// (apu/sound_vrc6.cpp, apu/sound_vrc7.cpp).
//
// Every bank is reduced into the image. Without pattern ROM the pattern
// writes store their registers but move no window.

#include "apu/cartridge_sound.h"
#include "cpu/cpu.h"
#include "mappers/board_ram.h"
#include "mappers/boards.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

namespace {

// ---- The VRC2/4/6 line counter ------------------------------------------------------
// Counts one per OnScanline call (no prescaler) while one of `countBits` of the
// control is set; at a counter value of `wrapFrom` or above it requests an
// IRQ and reloads from the latch. The boards differ in what the wrap does to
// the control and in how the control is written.
struct VrcCounter {
  u8 latch;
  u8 counter;
  u8 control;  // bit 1 counting, bit 0 enable-after-acknowledge
};

// Returns true on the wrap.
bool VrcCounterStep(VrcCounter& c, u8 countBits, u8 wrapFrom) {
  if (!(c.control & countBits)) return false;
  if (c.counter >= wrapFrom) {
    RequestIrq(kIrqBoard);
    c.counter = c.latch;
    return true;
  }
  c.counter++;
  return false;
}

// Control write of mappers 21, 23, 24 (and 26's $F002).
void VrcWriteControl(VrcCounter& c, u8 v) {
  AcknowledgeIrq(kIrqBoard);
  c.control = v & 3;
  if (c.control & 2) c.counter = c.latch;
}

// Counting bit = the enable-after-acknowledge bit.
void VrcCopyEnableBit(VrcCounter& c) { c.control = u8((c.control & ~2) | ((c.control & 1) << 1)); }

// The acknowledge register: the request is withdrawn and the counting bit
// takes the enable-after-acknowledge bit.
void VrcAcknowledge(VrcCounter& c) {
  AcknowledgeIrq(kIrqBoard);
  VrcCopyEnableBit(c);
}

// $9000 of mappers 22 and 25: 0 vertical, 1 horizontal, 2 second page, 3 first page.
void Vrc2Mirroring(u8 v) { SetMirroringField(v, kMirrorOrderVhHighLow); }

// A nibble of pattern register `reg` of a board keeping whole registers.
void VrcWriteChrNibble(u8* regs, int reg, bool high, u8 v) {
  SetNibble(regs[reg], high, v);
  ShowChr1(reg, regs[reg]);
}

// The exact-address boards decode only addresses whose bits 4-11 are clear.
bool VrcExactRegister(u16 address) { return (address & 0x0FF0) == 0; }

// The VRC6's sound registers: $9000-$9003, $A000-$A002, $B000-$B002, with
// `offset` the register's place in its group (the boards wire A0 and A1
// differently). True when the write was one.
bool Vrc6SoundRegister(u16 address, int offset, u8 v) {
  const u16 group = address & 0xF000;
  if (group < 0x9000 || group > 0xB000 || offset > 3 || (offset == 3 && group != 0x9000)) return false;
  QueueCartSoundWrite(u8(((group >> 12) - 9) * 4 + offset), v);
  return true;
}

// ---- 21: VRC4, registers on A1/A2 (A6/A7 on some boards: $x002/$x004) -----------------
struct Vrc4State {
  u8 chr[8];
  u8 swap;
  VrcCounter irq;
};
Vrc4State Mapper21;

void Mapper21WriteRom(u16 address, u8 v) {
  const u16 a = address & 0xF00F;
  switch (a) {
    case 0x8000: MapPrg8((Mapper21.swap & 2) ? 2 : 0, v); return;
    case 0x9000: SetMirroringField(v); return;
    case 0x9002: Mapper21.swap = v; return;
    case 0xA000: MapPrg8(1, v); return;
    case 0xF000: SetNibble(Mapper21.irq.latch, false, v); return;
    case 0xF002: SetNibble(Mapper21.irq.latch, true, v); return;
    case 0xF003: VrcAcknowledge(Mapper21.irq); return;
    case 0xF004: VrcWriteControl(Mapper21.irq, v); return;
    default: break;
  }
  if (a < 0xB000 || a >= 0xF000) return;
  const int even = 2 * ((a >> 12) - 0xB);
  switch (a & 0xF) {
    case 0x0: VrcWriteChrNibble(Mapper21.chr, even, false, v); break;
    case 0x2: VrcWriteChrNibble(Mapper21.chr, even, true, v); break;
    case 0x1: case 0x4: VrcWriteChrNibble(Mapper21.chr, even + 1, false, v); break;
    case 0x3: case 0x6: VrcWriteChrNibble(Mapper21.chr, even + 1, true, v); break;
    default: break;
  }
}

void Mapper21OnScanline() {
  if (VrcCounterStep(Mapper21.irq, 2, 0xFF)) VrcCopyEnableBit(Mapper21.irq);
}

// ---- 22: VRC2a, pattern registers loaded a nibble at a time, bank x 2 -------------------
// The board swaps the processor's A0 and A1 on the way to the chip: $x000
// and $x002 are the low and high nibbles of the even window of a pair,
// $x001 and $x003 of the odd one; the window shows the register halved.
struct Vrc2aState {
  u8 chr[8];
};
Vrc2aState Mapper22;

void Mapper22WriteRom(u16 address, u8 v) {
  if (!VrcExactRegister(address)) return;
  switch (address) {
    case 0x8000: MapPrg8(0, v); return;
    case 0x9000: Vrc2Mirroring(v); return;
    case 0xA000: MapPrg8(1, v); return;
    default: break;
  }
  if (address < 0xB000 || address >= 0xF000 || (address & 0xF) > 3) return;
  const int reg = 2 * ((address >> 12) - 0xB) + (address & 1);
  SetNibble(Mapper22.chr[reg], (address & 2) != 0, v);
  ShowChr1(reg, (Mapper22.chr[reg] >> 1) & 0x7F);
}

// ---- 23: VRC2b/VRC4, registers on A0/A1 and A2/A3 ------------------------------------
Vrc4State Mapper23;

void Mapper23WriteRom(u16 address, u8 v) {
  if (!VrcExactRegister(address)) return;
  const u16 a = address;
  const int low = a & 0xF;
  if ((a & 0xF000) == 0x8000 || (a & 0xF000) == 0xA000) {
    if (low & 3) return;  // $x000, $x004, $x008, $x00C
    if ((a & 0xF000) == 0xA000) {
      MapPrg8(1, v);
    } else {
      MapPrg8(Mapper23.swap ? 2 : 0, v);
    }
    return;
  }
  switch (a) {
    case 0x9000: SetMirroringField(v); return;
    case 0x9008: Mapper23.swap = v & 2; return;
    case 0xF000: SetNibble(Mapper23.irq.latch, false, v); return;
    case 0xF004: SetNibble(Mapper23.irq.latch, true, v); return;
    case 0xF008: VrcWriteControl(Mapper23.irq, v); return;
    case 0xF00C: VrcAcknowledge(Mapper23.irq); return;
    default: break;
  }
  if (a < 0xB000 || a >= 0xF000) return;
  const int even = 2 * ((a >> 12) - 0xB);
  switch (low) {
    case 0x0: VrcWriteChrNibble(Mapper23.chr, even, false, v); break;
    case 0x1: case 0x4: VrcWriteChrNibble(Mapper23.chr, even, true, v); break;
    case 0x2: case 0x8: VrcWriteChrNibble(Mapper23.chr, even + 1, false, v); break;
    case 0x3: case 0xC: VrcWriteChrNibble(Mapper23.chr, even + 1, true, v); break;
    default: break;
  }
}

void Mapper23OnScanline() {
  if (VrcCounterStep(Mapper23.irq, 2, 0xFF)) VrcCopyEnableBit(Mapper23.irq);
}

// ---- 24: VRC6a ------------------------------------------------------------------------
VrcCounter Mapper24Irq;  // not reset by Init

void Mapper24WriteRom(u16 address, u8 v) {
  if (!VrcExactRegister(address)) return;
  if (Vrc6SoundRegister(address, address & 0xF, v)) return;
  switch (address) {
    case 0x8000:
      MapPrg8(0, v);
      MapPrg8(1, v + 1);
      return;
    case 0xB003:
      SetMirroringField(v >> 2);
      return;
    case 0xC000: MapPrg8(2, v); return;
    case 0xF000: Mapper24Irq.latch = v; return;
    case 0xF001: VrcWriteControl(Mapper24Irq, v); return;
    case 0xF002: VrcAcknowledge(Mapper24Irq); return;
    default: break;
  }
  const u16 group = address & 0xF000;
  if ((group == 0xD000 || group == 0xE000) && (address & 0xF) < 4) {
    ShowChr1((group == 0xE000 ? 4 : 0) + (address & 3), v);
  }
}

void Mapper24OnScanline() { VrcCounterStep(Mapper24Irq, 2, 0xFF); }

// ---- 25: VRC2c/VRC4, pattern nibbles in 16 slots ----------------------------------------
struct Mapper25State {
  u8 slot[16];  // slot 4g + b: written at group g ($B000-$E000) + b
  u8 swap;
};
Mapper25State Mapper25;
VrcCounter Mapper25Irq;  // not reset by Init

void Mapper25WriteRom(u16 address, u8 v) {
  if (!VrcExactRegister(address)) return;
  switch (address) {
    case 0x8000: MapPrg8(Mapper25.swap ? 2 : 0, v); return;
    case 0x9000: Vrc2Mirroring(v); return;
    case 0x9002: Mapper25.swap = v & 2; return;
    case 0xA000: MapPrg8(1, v); return;
    case 0xF000:
    case 0xF001: Mapper25Irq.latch = v; return;
    case 0xF002:
      AcknowledgeIrq(kIrqBoard);
      if (!(v & 1)) Mapper25Irq.control = 0;
      if (v & 2) Mapper25Irq.control = 1;
      Mapper25Irq.counter = Mapper25Irq.latch;
      return;
    case 0xF003:
      AcknowledgeIrq(kIrqBoard);
      Mapper25Irq.control = u8((Mapper25Irq.control << 1) | (Mapper25Irq.control & 1));
      return;
    default: break;
  }
  if (address < 0xB000 || address >= 0xF000 || (address & 0xF) > 3) return;
  const int g = (address >> 12) - 0xB;
  const int b = address & 3;
  Mapper25.slot[4 * g + b] = v & 0xF;
  const int lowSlot = 4 * g + (b & 1);
  const int bank = Mapper25.slot[lowSlot] + ((Mapper25.slot[lowSlot + 2] * 16) & 0xFF);
  ShowChr1(2 * g + (b & 1), bank);
}

void Mapper25OnScanline() { VrcCounterStep(Mapper25Irq, 2, 0xFF); }

// ---- 26: VRC6b, A0 and A1 swapped ---------------------------------------------------------
VrcCounter Mapper26Irq;

void Mapper26WriteRom(u16 address, u8 v) {
  if (!VrcExactRegister(address)) return;
  if ((address & 0xF) < 4 && Vrc6SoundRegister(address, ((address & 1) << 1) | ((address >> 1) & 1), v)) return;
  switch (address) {
    case 0x8000:
      MapPrg16(0, v & 0x7F);
      return;
    case 0xB003:
      switch (v & 0x7F) {
        case 0x08:
        case 0x2C: SetMirroring(kMirrorSingleHigh); break;
        case 0x20: SetMirroring(kMirrorVertical); break;
        case 0x24: SetMirroring(kMirrorHorizontal); break;
        case 0x28: SetMirroring(kMirrorSingleLow); break;
        default: break;
      }
      return;
    case 0xC000:
      MapPrg8(2, v);
      RefreshPatternCache();
      return;
    case 0xF000: Mapper26Irq.latch = v; return;
    case 0xF001: Mapper26Irq.control = v & 1; AcknowledgeIrq(kIrqBoard); return;
    case 0xF002: VrcWriteControl(Mapper26Irq, v); return;
    default: break;
  }
  const u16 group = address & 0xF000;
  if ((group == 0xD000 || group == 0xE000) && (address & 0xF) < 4) {
    static constexpr int kSlot[4] = {0, 2, 1, 3};
    ShowChr1((group == 0xE000 ? 4 : 0) + kSlot[address & 3], v);
  }
}

void Mapper26OnScanline() {
  // Counts while either control bit is set; fires once, from $FE on.
  if (VrcCounterStep(Mapper26Irq, 3, 0xFE)) Mapper26Irq.control = 0;
}

// ---- 73: VRC3 -------------------------------------------------------------------------
struct Vrc3State {
  u16 counter;  // counts processor cycles up, 113 per line
  u8 control;   // bit 1: counting
};
Vrc3State Mapper73;

void Mapper73WriteRom(u16 address, u8 v) {
  switch (address) {
    case 0x8000: Mapper73.counter = u16((Mapper73.counter & 0xFFF0) | (v & 0xF)); break;
    case 0x9000: Mapper73.counter = u16((Mapper73.counter & 0xFF0F) | ((v & 0xF) << 4)); break;
    case 0xA000: Mapper73.counter = u16((Mapper73.counter & 0xF0FF) | ((v & 0xF) << 8)); break;
    case 0xB000: Mapper73.counter = u16((Mapper73.counter & 0x0FFF) | ((v & 0xF) << 12)); break;
    case 0xC000: Mapper73.control = v; AcknowledgeIrq(kIrqBoard); break;
    case 0xF000:
      MapPrg16(0, v & 0x7F);
      break;
    default: break;
  }
}

void Mapper73OnScanline() {
  if (!(Mapper73.control & 2)) return;
  const u32 sum = u32(Mapper73.counter) + 113;
  Mapper73.counter = u16(sum);
  if (sum > 0xFFFF) {
    RequestIrq(kIrqBoard);
    Mapper73.control = 0;  // the game restarts it with a $C000 write
  }
}

// ---- 75: VRC1 -------------------------------------------------------------------------
struct Vrc1State {
  u8 low;   // 4 KB bank at $0000 (5 bits)
  u8 high;  // 4 KB bank at $1000
};
Vrc1State Mapper75;

// Both 4 KB halves from the two registers, each reduced into the pattern ROM.
void Mapper75ShowChr() {
  if (!HasChrRom()) return;
  MapChr4(0, Mapper75.low);
  MapChr4(4, Mapper75.high);
  RefreshPatternCache();
}

void Mapper75WriteRom(u16 address, u8 v) {
  switch (address & 0xF000) {
    case 0x8000: MapPrg8(0, v); break;
    case 0xA000: MapPrg8(1, v); break;
    case 0xC000: MapPrg8(2, v); break;
    case 0x9000:
      SetMirroring((v & 1) ? kMirrorHorizontal : kMirrorVertical);
      Mapper75.low = u8((Mapper75.low & 0x0F) | ((v & 2) << 3));
      Mapper75.high = u8((Mapper75.high & 0x0F) | ((v & 4) << 2));
      Mapper75ShowChr();
      break;
    case 0xE000:
      Mapper75.low = u8((Mapper75.low & 0x10) | (v & 0x0F));
      Mapper75ShowChr();
      break;
    case 0xF000:
      Mapper75.high = u8((Mapper75.high & 0x10) | (v & 0x0F));
      Mapper75ShowChr();
      break;
    default: break;
  }
}

// ---- 151: VRC1 without the name-table register -----------------------------------------
void Mapper151WriteRom(u16 address, u8 v) {
  switch (address & 0xF000) {
    case 0x8000: MapPrg8(0, v); break;
    case 0xA000: MapPrg8(1, v); break;
    case 0xC000: MapPrg8(2, v); break;
    case 0xE000:
    case 0xF000: {
      if (!HasChrRom()) break;
      const int base = (address & 0xF000) == 0xE000 ? 0 : 4;
      MapChr4(base, v);
      RefreshPatternCache();
      break;
    }
    default: break;  // $9000 included: the name tables stay as the header set them
  }
}

// ---- 85: VRC7 -------------------------------------------------------------------------
struct Mapper85State {
  u8 latch;    // reload value, stored as 255 - the written value
  u8 counter;  // lines left before the request
  u8 enabled;
  u8 rearm;    // what $F010 puts into enabled
};
Mapper85State Mapper85;
// The board's pattern RAM, 256 pages of 1 KB; kept across loads.
u8 Mapper85Ram[256 * 0x400];

// Pattern window `slot` on page v: of the board's RAM, or of the pattern ROM
// on images that carry one (the RAM could not be written there).
void Mapper85ShowChr(int slot, u8 v) {
  if (HasChrRom()) {
    MapChr1(slot, v);
  } else {
    PpuBank[slot] = Mapper85Ram + v * 0x400;
  }
}

void Mapper85WriteRom(u16 address, u8 v) {
  const u16 a = address & 0xF030;
  switch (a) {
    case 0x8000: MapPrg8(0, v); return;
    case 0x8010: MapPrg8(1, v); return;
    case 0x9000: MapPrg8(2, v); return;
    case 0xE000:
      SetMirroringField(v);
      Vrc7SoundWrite(0xE000, v);
      return;
    case 0x9010:
    case 0x9030: Vrc7SoundWrite(a, v); return;
    case 0xE010: Mapper85.latch = u8(255 - v); return;
    case 0xF000:
      AcknowledgeIrq(kIrqBoard);
      Mapper85.rearm = v & 1;
      Mapper85.enabled = (v >> 1) & 1;
      Mapper85.counter = Mapper85.latch;
      return;
    case 0xF010:
      AcknowledgeIrq(kIrqBoard);
      Mapper85.enabled = Mapper85.rearm;
      Mapper85.counter = Mapper85.latch;
      return;
    default: break;
  }
  // $A000, $A010, ..., $D010: windows 0-7.
  if (a < 0xA000 || a >= 0xE000 || (a & 0x20)) return;
  Mapper85ShowChr(2 * ((a >> 12) - 0xA) + ((a >> 4) & 1), v);
  RefreshPatternCache();
}

void Mapper85OnScanline() {
  if (!Mapper85.enabled) return;
  if (Mapper85.counter != 0) {
    Mapper85.counter--;
  } else {
    RequestIrq(kIrqBoard);
    Mapper85.enabled = 0;
  }
}

}  // namespace

std::span<u8> Mapper85PatternRam() { return Mapper85Ram; }

void Mapper21Init() {
  BeginBoardInit(Mapper21Init, {.WriteRom = Mapper21WriteRom, .OnScanline = Mapper21OnScanline},
                 StateOf(Mapper21));
  MapPrgFirstAndLast16();
  // The registers start at 0-7 but the windows stay as power-on set them.
  Mapper21 = {};
  for (int i = 0; i < 8; i++) Mapper21.chr[i] = u8(i);
  SetInterruptWiring(1, 1);
}

void Mapper22Init() {
  BeginBoardInit(Mapper22Init, {.WriteRom = Mapper22WriteRom}, StateOf(Mapper22));
  MapPrgFirstAndLast16();
  ShowChrRun8(0);
  // The registers as the windows show them: bank i halved from 2i.
  for (int i = 0; i < 8; i++) Mapper22.chr[i] = u8(2 * i);
  SetInterruptWiring(1, 1);
}

void Mapper23Init() {
  BeginBoardInit(Mapper23Init, {.WriteRom = Mapper23WriteRom, .OnScanline = Mapper23OnScanline},
                 StateOf(Mapper23));
  MapPrgFirstAndLast16();
  Mapper23 = {};
  for (int i = 0; i < 8; i++) Mapper23.chr[i] = u8(i);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper24Init() {
  BeginBoardInit(Mapper24Init, {.WriteRom = Mapper24WriteRom, .OnScanline = Mapper24OnScanline},
                 StateOf(Mapper24Irq));
  MapPrgFirstAndLast16();
  SelectCartSound(kCartSoundVrc6);
  SetInterruptWiring(1, 1);
}

void Mapper25Init() {
  BeginBoardInit(Mapper25Init, {.WriteRom = Mapper25WriteRom, .OnScanline = Mapper25OnScanline},
                 StateOf(Mapper25, Mapper25Irq));
  MapPrgFirstAndLast16();
  Mapper25 = {};
  SetInterruptWiring(1, 1);
}

void Mapper26Init() {
  BeginBoardInit(Mapper26Init, {.WriteRom = Mapper26WriteRom, .OnScanline = Mapper26OnScanline},
                 StateOf(Mapper26Irq));
  MapPrgFirstAndLast16();
  Mapper26Irq.control = 0;
  Mapper26Irq.counter = 0;
  ShowChrRun8(0);
  SelectCartSound(kCartSoundVrc6);
  SetInterruptWiring(1, 1);
}

void Mapper73Init() {
  BeginBoardInit(Mapper73Init, {.WriteRom = Mapper73WriteRom, .OnScanline = Mapper73OnScanline},
                 StateOf(Mapper73));
  MapPrgFirstAndLast16();
  Mapper73 = {};
  // Pattern RAM on these cartridges: the windows stay as power-on set them.
  SetInterruptWiring(1, 1);
}

void Mapper75Init() {
  BeginBoardInit(Mapper75Init, {.WriteRom = Mapper75WriteRom}, StateOf(Mapper75));
  MapPrgFirstAndLast16();
  Mapper75 = {.low = 0, .high = 1};
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper151Init() {
  BeginBoardInit(Mapper151Init, {.WriteRom = Mapper151WriteRom});
  MapPrgFirstAndLast16();
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper85Init() {
  BeginBoardInit(Mapper85Init, {.WriteRom = Mapper85WriteRom, .OnScanline = Mapper85OnScanline},
                 StateOf(Mapper85, Mapper85Ram));
  MapPrgFirstAndLast16();
  Mapper85 = {};
  for (int i = 0; i < 8; i++) Mapper85ShowChr(i, 0);
  RefreshPatternCache();
  SelectCartSound(kCartSoundVrc7);
  SetInterruptWiring(1, 1);
}
