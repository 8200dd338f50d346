// Mappers 16 (Bandai), 18 (Jaleco SS8806) and 65 (Irem H3001): eight 1 KB
// pattern registers, 8 KB program registers, a mirroring register and a
// 16-bit counter that stands in for a CPU-cycle counter by taking a fixed
// number of cycles off at every line and requests one IRQ when it runs out.
//
// The Bandai board's serial EEPROM is not emulated ($xxxD is ignored).
// Without pattern ROM the pattern registers map nothing: the pattern windows
// stay on PpuRam. Every bank number is reduced into the image.
#include "cpu/cpu.h"
#include "mappers/boards.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

namespace {

// The down-counter the three boards share, run once per line while enabled:
// takes `step` cycles off while more than that is left, otherwise requests
// the IRQ, disables itself and parks the counter at `afterFire`.
template <typename Counter>
void CountDownLine(Counter& counter, u8& enable, u32 step, Counter afterFire) {
  if (!enable) return;
  if (counter > step) {
    counter = Counter(counter - step);
    return;
  }
  RequestIrq(kIrqBoard);
  enable = 0;
  counter = afterFire;
}

// ---- 16: Bandai ------------------------------------------------------------------------
constexpr u32 kBandaiCyclesPerLine = 114;

struct Mapper16State {
  u16 latch;
  u32 counter;
  u8 enable;
};
Mapper16State Mapper16;

// Registers repeat every 16 bytes over $6000-$7FFF and $8000-$FFFF.
void Mapper16Write(u16 address, u8 v) {
  const int reg = address & 0xF;
  if (reg <= 7) {
    ShowChr1(reg, v);
    return;
  }
  switch (reg) {
    case 0x8:
      MapPrg16(0, v & 0x7F);
      break;
    case 0x9:
      SetMirroringField(v);
      break;
    case 0xA:
      Mapper16.enable = v & 1;
      Mapper16.counter = Mapper16.latch;
      AcknowledgeIrq(kIrqBoard);
      break;
    case 0xB:
      Mapper16.latch = u16((Mapper16.latch & 0xFF00) | v);
      break;
    case 0xC:
      Mapper16.latch = u16((Mapper16.latch & 0x00FF) | (v << 8));
      break;
    default:  // $D (EEPROM), $E, $F
      break;
  }
}

void Mapper16OnScanline() {
  CountDownLine(Mapper16.counter, Mapper16.enable, kBandaiCyclesPerLine, u32(0));
}

// ---- 18: Jaleco SS8806 -------------------------------------------------------------------
struct Mapper18State {
  u8 prg[3];
  u8 chr[8];
  u16 latch;
  u16 counter;
  u8 enable;
};
Mapper18State Mapper18;

void Mapper18WriteRom(u16 address, u8 v) {
  if (address >= 0x8000 && address <= 0x8003) {
    const int n = (address >> 1) & 1;
    SetNibble(Mapper18.prg[n], address & 1, v);
    MapPrg8(n, Mapper18.prg[n]);
  } else if (address == 0x9000 || address == 0x9001) {
    SetNibble(Mapper18.prg[2], address & 1, v);
    MapPrg8(2, Mapper18.prg[2]);
  } else if (address >= 0xA000 && address <= 0xDFFF && (address & 0x0FFF) <= 3) {
    // $A000-$A003 registers 0-1, $B000-$B003 2-3, $C000-$C003 4-5, $D000-$D003 6-7.
    const int n = ((address >> 12) - 0xA) * 2 + ((address >> 1) & 1);
    SetNibble(Mapper18.chr[n], address & 1, v);
    ShowChr1(n, Mapper18.chr[n]);
  } else if (address >= 0xE000 && address <= 0xE003) {
    const int shift = 4 * (address & 3);
    Mapper18.latch = u16((Mapper18.latch & ~(0xF << shift)) | ((v & 0xF) << shift));
  } else if (address == 0xF000) {
    Mapper18.counter = (v & 1) ? Mapper18.latch : 0;
    AcknowledgeIrq(kIrqBoard);
  } else if (address == 0xF001) {
    Mapper18.enable = v & 1;
    AcknowledgeIrq(kIrqBoard);
  } else if (address == 0xF002) {
    // 3 leaves the arrangement alone.
    static constexpr MirrorOrder kOrder = {kMirrorHorizontal, kMirrorVertical, kMirrorSingleLow,
                                           kMirrorSingleLow};
    if ((v & 3) != 3) SetMirroringField(v, kOrder);
  }
}

void Mapper18OnScanline() {
  CountDownLine(Mapper18.counter, Mapper18.enable, 113, u16(0));
}

// ---- 65: Irem H3001 ----------------------------------------------------------------------
// Init leaves this state alone: it is zero only at application start.
struct Mapper65State {
  u16 latch;
  u32 counter;
  u8 enable;  // any non-zero value enables
};
Mapper65State Mapper65;

void Mapper65WriteRom(u16 address, u8 v) {
  switch (address) {
    case 0x8000:
      MapPrg8(0, v);
      break;
    case 0xA000:
      MapPrg8(1, v);
      break;
    case 0xC000:
      MapPrg8(2, v);
      break;
    case 0x9000:
      SetMirroring((v & 0x40) ? kMirrorVertical : kMirrorHorizontal);
      break;
    case 0x9003:
      Mapper65.enable = v & 0x80;
      AcknowledgeIrq(kIrqBoard);
      break;
    case 0x9004:
      Mapper65.counter = Mapper65.latch;
      AcknowledgeIrq(kIrqBoard);
      break;
    case 0x9005:
      Mapper65.latch = u16((Mapper65.latch & 0x00FF) | (v << 8));
      break;
    case 0x9006:
      Mapper65.latch = u16((Mapper65.latch & 0xFF00) | v);
      break;
    default:
      if (address >= 0xB000 && address <= 0xB007) ShowChr1(address & 7, v);
      break;
  }
}

void Mapper65OnScanline() {
  CountDownLine(Mapper65.counter, Mapper65.enable, 113, u32(0xFFFF));
}

}  // namespace

void Mapper16Init() {
  BeginBoardInit(
      Mapper16Init,
      {.WriteRom = Mapper16Write, .WriteSram = Mapper16Write, .OnScanline = Mapper16OnScanline},
      StateOf(Mapper16));
  MapPrgFirstAndLast16();
  Mapper16 = {};
  SetInterruptWiring(1, 1);
}

void Mapper18Init() {
  BeginBoardInit(Mapper18Init, {.WriteRom = Mapper18WriteRom, .OnScanline = Mapper18OnScanline},
                 StateOf(Mapper18));
  MapPrgFirstAndLast16();
  Mapper18 = {};
  SetInterruptWiring(1, 1);
}

void Mapper65Init() {
  BeginBoardInit(Mapper65Init, {.WriteRom = Mapper65WriteRom, .OnScanline = Mapper65OnScanline},
                 StateOf(Mapper65));
  MapPrgFirstAndLast16();
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}
