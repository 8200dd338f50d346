// Mappers 117 and 160: every bank window has a register of its own at a
// fixed address (three 8 KB program registers at $8000-$8002, eight 1 KB
// pattern registers) and a simple line interrupt. Board 117 requests when
// the line number equals a programmed value; board 160 counts lines up to
// 255 and also re-maps its pattern windows on fixed lines from fixed tables
// selected by particular values of its first pattern register.
//
// Without pattern ROM every pattern change is skipped and the pattern
// windows stay on PpuRam. Table banks beyond a small pattern ROM wrap.
#include "core/frame.h"
#include "cpu/cpu.h"
#include "mappers/boards.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

namespace {

// ---- 117 ---------------------------------------------------------------------------
struct Mapper117State {
  u8 line;    // line number that triggers the request
  u8 armed;   // non-zero while a request is still to be made
  u8 enable;  // $E000 bit 0
};
Mapper117State Mapper117;

void Mapper117WriteRom(u16 address, u8 v) {
  if (address >= 0x8000 && address <= 0x8002) {
    MapPrg8(address - 0x8000, v);
  } else if (address >= 0xA000 && address <= 0xA007) {
    ShowChr1(address & 7, v);
  } else if (address >= 0xC001 && address <= 0xC003) {
    // 0 disarms without a request, so line 0 never triggers one.
    Mapper117.line = v;
    Mapper117.armed = v;
  } else if (address == 0xE000) {
    Mapper117.enable = v & 1;
    AcknowledgeIrq(kIrqBoard);
  }
}

void Mapper117OnScanline() {
  if (Mapper117.armed && Mapper117.enable && Mapper117.line == ScanLine) {
    Mapper117.armed = 0;
    RequestIrq(kIrqBoard);
  }
}

// ---- 160 ---------------------------------------------------------------------------
struct Mapper160State {
  u8 state;  // 0-6: pattern table selector from the last $9000 value
  u8 counter;
  u8 latch;
  u8 running;  // non-zero while counting
};
Mapper160State Mapper160;

// Four 1 KB banks of one pattern table.
struct Quad {
  u8 bank[4];
};
constexpr Quad Run4(int first) {
  return {{u8(first), u8(first + 1), u8(first + 2), u8(first + 3)}};
}

void Mapper160MapTable(int half, const Quad& q) {
  if (!HasChrRom()) return;
  for (int i = 0; i < 4; i++) MapChr1(half * 4 + i, q.bank[i]);
  RefreshPatternCache();
}

// $9000 values that select a pattern table state (1-6); anything else is 0.
constexpr u8 kMapper160StateValue[7] = {0, 0x2B, 0xA8, 0x1F, 0x7C, 0x18, 0x60};

u8 Mapper160StateOf(u8 v) {
  for (u8 s = 1; s < 7; s++) {
    if (kMapper160StateValue[s] == v) return s;
  }
  return 0;
}

void Mapper160WriteRom(u16 address, u8 v) {
  if (address >= 0x8000 && address <= 0x8002) {
    MapPrg8(address - 0x8000, v);
  } else if (address >= 0x9000 && address <= 0x9007) {
    if (address == 0x9000) Mapper160.state = Mapper160StateOf(v);
    if (address == 0x9002 && Mapper160.state == 2 && v != 0xE8) Mapper160.state = 0;
    ShowChr1(address & 7, v);
  } else if (address == 0xC000) {
    // A latch of 0 leaves the counter stopped.
    Mapper160.counter = Mapper160.latch;
    Mapper160.running = Mapper160.latch;
  } else if (address == 0xC001) {
    Mapper160.latch = v;
  } else if (address == 0xC002) {
    Mapper160.running = 0;
    AcknowledgeIrq(kIrqBoard);
  } else if (address == 0xC003) {
    Mapper160.counter = v;
  }
}

// The pattern-table state is one of seven.
bool Mapper160Check(std::span<const u8> record) { return IncomingPart<Mapper160State>(record).state < 7; }

void Mapper160OnScanline() {
  const int line = ScanLine;
  const u8 state = Mapper160.state;
  if (line == 0 || line == kVisibleLines - 1) {  // the first and the last visible line
    // Both pattern tables, by state (states 0 and 4 leave them alone).
    static constexpr Quad kLow[7] = {{}, Run4(88), Run4(120), Run4(124), {}, Run4(112), Run4(92)};
    static constexpr Quad kHigh[7] = {{}, Run4(88), Run4(120), Run4(124), {}, Run4(116), Run4(124)};
    if (state != 0 && state != 4) {
      Mapper160MapTable(0, kLow[state]);
      Mapper160MapTable(1, kHigh[state]);
    }
  }
  if (line == 64 && state == 4) Mapper160MapTable(0, Run4(108));
  if (line == 128) {
    if (state == 4) Mapper160MapTable(0, Run4(104));
    if (state == 5) {
      Mapper160MapTable(0, Run4(116));
      Mapper160MapTable(1, Run4(116));
    }
  }
  if (line == 160 && state == 6) {
    Mapper160MapTable(0, Quad{{96, 97, 94, 95}});
    Mapper160MapTable(1, Run4(124));
  }
  // On every line, whatever the rendering state: started at c, the request
  // comes on the (256 - c)-th line.
  if (Mapper160.running) {
    if (Mapper160.counter == 255) {
      RequestIrq(kIrqBoard);
      Mapper160.counter = 0;
      Mapper160.running = 0;
    } else {
      Mapper160.counter++;
    }
  }
}

}  // namespace

void Mapper117Init() {
  BeginBoardInit(Mapper117Init, {.WriteRom = Mapper117WriteRom, .OnScanline = Mapper117OnScanline},
                 StateOf(Mapper117));
  MapPrgFirstAndLast16();
  Mapper117 = {};
  Mapper117.enable = 1;
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

void Mapper160Init() {
  BeginBoardInit(Mapper160Init, {.WriteRom = Mapper160WriteRom, .OnScanline = Mapper160OnScanline},
                 StateOf(Mapper160).WithCheck(Mapper160Check));
  MapPrgFirstAndLast16();
  Mapper160 = {};
  // The pattern windows stay as power-on left them until the game maps them.
  SetInterruptWiring(1, 1);
}
