// Command/data boards with a scanline counter: 182, 189, 245, 248 and 249.
// A select register chooses which bank the next data write loads; a counter
// clocked once per rendered line raises the IRQ request.
#include "core/frame.h"
#include "cpu/cpu.h"
#include "mappers/boards.h"
#include "mappers/mapper.h"
#include "mappers/mmc3.h"
#include "ppu/ppu.h"

namespace {

// ---- The held counter of 245 and 249 ----------------------------------------------------
// No line is counted while a request is pending; line 0 takes one extra
// decrement; the request is raised every line until a counter register write.
struct HeldCounter {
  u8 counter, latch, enable, pending;
};

void HeldCounterClock(HeldCounter& c) {
  if (CountedLine() && c.enable == 1 && c.pending == 0) {
    if (ScanLine == 0 && c.counter != 0) c.counter--;
    const u8 read = c.counter;
    c.counter = u8(read - 1);
    if (read == 0) {
      c.pending = 0xFF;
      c.counter = c.latch;
    }
  }
  if (c.pending) RequestIrq(kIrqBoard);
}

// $C000 counter, $C001 latch, $E000 disable, $E001 enable; each acknowledges.
bool HeldCounterWrite(HeldCounter& c, u16 reg, u8 value) {
  switch (reg) {
    case 0xC000:
      c.counter = value;
      break;
    case 0xC001:
      c.latch = value;
      break;
    case 0xE000:
      c.enable = 0;
      break;
    case 0xE001:
      c.enable = 1;
      break;
    default:
      return false;
  }
  c.pending = 0;
  AcknowledgeIrq(kIrqBoard);
  return true;
}

// ---- Mapper 182 ---------------------------------------------------------------------------
struct Mapper182State {
  u8 select, counter, enable;
};
Mapper182State Mapper182;

void Mapper182WriteRom(u16 address, u8 value) {
  switch (address & 0xF003) {
    case 0x8001:
      SetMirroring((value & 1) ? kMirrorHorizontal : kMirrorVertical);
      break;
    case 0xA000:
      Mapper182.select = value & 7;
      break;
    case 0xC000: {
      switch (Mapper182.select) {
        case 0:
          ShowChr2(0, value >> 1);
          break;
        case 1:
          ShowChr1(5, value);
          break;
        case 2:
          ShowChr2(2, value >> 1);
          break;
        case 3:
          ShowChr1(7, value);
          break;
        case 4:
          MapPrg8(0, value);
          break;
        case 5:
          MapPrg8(1, value);
          break;
        case 6:
          ShowChr1(4, value);
          break;
        default:
          ShowChr1(6, value);
          break;
      }
      break;
    }
    case 0xE003:
      Mapper182.counter = value;
      Mapper182.enable = value;  // a write of 0 disables
      if (!value) AcknowledgeIrq(kIrqBoard);
      break;
    default:
      break;
  }
}

// One-shot: the request that ends the count also stops the counter.
void Mapper182OnScanline() {
  if (!Mapper182.enable || ScanLine > kVisibleLines || !RenderingEnabled()) return;
  const u8 read = Mapper182.counter;
  Mapper182.counter = u8(read - 1);
  if (read == 1) {
    Mapper182.counter = 0;
    Mapper182.enable = 0;
    RequestIrq(kIrqBoard);
  }
}

// ---- Mapper 189 ---------------------------------------------------------------------------
struct Mapper189State {
  u8 select, counter, latch, enable;
};
Mapper189State Mapper189;

void Mapper189WriteExp(u16 address, u8 value) {
  if (address >= 0x4100 && address <= 0x41FF) MapPrg32((value >> 4) & 3);
}

void Mapper189WriteRom(u16 address, u8 value) {
  switch (address) {
    case 0x8000:
      Mapper189.select = value;
      break;
    case 0x8001:
      switch (Mapper189.select) {
        case 0x40:
          MapChrRun(0, value, 2);  // odd values too: a 2 KB window on any 1 KB bank
          RefreshPatternCache();
          break;
        case 0x41:
          MapChrRun(2, value, 2);
          RefreshPatternCache();
          break;
        case 0x42:
        case 0x43:
        case 0x44:
        case 0x45:
          ShowChr1(4 + Mapper189.select - 0x42, value);
          break;
        case 0x46:
          MapPrg8(2, value);
          break;
        case 0x47:
          MapPrg8(1, value);
          break;
        default:
          break;
      }
      break;
    case 0xC000:
      Mapper189.counter = value;
      break;
    case 0xC001:
      Mapper189.latch = value;
      break;
    case 0xE000:
      Mapper189.enable = 0;
      AcknowledgeIrq(kIrqBoard);
      break;
    case 0xE001:
      Mapper189.enable = 1;
      break;
    default:
      break;
  }
}

void Mapper189OnScanline() {
  if (Mapper189.enable != 1 || !CountedLine()) return;
  const u8 read = Mapper189.counter;
  Mapper189.counter = u8(read - 1);  // 0 wraps to 255 without a request
  if (read == 1) {
    Mapper189.counter = Mapper189.latch;
    RequestIrq(kIrqBoard);
  }
}

// ---- Mapper 245 ---------------------------------------------------------------------------
struct Mapper245State {
  u8 select, r6, r7, outer;  // outer: 0 or $40, from pattern register 0
  HeldCounter irq;
};
Mapper245State Mapper245;

void Mapper245WriteRom(u16 address, u8 value) {
  const u16 reg = address & 0xF7FF;
  if (HeldCounterWrite(Mapper245.irq, reg, value)) return;
  switch (reg) {
    case 0x8000:
      Mapper245.select = value;
      break;
    case 0x8001:
      if (Mapper245.select == 0) {
        Mapper245.outer = u8((value & 2) * 32);
        MapPrg8(2, (value & 2) ? 126 : 62);
        MapPrg8(3, Mapper245.outer | 0x3F);
      } else if (Mapper245.select == 6) {
        Mapper245.r6 = value;
      } else if (Mapper245.select == 7) {
        Mapper245.r7 = value;
      }
      MapPrg8(0, Mapper245.r6 | Mapper245.outer);
      MapPrg8(1, Mapper245.r7 | Mapper245.outer);
      break;
    case 0xA000:
      Mmc3Mirroring(value);
      break;
    default:
      break;
  }
}

void Mapper245OnScanline() { HeldCounterClock(Mapper245.irq); }

// ---- Mapper 248: the MMC3 layout, a fixed-period counter, a 16 KB register anywhere below ----
struct Mapper248State {
  Mmc3State mmc3;  // bank select, R0-R7
  u8 counter, latch, enable;
};
Mapper248State Mapper248;

void Mapper248Chr(const Mmc3State& s) { Mmc3MapChr(s); }
constexpr Mmc3Updates kMapper248Updates = {Mmc3PrgUpdate, Mapper248Chr, true};

void Mapper248WriteRom(u16 address, u8 value) {
  if (Mmc3WriteBankRegisters(Mapper248.mmc3, address, value, kMapper248Updates)) return;
  switch (address & 0xE001) {
    case 0xC000:
    case 0xC001:
      Mapper248.enable = (address & 1) ? 1 : 0;
      AcknowledgeIrq(kIrqBoard);
      Mapper248.counter = 190;
      Mapper248.latch = 190;
      break;
    default:
      break;  // $A001, $E000 and $E001 do nothing
  }
}

// Every write that reaches WriteSram or WriteExp, the pad strobe included.
void Mapper248WriteLow(u16, u8 value) {
  const int pb = PrgBanks8();
  MapPrg8(0, 2 * value);
  MapPrg8(1, 2 * value + 1);
  MapPrg8(2, pb - 2);
  MapPrg8(3, pb - 1);
}

void Mapper248OnScanline() {
  if (!CountedLine() || Mapper248.enable != 1) return;
  const u8 read = Mapper248.counter;
  Mapper248.counter = u8(read - 1);
  if (read == 0) {
    Mapper248.counter = Mapper248.latch;
    RequestIrq(kIrqBoard);
  }
}

// ---- Mapper 249: bank numbers optionally passed through a bit permutation ------------------
struct Mapper249State {
  u8 select, permute;
  u8 a001;  // stored, no effect
  HeldCounter irq;
};
Mapper249State Mapper249;

// Result bits 7..0 = b5 b4 b2 b6 b7 b3 b1 b0.
u8 Mapper249PermuteChr(u8 v) {
  auto bit = [v](int n) { return (v >> n) & 1; };
  return u8(bit(5) << 7 | bit(4) << 6 | bit(2) << 5 | bit(6) << 4 | bit(7) << 3 | bit(3) << 2 |
            bit(1) << 1 | bit(0));
}

// Below 32: result bits 4..0 = b2 b1 b3 b4 b0; else the pattern permutation of v - 32.
u8 Mapper249PermutePrg(u8 v) {
  if (v >= 32) return Mapper249PermuteChr(u8(v - 32));
  auto bit = [v](int n) { return (v >> n) & 1; };
  return u8(bit(2) << 4 | bit(1) << 3 | bit(3) << 2 | bit(4) << 1 | bit(0));
}

void Mapper249WriteRom(u16 address, u8 value) {
  // Bits 1-7 and 11 of the address are not decoded: each register answers at
  // $x000/$x001 and at $x800/$x801.
  const u16 reg = address & 0xF701;
  if (HeldCounterWrite(Mapper249.irq, reg, value)) return;
  switch (reg) {
    case 0x8000:
      Mapper249.select = value;
      break;
    case 0x8001: {
      const int target = Mapper249.select & 7;
      const u8 w = !Mapper249.permute ? value
                   : target >= 6 ? Mapper249PermutePrg(value)
                                 : Mapper249PermuteChr(value);
      switch (target) {
        case 0:
          ShowChr2(0, w >> 1);
          break;
        case 1:
          ShowChr2(2, w >> 1);
          break;
        case 6:
          MapPrg8(0, w);
          break;
        case 7:
          MapPrg8(1, w);
          break;
        default:
          ShowChr1(4 + target - 2, w);
          break;
      }
      break;
    }
    case 0xA000:
      Mmc3Mirroring(value);
      break;
    case 0xA001:
      Mapper249.a001 = value;
      break;
    default:
      break;
  }
}

void Mapper249WriteExp(u16 address, u8 value) {
  if (address != 0x5000) return;
  if (value == 0) Mapper249.permute = 0;
  if (value == 2) Mapper249.permute = 1;
}

void Mapper249OnScanline() { HeldCounterClock(Mapper249.irq); }

}  // namespace

void Mapper182Init() {
  BeginBoardInit(Mapper182Init, {.WriteRom = Mapper182WriteRom, .OnScanline = Mapper182OnScanline},
                 StateOf(Mapper182));
  Mapper182 = {};
  MapPrgFirstAndLast16();
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper189Init() {
  BeginBoardInit(Mapper189Init,
                 {.WriteRom = Mapper189WriteRom,
                  .WriteExp = Mapper189WriteExp,
                  .OnScanline = Mapper189OnScanline},
                 StateOf(Mapper189));
  Mapper189 = {};
  MapPrgFirstAndLast16();
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper245Init() {
  BeginBoardInit(Mapper245Init, {.WriteRom = Mapper245WriteRom, .OnScanline = Mapper245OnScanline},
                 StateOf(Mapper245));
  Mapper245 = {};
  Mapper245.r7 = 1;
  MapPrgFirstAndLast16();
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper248Init() {
  BeginBoardInit(Mapper248Init,
                 {.WriteRom = Mapper248WriteRom,
                  .WriteSram = Mapper248WriteLow,
                  .WriteExp = Mapper248WriteLow,
                  .OnScanline = Mapper248OnScanline},
                 StateOf(Mapper248));
  Mapper248 = {};
  Mmc3PowerOn(Mapper248.mmc3);
  for (int i = 0; i < 6; i++) Mapper248.mmc3.r[i] = kMmc3PowerOnChr[i];
  Mmc3PrgUpdate(Mapper248.mmc3);
  Mapper248Chr(Mapper248.mmc3);
  SetInterruptWiring(1, 1);
}

void Mapper249Init() {
  BeginBoardInit(Mapper249Init,
                 {.WriteRom = Mapper249WriteRom,
                  .WriteExp = Mapper249WriteExp,
                  .OnScanline = Mapper249OnScanline},
                 StateOf(Mapper249));
  Mapper249 = {};
  MapPrgFirstAndLast16();
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}
