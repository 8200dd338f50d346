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

bool Rendering() { return PpuMask & 0x18; }

// ---- The held counter of 245 and 249 ----------------------------------------------------
// No line is counted while a request is pending; line 0 takes one extra
// decrement; the request is raised every line until a counter register write.
struct HeldCounter {
  u8 counter, latch, enable, pending;
};

void HeldCounterClock(HeldCounter& c) {
  if (ScanLine < 240 && Rendering() && c.enable == 1 && c.pending == 0) {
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
  return true;
}

// ---- Mapper 182 ---------------------------------------------------------------------------
struct Board182 {
  u8 select, counter, enable;
};
Board182 B182;

void Write182(u16 address, u8 value) {
  switch (address & 0xF003) {
    case 0x8001:
      SetMirroring((value & 1) ? kMirrorHorizontal : kMirrorVertical);
      break;
    case 0xA000:
      B182.select = value & 7;
      break;
    case 0xC000: {
      switch (B182.select) {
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
      B182.counter = value;
      B182.enable = value;  // a write of 0 disables
      break;
    default:
      break;
  }
}

// One-shot: the request that ends the count also stops the counter.
void Scanline182() {
  if (!B182.enable || ScanLine > 240 || !Rendering()) return;
  const u8 read = B182.counter;
  B182.counter = u8(read - 1);
  if (read == 1) {
    B182.counter = 0;
    B182.enable = 0;
    RequestIrq(kIrqBoard);
  }
}

// ---- Mapper 189 ---------------------------------------------------------------------------
struct Board189 {
  u8 select, counter, latch, enable;
};
Board189 B189;

void WriteExp189(u16 address, u8 value) {
  if (address >= 0x4100 && address <= 0x41FF) MapPrg32((value >> 4) & 3);
}

void Write189(u16 address, u8 value) {
  switch (address) {
    case 0x8000:
      B189.select = value;
      break;
    case 0x8001:
      switch (B189.select) {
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
          ShowChr1(4 + B189.select - 0x42, value);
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
      B189.counter = value;
      break;
    case 0xC001:
      B189.latch = value;
      break;
    case 0xE000:
      B189.enable = 0;
      break;
    case 0xE001:
      B189.enable = 1;
      break;
    default:
      break;
  }
}

void Scanline189() {
  if (B189.enable != 1 || ScanLine >= 240 || !Rendering()) return;
  const u8 read = B189.counter;
  B189.counter = u8(read - 1);  // 0 wraps to 255 without a request
  if (read == 1) {
    B189.counter = B189.latch;
    RequestIrq(kIrqBoard);
  }
}

// ---- Mapper 245 ---------------------------------------------------------------------------
struct Board245 {
  u8 select, r6, r7, outer;  // outer: 0 or $40, from pattern register 0
  HeldCounter irq;
};
Board245 B245;

void Write245(u16 address, u8 value) {
  const u16 reg = address & 0xF7FF;
  if (HeldCounterWrite(B245.irq, reg, value)) return;
  switch (reg) {
    case 0x8000:
      B245.select = value;
      break;
    case 0x8001:
      if (B245.select == 0) {
        B245.outer = u8((value & 2) * 32);
        MapPrg8(2, (value & 2) ? 126 : 62);
        MapPrg8(3, B245.outer | 0x3F);
      } else if (B245.select == 6) {
        B245.r6 = value;
      } else if (B245.select == 7) {
        B245.r7 = value;
      }
      MapPrg8(0, B245.r6 | B245.outer);
      MapPrg8(1, B245.r7 | B245.outer);
      break;
    case 0xA000:
      Mmc3Mirroring(value);
      break;
    default:
      break;
  }
}

void Scanline245() { HeldCounterClock(B245.irq); }

// ---- Mapper 248: the MMC3 layout, a fixed-period counter, a 16 KB register anywhere below ----
struct Board248 {
  Mmc3State mmc3;  // bank select, R0-R7
  u8 counter, latch, enable;
};
Board248 B248;

void Chr248(const Mmc3State& s) { Mmc3MapChr(s); }
constexpr Mmc3Updates kUpdates248 = {Mmc3PrgUpdate, Chr248, true};

void Write248(u16 address, u8 value) {
  if (Mmc3WriteBankRegisters(B248.mmc3, address, value, kUpdates248)) return;
  switch (address & 0xE001) {
    case 0xC000:
    case 0xC001:
      B248.enable = (address & 1) ? 1 : 0;
      B248.counter = 190;
      B248.latch = 190;
      break;
    default:
      break;  // $A001, $E000 and $E001 do nothing
  }
}

// Every write that reaches WriteSram or WriteExp, the pad strobe included.
void WriteLow248(u16, u8 value) {
  const int pb = PrgBanks8();
  MapPrg8(0, 2 * value);
  MapPrg8(1, 2 * value + 1);
  MapPrg8(2, pb - 2);
  MapPrg8(3, pb - 1);
}

void Scanline248() {
  if (ScanLine >= 240 || !Rendering() || B248.enable != 1) return;
  const u8 read = B248.counter;
  B248.counter = u8(read - 1);
  if (read == 0) {
    B248.counter = B248.latch;
    RequestIrq(kIrqBoard);
  }
}

// ---- Mapper 249: bank numbers optionally passed through a bit permutation ------------------
struct Board249 {
  u8 select, permute;
  u8 a001;  // stored, no effect
  HeldCounter irq;
};
Board249 B249;

// Result bits 7..0 = b5 b4 b2 b6 b7 b3 b1 b0.
u8 PermuteChr249(u8 v) {
  auto bit = [v](int n) { return (v >> n) & 1; };
  return u8(bit(5) << 7 | bit(4) << 6 | bit(2) << 5 | bit(6) << 4 | bit(7) << 3 | bit(3) << 2 |
            bit(1) << 1 | bit(0));
}

// Below 32: result bits 4..0 = b2 b1 b3 b4 b0; else the pattern permutation of v - 32.
u8 PermutePrg249(u8 v) {
  if (v >= 32) return PermuteChr249(u8(v - 32));
  auto bit = [v](int n) { return (v >> n) & 1; };
  return u8(bit(2) << 4 | bit(1) << 3 | bit(3) << 2 | bit(4) << 1 | bit(0));
}

void Write249(u16 address, u8 value) {
  // Bits 1-7 and 11 of the address are not decoded: each register answers at
  // $x000/$x001 and at $x800/$x801.
  const u16 reg = address & 0xF701;
  if (HeldCounterWrite(B249.irq, reg, value)) return;
  switch (reg) {
    case 0x8000:
      B249.select = value;
      break;
    case 0x8001: {
      const int target = B249.select & 7;
      const u8 w = !B249.permute ? value
                   : target >= 6 ? PermutePrg249(value)
                                 : PermuteChr249(value);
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
      B249.a001 = value;
      break;
    default:
      break;
  }
}

void WriteExp249(u16 address, u8 value) {
  if (address != 0x5000) return;
  if (value == 0) B249.permute = 0;
  if (value == 2) B249.permute = 1;
}

void Scanline249() { HeldCounterClock(B249.irq); }

}  // namespace

void Mapper182Init() {
  BeginBoardInit(Mapper182Init, {.WriteRom = Write182, .OnScanline = Scanline182});
  B182 = {};
  MapPrgFirstAndLast16();
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper189Init() {
  BeginBoardInit(Mapper189Init, {.WriteRom = Write189,
                 .WriteExp = WriteExp189,
                 .OnScanline = Scanline189});
  B189 = {};
  MapPrgFirstAndLast16();
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper245Init() {
  BeginBoardInit(Mapper245Init, {.WriteRom = Write245, .OnScanline = Scanline245});
  B245 = {};
  B245.r7 = 1;
  MapPrgFirstAndLast16();
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper248Init() {
  BeginBoardInit(Mapper248Init, {.WriteRom = Write248,
                 .WriteSram = WriteLow248,
                 .WriteExp = WriteLow248,
                 .OnScanline = Scanline248});
  B248 = {};
  Mmc3PowerOn(B248.mmc3);
  for (int i = 0; i < 6; i++) B248.mmc3.r[i] = kMmc3PowerOnChr[i];
  Mmc3PrgUpdate(B248.mmc3);
  Chr248(B248.mmc3);
  SetInterruptWiring(1, 1);
}

void Mapper249Init() {
  BeginBoardInit(Mapper249Init, {.WriteRom = Write249,
                 .WriteExp = WriteExp249,
                 .OnScanline = Scanline249});
  B249 = {};
  MapPrgFirstAndLast16();
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}
