// MMC3-style select/data boards with bank control of their own: 187 (a
// program-mode register at $5000, a preset select at $8003, a readable port
// and a one-shot counter) and 251 (a multi-game board whose four outer
// registers at $6000 confine the banks to a block).
#include "core/frame.h"
#include "cpu/cpu.h"
#include "mappers/boards.h"
#include "mappers/mapper.h"
#include "mappers/mmc3.h"
#include "ppu/ppu.h"

namespace {

// ---- Mapper 187 ---------------------------------------------------------------------------
struct Mapper187State {
  int prg[4];    // P0-P3: 8 KB banks of $8000-$FFFF
  int chr[8];    // C0-C7: 1 KB banks of PpuBank 0-7
  u8 shadow[8];  // the last data written under each select value
  u8 select;
  u8 preset;     // 1: set by $8003, cleared by $8000
  u8 prg_mode;   // the last $5000 value
  u8 last_byte;  // the most recent value written through WriteRom or WriteExp
  u8 counter, latch, enable, pending;
};
Mapper187State Mapper187;

void Mapper187Prg() {
  for (int i = 0; i < 4; i++) MapPrg8(i, Mapper187.prg[i]);
}

void Mapper187Chr() {
  for (int i = 0; i < 8; i++) MapChr1(i, Mapper187.chr[i]);
  RefreshPatternCache();
}

// Program mode bits 7 and 5 together lock P0 and P1 against $8001.
bool Mapper187PrgLocked() { return (Mapper187.prg_mode & 0xA0) == 0xA0; }

void Mapper187Data(u8 value) {
  Mapper187State& b = Mapper187;
  if (b.preset) {
    if (b.select == 0x28) b.prg[2] = 0x17;
    if (b.select == 0x2A) b.prg[1] = 0x0F;
    Mapper187Prg();
    b.shadow[b.select & 7] = value;
    return;
  }
  const int target = b.select & 7;
  switch (target) {
    case 0:
    case 1: {
      // The 2 KB banks always come from the upper 256 KB, at $1000-$1FFF.
      const int slot = 4 + target * 2;
      b.chr[slot] = (value & 0xFE) | 0x100;
      b.chr[slot + 1] = (value & 0xFE) | 0x101;
      Mapper187Chr();
      break;
    }
    case 6:
    case 7:
      if (!Mapper187PrgLocked()) {
        b.prg[target - 6] = value;
        Mapper187Prg();
      }
      break;
    default:  // 2-5
      b.chr[target - 2] = value;
      Mapper187Chr();
      break;
  }
  b.shadow[target] = target < 2 ? (value & 0xFE) : value;
}

void Mapper187WriteRom(u16 address, u8 value) {
  Mapper187State& b = Mapper187;
  b.last_byte = value;
  switch (address) {
    case 0x8000:
      b.preset = 0;
      b.select = value;
      break;
    case 0x8003:
      b.preset = 1;
      b.select = value;
      if ((value & 0xF0) == 0) {
        b.prg[2] = PrgBanks8() - 2;
        Mapper187Prg();
      }
      break;
    case 0x8001:
      Mapper187Data(value);
      break;
    case 0xA000:
      SetMirroring((value & 1) ? kMirrorHorizontal : kMirrorVertical);
      break;
    case 0xC000:
      b.counter = value;
      b.pending = 0;
      AcknowledgeIrq(kIrqBoard);
      break;
    case 0xC001:
      b.latch = value;
      b.pending = 0;
      AcknowledgeIrq(kIrqBoard);
      break;
    case 0xE000:
    case 0xE002:
      b.enable = 0;
      b.pending = 0;
      AcknowledgeIrq(kIrqBoard);
      break;
    case 0xE001:
    case 0xE003:
      b.enable = 1;
      b.pending = 0;
      AcknowledgeIrq(kIrqBoard);
      break;
    default:
      break;
  }
}

void Mapper187WriteExp(u16 address, u8 value) {
  Mapper187State& b = Mapper187;
  b.last_byte = value;  // every address that reaches the slot, the pad strobe too
  if (address != 0x5000) return;
  b.prg_mode = value;
  if (!(value & 0x80)) {
    const int pb = PrgBanks8();
    b.prg[0] = b.shadow[6];
    b.prg[1] = b.shadow[7];
    b.prg[2] = pb - 2;
    b.prg[3] = pb - 1;
  } else if (value & 0x20) {
    const int first = (value & 0x1E) * 2;  // a 32 KB page
    for (int i = 0; i < 4; i++) b.prg[i] = first + i;
  } else {
    const int first = (value & 0x1F) * 2;  // a 16 KB page at $C000
    b.prg[2] = first;
    b.prg[3] = first + 1;
  }
  Mapper187Prg();
}

u8 Mapper187ReadExp(u16) {
  switch (Mapper187.last_byte & 3) {
    case 2:
      return 0x42;
    case 3:
      return 0x00;
    default:
      return 0x83;
  }
}

// One-shot: the request disables the counter; it is raised every line until
// a counter register write.
void Mapper187OnScanline() {
  Mapper187State& b = Mapper187;
  if (CountedLine() && b.enable == 1) {
    const u8 read = b.counter;
    b.counter = u8(read - 1);
    if (read == 0) {
      b.enable = 0;
      b.pending = 0xFF;
    }
  }
  if (b.pending) RequestIrq(kIrqBoard);
}

// ---- Mapper 251 ---------------------------------------------------------------------------
struct Mapper251State {
  Mmc3State mmc3;  // bank select and R0-R7 (R0 and R1 keep bit 0)
  u8 outer[4];     // O1 bank OR, O2 pattern mask, O3 program mask
  u8 outer_write;  // 0 or 1
  u8 outer_index;  // 0-3: a two-bit counter
};
Mapper251State Mapper251;

void Mapper251Update() {
  const Mmc3State& s = Mapper251.mmc3;
  const u8* o = Mapper251.outer;
  u16 k[6];
  for (int i = 0; i < 6; i++) k[i] = u16((s.r[i] | (o[1] * 16)) & ((o[2] * 16) | 0x0F));
  int chr[8];
  Mmc3ChrLayout(s.bank_select, k, chr);
  for (int i = 0; i < 8; i++) MapChr1(i, chr[i]);
  RefreshPatternCache();

  const int m = (o[3] & 0x3F) ^ 0x3F;
  const int q0 = (s.r[6] & m) | o[1];
  const int q1 = (s.r[7] & m) | o[1];
  const int q3 = m | o[1];
  const int q2 = q3 & (PrgBanks8() - 1);
  int prg[4];
  Mmc3PrgLayout(s.bank_select, q0, q1, q2, q3, prg);
  for (int i = 0; i < 4; i++) MapPrg8(i, prg[i]);
}

void Mapper251WriteRom(u16 address, u8 value) {
  Mapper251State& b = Mapper251;
  switch (address & 0xE001) {
    case 0x8000:
      b.mmc3.bank_select = value;
      Mapper251Update();
      break;
    case 0x8001:
      b.mmc3.r[b.mmc3.bank_select & 7] = value;
      Mapper251Update();
      break;
    case 0xA001:
      b.outer_write = Bit(value, 7);
      if (b.outer_write) b.outer_index = 0;
      break;
    default:
      break;
  }
}

// The outer registers change only as a group of four.
void Mapper251WriteSram(u16 address, u8 value) {
  Mapper251State& b = Mapper251;
  if ((address & 0xE001) != 0x6000 || !b.outer_write) return;
  b.outer[b.outer_index & 3] = value;
  b.outer_index = (b.outer_index + 1) & 3;
  if (b.outer_index == 0) Mapper251Update();
}

}  // namespace

void Mapper187Init() {
  BeginBoardInit(Mapper187Init,
                 {.WriteRom = Mapper187WriteRom,
                  .WriteExp = Mapper187WriteExp,
                  .ReadExp = Mapper187ReadExp,
                  .OnScanline = Mapper187OnScanline},
                 StateOf(Mapper187));
  Mapper187 = {};
  const int pb = PrgBanks8();
  for (int i = 0; i < 4; i++) Mapper187.prg[i] = pb - 4 + i;
  Mapper187Prg();
  SetInterruptWiring(1, 1);
}

void Mapper251Init() {
  BeginBoardInit(Mapper251Init, {.WriteRom = Mapper251WriteRom, .WriteSram = Mapper251WriteSram},
                 StateOf(Mapper251));
  MapPrgFirstAndLast16();
  SetMirroring(kMirrorVertical);
  Mapper251 = {};
  SetInterruptWiring(1, 1);
}
