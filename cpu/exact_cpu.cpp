// The exact machine's processor: every cycle of every instruction is one bus
// access, the dummy ones included, and each access is one tick of the whole
// console (core/exact.h). Interrupts are polled as the console's processor
// polls them: the decision to enter one is the line state seen at the end of
// the second-to-last cycle of the instruction.
//
// The registers are the shared globals (cpu/cpu.h), so the trace, the
// states and the boards see the same names in both machines.
#include <cstdint>

#include "apu/apu.h"
#include "core/exact.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

ExactCpuRecord ExactCpu;
u64 ExactCycles;

namespace {

using i8 = std::int8_t;

constexpr u8 kNZ = kFlagN | kFlagZ;

// ---- The bus of the exact machine --------------------------------------------
u8 DecodeRead(u16 a) {
  if (a < 0x2000) return WorkRam[a & 0x7FF];
  if (a < 0x4000) return ExactPpuRead(a);
  if (a >= 0x8000) return ReadProgramWindow(a);
  if (a == 0x4015) return ExactApuReadStatus();
  // The sound and DMA registers are write-only: the bus keeps its value.
  if (a < 0x4016) return ExactCpu.busValue;
  return BusRead(a);
}

void DecodeWrite(u16 a, u8 v) {
  if (a < 0x2000) {
    WorkRam[a & 0x7FF] = v;
  } else if (a < 0x4000) {
    ExactPpuWrite(a, v);
  } else if (a < 0x4018 && a != 0x4016) {
    if (a == 0x4014) {
      // Sprite DMA starts at the processor's next read cycle.
      ExactCpu.dmaPending = 1;
      ExactCpu.dmaPage = v;
    } else {
      ExactApuWrite(a, v);
      // The sound's synthesis is the scanline machine's: it renders the
      // frame from the same queue of timed writes.
      if (a == 0x4015) {
        ApuWriteEnable(a, v);
      } else if (a == 0x4017) {
        ApuWriteFrameCounter(v);
      } else {
        ApuWriteHandlers[a & 0x1F](a, v);
      }
    }
    IoShadow[a & 0x1F] = v;
  } else {
    BusWrite(a, v);
  }
}

// The end of a cycle: the last dot, the sound unit's cycle, and the
// interrupt lines sampled (the NMI input is edge-sensitive, IRQ a level).
inline void EndCycle() {
  ExactPpuDot();
  ExactCpu.irqPoll = ExactCpu.irqNow;
  ExactCpu.irqNow = ((IrqState != IrqWiring) || ExactApuIrq()) && !(P & kFlagI);
  ExactApuCycle();
  ExactCycles++;
  CpuCycles = ExactCycles;
  const u8 nmi = ExactNmiOutput() ? 1 : 0;
  if (nmi && !ExactCpu.nmiLevel) ExactCpu.nmiPending = 1;
  ExactCpu.nmiLevel = nmi;
  ExactCpu.nmiPoll = ExactCpu.nmiNow;
  ExactCpu.nmiNow = ExactCpu.nmiPending;
}

inline void BeginCycle() {
  ExactPpuDot();
  ExactPpuDot();
}

// A cycle without the processor's own access (DMA's halt and alignment):
// the address is read, as the console's processor keeps it on the bus.
void StolenCycle(u16 a) {
  BeginCycle();
  ExactCpu.busValue = DecodeRead(a);
  EndCycle();
}

void RunSpriteDma(u16 address) {
  ExactCpu.dmaPending = 0;
  // The halt cycle, then one more when the transfer would begin on a write
  // cycle of the sound unit's clock (513 or 514 cycles in all;
  // tests/asm/exact_dma.s).
  StolenCycle(address);
  if (!(ExactCycles & 1)) StolenCycle(address);
  const u16 base = u16(ExactCpu.dmaPage << 8);
  for (int i = 0; i < 256; i++) {
    BeginCycle();
    ExactCpu.busValue = DecodeRead(u16(base + i));
    EndCycle();
    BeginCycle();
    SpriteRam[OamAddr] = ExactCpu.busValue;
    OamAddr = u8(OamAddr + 1);
    EndCycle();
  }
}

// The sample reader takes its byte in a read cycle of the processor's,
// which waits four cycles for it.
void RunSampleFetch(u16 address) {
  ExactApu.dmcFetchPending = 0;
  StolenCycle(address);
  StolenCycle(address);
  StolenCycle(address);
  BeginCycle();
  u8 v = DecodeRead(ExactApu.dmcAddress);
  EndCycle();
  ExactDmcTakeByte(v);
}

inline u8 Rd(u16 a) {
  if (ExactCpu.dmaPending) RunSpriteDma(a);
  if (ExactApu.dmcFetchPending) RunSampleFetch(a);
  BeginCycle();
  ExactCpu.busValue = DecodeRead(a);
  EndCycle();
  return ExactCpu.busValue;
}

inline void Wr(u16 a, u8 v) {
  BeginCycle();
  ExactCpu.busValue = v;
  DecodeWrite(a, v);
  EndCycle();
}

inline u8 Fetch() {
  u8 v = Rd(PC);
  PC = u16(PC + 1);
  return v;
}

inline void Push(u8 v) {
  Wr(u16(0x100 | SP), v);
  SP = u8(SP - 1);
}
inline u8 Pull() {
  SP = u8(SP + 1);
  return Rd(u16(0x100 | SP));
}

// ---- Addresses ----------------------------------------------------------------
// Each returns the effective address after the cycles that form it; the
// indexed ones read the address with the unfixed high byte first where the
// console does (always for writes and read-modify-writes, on a page cross
// for reads).
enum class Use { Read, Write };

inline u16 AddrZp() { return Fetch(); }
inline u16 AddrZpIndexed(u8 index) {
  u8 base = Fetch();
  Rd(base);
  return u8(base + index);
}
inline u16 AddrAbs() {
  u8 lo = Fetch();
  return u16(lo | (Fetch() << 8));
}
inline u16 AddrAbsIndexed(u8 index, Use use) {
  u8 lo = Fetch();
  u8 hi = Fetch();
  u16 base = u16(lo | (hi << 8));
  u16 a = u16(base + index);
  if (use == Use::Write || (a ^ base) & 0xFF00) Rd(u16((base & 0xFF00) | (a & 0xFF)));
  return a;
}
inline u16 AddrIndX() {
  u8 p = Fetch();
  Rd(p);
  p = u8(p + X);
  u8 lo = Rd(p);
  u8 hi = Rd(u8(p + 1));
  return u16(lo | (hi << 8));
}
inline u16 AddrIndY(Use use) {
  u8 p = Fetch();
  u8 lo = Rd(p);
  u8 hi = Rd(u8(p + 1));
  u16 base = u16(lo | (hi << 8));
  u16 a = u16(base + Y);
  if (use == Use::Write || (a ^ base) & 0xFF00) Rd(u16((base & 0xFF00) | (a & 0xFF)));
  return a;
}

// ---- Operations ------------------------------------------------------------------
inline void SetNZ(u8 v) { P = u8((P & ~kNZ) | NzTable[v]); }
inline void SetC(bool c) { P = u8(c ? P | kFlagC : P & ~kFlagC); }
inline void SetV(bool v) { P = u8(v ? P | kFlagV : P & ~kFlagV); }

void Adc(u8 m) {
  unsigned sum = unsigned(A) + m + (P & kFlagC);
  u8 result = u8(sum);
  SetV(~(A ^ m) & (A ^ result) & 0x80);
  SetC(sum > 0xFF);
  SetNZ(A = result);
}
void Sbc(u8 m) { Adc(u8(~m)); }
void Compare(u8 reg, u8 m) {
  SetC(reg >= m);
  SetNZ(u8(reg - m));
}
void Bit(u8 m) {
  P = u8((P & ~(kFlagN | kFlagV | kFlagZ)) | (m & (kFlagN | kFlagV)) | ((A & m) == 0 ? kFlagZ : 0));
}
u8 Asl(u8 v) {
  SetC(v & 0x80);
  v = u8(v << 1);
  SetNZ(v);
  return v;
}
u8 Lsr(u8 v) {
  SetC(v & 1);
  v = u8(v >> 1);
  SetNZ(v);
  return v;
}
u8 Rol(u8 v) {
  u8 c = P & kFlagC;
  SetC(v & 0x80);
  v = u8((v << 1) | c);
  SetNZ(v);
  return v;
}
u8 Ror(u8 v) {
  u8 c = P & kFlagC;
  SetC(v & 1);
  v = u8((v >> 1) | (c << 7));
  SetNZ(v);
  return v;
}
u8 Inc(u8 v) {
  SetNZ(++v);
  return v;
}
u8 Dec(u8 v) {
  SetNZ(--v);
  return v;
}

// Read-modify-write: the read, the unchanged value written back, then the
// result (tests/asm/exact_dummy_writes.s).
template <typename Op>
inline u8 Modify(u16 a, Op op) {
  u8 v = Rd(a);
  Wr(a, v);
  v = op(v);
  Wr(a, v);
  return v;
}

// The undocumented read-modify-writes: a shift or step, then an operation
// with the accumulator.
u8 Slo(u8 v) {
  v = Asl(v);
  SetNZ(A = u8(A | v));
  return v;
}
u8 Rla(u8 v) {
  v = Rol(v);
  SetNZ(A = u8(A & v));
  return v;
}
u8 Sre(u8 v) {
  v = Lsr(v);
  SetNZ(A = u8(A ^ v));
  return v;
}
u8 Rra(u8 v) {
  v = Ror(v);
  Adc(v);
  return v;
}
u8 Dcp(u8 v) {
  v = u8(v - 1);
  Compare(A, v);
  return v;
}
u8 Isb(u8 v) {
  v = u8(v + 1);
  Sbc(v);
  return v;
}

// The stores whose value is ANDed with the high byte of the address plus
// one ($93 $9B $9C $9E $9F). On a page cross the console's processor puts
// the value on the high address lines as well, so the byte lands at
// (value << 8) | low byte.
inline void StoreHigh(u16 base, u8 index, u8 value) {
  u16 a = u16(base + index);
  Rd(u16((base & 0xFF00) | (a & 0xFF)));
  u8 v = u8(value & ((base >> 8) + 1));
  if ((a ^ base) & 0xFF00) a = u16((v << 8) | (a & 0xFF));
  Wr(a, v);
}

void Branch(bool taken) {
  i8 offset = i8(Fetch());
  if (!taken) return;
  // A taken branch polls only before its operand cycle, unless it crosses
  // a page: the extra cycle of a taken branch leaves the poll as it was
  // (the public branch_delays_irq program shows it; none of ours yet).
  const u8 nmiPoll = ExactCpu.nmiPoll, irqPoll = ExactCpu.irqPoll;
  Rd(PC);
  u16 target = u16(PC + offset);
  if ((target ^ PC) & 0xFF00) {
    Rd(u16((PC & 0xFF00) | (target & 0xFF)));
  } else {
    ExactCpu.nmiPoll = nmiPoll;
    ExactCpu.irqPoll = irqPoll;
  }
  PC = target;
}

// The interrupt entry (brk for the BRK instruction): the return address and
// P go on the stack, then the vector. An NMI seen before P is pushed takes
// over the entry of a BRK or an IRQ (tests/asm/exact_interrupts.s).
void Interrupt(bool brk) {
  if (brk) {
    Fetch();
  } else {
    Rd(PC);
    Rd(PC);
  }
  Push(u8(PC >> 8));
  Push(u8(PC));
  const bool nmi = ExactCpu.nmiPending != 0;
  u16 vector = 0xFFFE;
  if (nmi) {
    vector = 0xFFFA;
    ExactCpu.nmiPending = 0;
  }
  Push(u8((P | kFlag5 | (brk ? kFlagB : 0)) & (brk ? 0xFF : ~kFlagB)));
  P = u8(P | kFlagI);
  u8 lo = Rd(vector);
  u8 hi = Rd(u16(vector + 1));
  PC = u16(lo | (hi << 8));
  // The entry itself does not poll: the handler's first instruction runs.
  ExactCpu.nmiPoll = ExactCpu.irqPoll = 0;
  ExactCpu.nmiNow = ExactCpu.nmiPending;
  ExactCpu.irqNow = 0;
}

void Execute(u8 op) {
  switch (op) {
    // ---- Loads, stores, arithmetic: the main groups ----
#define READ_OPS(base, OPERATION)                                                    \
  case (base) + 0x01: { u8 m = Rd(AddrIndX()); OPERATION; break; }                   \
  case (base) + 0x05: { u8 m = Rd(AddrZp()); OPERATION; break; }                     \
  case (base) + 0x09: { u8 m = Fetch(); OPERATION; break; }                          \
  case (base) + 0x0D: { u8 m = Rd(AddrAbs()); OPERATION; break; }                    \
  case (base) + 0x11: { u8 m = Rd(AddrIndY(Use::Read)); OPERATION; break; }          \
  case (base) + 0x15: { u8 m = Rd(AddrZpIndexed(X)); OPERATION; break; }             \
  case (base) + 0x19: { u8 m = Rd(AddrAbsIndexed(Y, Use::Read)); OPERATION; break; } \
  case (base) + 0x1D: { u8 m = Rd(AddrAbsIndexed(X, Use::Read)); OPERATION; break; }
    READ_OPS(0x00, SetNZ(A = u8(A | m)))
    READ_OPS(0x20, SetNZ(A = u8(A & m)))
    READ_OPS(0x40, SetNZ(A = u8(A ^ m)))
    READ_OPS(0x60, Adc(m))
    READ_OPS(0xA0, SetNZ(A = m))
    READ_OPS(0xC0, Compare(A, m))
    READ_OPS(0xE0, Sbc(m))
#undef READ_OPS
    case 0xEB: Sbc(Fetch()); break;

    case 0x81: Wr(AddrIndX(), A); break;
    case 0x85: Wr(AddrZp(), A); break;
    case 0x8D: Wr(AddrAbs(), A); break;
    case 0x91: Wr(AddrIndY(Use::Write), A); break;
    case 0x95: Wr(AddrZpIndexed(X), A); break;
    case 0x99: Wr(AddrAbsIndexed(Y, Use::Write), A); break;
    case 0x9D: Wr(AddrAbsIndexed(X, Use::Write), A); break;

    case 0xA2: SetNZ(X = Fetch()); break;
    case 0xA6: SetNZ(X = Rd(AddrZp())); break;
    case 0xAE: SetNZ(X = Rd(AddrAbs())); break;
    case 0xB6: SetNZ(X = Rd(AddrZpIndexed(Y))); break;
    case 0xBE: SetNZ(X = Rd(AddrAbsIndexed(Y, Use::Read))); break;
    case 0xA0: SetNZ(Y = Fetch()); break;
    case 0xA4: SetNZ(Y = Rd(AddrZp())); break;
    case 0xAC: SetNZ(Y = Rd(AddrAbs())); break;
    case 0xB4: SetNZ(Y = Rd(AddrZpIndexed(X))); break;
    case 0xBC: SetNZ(Y = Rd(AddrAbsIndexed(X, Use::Read))); break;
    case 0x86: Wr(AddrZp(), X); break;
    case 0x8E: Wr(AddrAbs(), X); break;
    case 0x96: Wr(AddrZpIndexed(Y), X); break;
    case 0x84: Wr(AddrZp(), Y); break;
    case 0x8C: Wr(AddrAbs(), Y); break;
    case 0x94: Wr(AddrZpIndexed(X), Y); break;

    case 0xE0: Compare(X, Fetch()); break;
    case 0xE4: Compare(X, Rd(AddrZp())); break;
    case 0xEC: Compare(X, Rd(AddrAbs())); break;
    case 0xC0: Compare(Y, Fetch()); break;
    case 0xC4: Compare(Y, Rd(AddrZp())); break;
    case 0xCC: Compare(Y, Rd(AddrAbs())); break;
    case 0x24: Bit(Rd(AddrZp())); break;
    case 0x2C: Bit(Rd(AddrAbs())); break;

    // ---- Read-modify-write ----
#define RMW_OPS(base, OPERATION)                                          \
  case (base) + 0x06: Modify(AddrZp(), OPERATION); break;                 \
  case (base) + 0x0E: Modify(AddrAbs(), OPERATION); break;                \
  case (base) + 0x16: Modify(AddrZpIndexed(X), OPERATION); break;         \
  case (base) + 0x1E: Modify(AddrAbsIndexed(X, Use::Write), OPERATION); break;
    RMW_OPS(0x00, Asl)
    RMW_OPS(0x20, Rol)
    RMW_OPS(0x40, Lsr)
    RMW_OPS(0x60, Ror)
    RMW_OPS(0xC0, Dec)
    RMW_OPS(0xE0, Inc)
#undef RMW_OPS
    case 0x0A: Rd(PC); A = Asl(A); break;
    case 0x2A: Rd(PC); A = Rol(A); break;
    case 0x4A: Rd(PC); A = Lsr(A); break;
    case 0x6A: Rd(PC); A = Ror(A); break;

    // ---- The undocumented read-modify-writes: seven modes each ----
#define URMW_OPS(base, OPERATION)                                              \
  case (base) + 0x03: Modify(AddrIndX(), OPERATION); break;                    \
  case (base) + 0x07: Modify(AddrZp(), OPERATION); break;                      \
  case (base) + 0x0F: Modify(AddrAbs(), OPERATION); break;                     \
  case (base) + 0x13: Modify(AddrIndY(Use::Write), OPERATION); break;          \
  case (base) + 0x17: Modify(AddrZpIndexed(X), OPERATION); break;              \
  case (base) + 0x1B: Modify(AddrAbsIndexed(Y, Use::Write), OPERATION); break; \
  case (base) + 0x1F: Modify(AddrAbsIndexed(X, Use::Write), OPERATION); break;
    URMW_OPS(0x00, Slo)
    URMW_OPS(0x20, Rla)
    URMW_OPS(0x40, Sre)
    URMW_OPS(0x60, Rra)
    URMW_OPS(0xC0, Dcp)
    URMW_OPS(0xE0, Isb)
#undef URMW_OPS

    // ---- LAX and SAX ----
    case 0xA3: SetNZ(A = X = Rd(AddrIndX())); break;
    case 0xA7: SetNZ(A = X = Rd(AddrZp())); break;
    case 0xAF: SetNZ(A = X = Rd(AddrAbs())); break;
    case 0xB3: SetNZ(A = X = Rd(AddrIndY(Use::Read))); break;
    case 0xB7: SetNZ(A = X = Rd(AddrZpIndexed(Y))); break;
    case 0xBF: SetNZ(A = X = Rd(AddrAbsIndexed(Y, Use::Read))); break;
    case 0x83: Wr(AddrIndX(), u8(A & X)); break;
    case 0x87: Wr(AddrZp(), u8(A & X)); break;
    case 0x8F: Wr(AddrAbs(), u8(A & X)); break;
    case 0x97: Wr(AddrZpIndexed(Y), u8(A & X)); break;

    // ---- The undocumented immediates ----
    case 0x0B:
    case 0x2B:
      SetNZ(A = u8(A & Fetch()));
      SetC(A & 0x80);
      break;
    case 0x4B: A = Lsr(u8(A & Fetch())); break;
    case 0x6B: {
      u8 v = u8(A & Fetch());
      A = u8((v >> 1) | ((P & kFlagC) << 7));
      SetNZ(A);
      SetC(A & 0x40);
      SetV(((A >> 6) ^ (A >> 5)) & 1);
      break;
    }
    case 0xCB: {
      u8 m = Fetch();
      u8 ax = u8(A & X);
      SetC(ax >= m);
      SetNZ(X = u8(ax - m));
      break;
    }
    // Unstable: the usual behaviour, with the magic constants $EE (XAA)
    // and $FF (LAX #, tests/asm/exact_undocumented.s).
    case 0x8B: SetNZ(A = u8((A | 0xEE) & X & Fetch())); break;
    case 0xAB: SetNZ(A = X = u8((A | 0xFF) & Fetch())); break;

    // ---- The stores ANDed with the high byte ----
    case 0x93: {
      u8 p = Fetch();
      u8 lo = Rd(p);
      u8 hi = Rd(u8(p + 1));
      StoreHigh(u16(lo | (hi << 8)), Y, u8(A & X));
      break;
    }
    case 0x9F: {
      u16 base = AddrAbs();
      StoreHigh(base, Y, u8(A & X));
      break;
    }
    case 0x9B: {
      u16 base = AddrAbs();
      SP = u8(A & X);
      StoreHigh(base, Y, SP);
      break;
    }
    case 0x9C: StoreHigh(AddrAbs(), X, Y); break;
    case 0x9E: StoreHigh(AddrAbs(), Y, X); break;
    case 0xBB: {
      u8 v = u8(Rd(AddrAbsIndexed(Y, Use::Read)) & SP);
      SP = X = A = v;
      SetNZ(v);
      break;
    }

    // ---- The undocumented NOPs, each with its mode's reads ----
    case 0x1A: case 0x3A: case 0x5A: case 0x7A: case 0xDA: case 0xFA: case 0xEA: Rd(PC); break;
    case 0x80: case 0x82: case 0x89: case 0xC2: case 0xE2: Fetch(); break;
    case 0x04: case 0x44: case 0x64: Rd(AddrZp()); break;
    case 0x14: case 0x34: case 0x54: case 0x74: case 0xD4: case 0xF4: Rd(AddrZpIndexed(X)); break;
    case 0x0C: Rd(AddrAbs()); break;
    case 0x1C: case 0x3C: case 0x5C: case 0x7C: case 0xDC: case 0xFC: Rd(AddrAbsIndexed(X, Use::Read)); break;

    // ---- The halting opcodes: the processor stops; only reset restarts it ----
    case 0x02: case 0x12: case 0x22: case 0x32: case 0x42: case 0x52:
    case 0x62: case 0x72: case 0x92: case 0xB2: case 0xD2: case 0xF2:
      Rd(PC);
      ExactCpu.halted = 1;
      break;

    // ---- Registers ----
    case 0xAA: Rd(PC); SetNZ(X = A); break;
    case 0x8A: Rd(PC); SetNZ(A = X); break;
    case 0xA8: Rd(PC); SetNZ(Y = A); break;
    case 0x98: Rd(PC); SetNZ(A = Y); break;
    case 0xBA: Rd(PC); SetNZ(X = SP); break;
    case 0x9A: Rd(PC); SP = X; break;
    case 0xE8: Rd(PC); SetNZ(++X); break;
    case 0xCA: Rd(PC); SetNZ(--X); break;
    case 0xC8: Rd(PC); SetNZ(++Y); break;
    case 0x88: Rd(PC); SetNZ(--Y); break;

    // ---- Flags: the change lands in the last cycle, after the poll, so an
    // IRQ is seen with I as it was (tests/asm/exact_interrupts.s) ----
    case 0x18: Rd(PC); P = u8(P & ~kFlagC); break;
    case 0x38: Rd(PC); P = u8(P | kFlagC); break;
    case 0x58: Rd(PC); P = u8(P & ~kFlagI); break;
    case 0x78: Rd(PC); P = u8(P | kFlagI); break;
    case 0xB8: Rd(PC); P = u8(P & ~kFlagV); break;
    case 0xD8: Rd(PC); P = u8(P & ~kFlagD); break;
    case 0xF8: Rd(PC); P = u8(P | kFlagD); break;

    // ---- Stack ----
    case 0x48: Rd(PC); Push(A); break;
    case 0x08: Rd(PC); Push(u8(P | kFlagB | kFlag5)); break;
    case 0x68:
      Rd(PC);
      Rd(u16(0x100 | SP));
      SetNZ(A = Pull());
      break;
    case 0x28: {
      Rd(PC);
      Rd(u16(0x100 | SP));
      u8 v = Pull();
      P = u8((v & ~kFlagB) | kFlag5);
      break;
    }

    // ---- Control ----
    case 0x4C: PC = AddrAbs(); break;
    case 0x6C: {
      u16 pointer = AddrAbs();
      u8 lo = Rd(pointer);
      u8 hi = Rd(u16((pointer & 0xFF00) | ((pointer + 1) & 0xFF)));
      PC = u16(lo | (hi << 8));
      break;
    }
    case 0x20: {
      u8 lo = Fetch();
      Rd(u16(0x100 | SP));
      Push(u8(PC >> 8));
      Push(u8(PC));
      u8 hi = Rd(PC);
      PC = u16(lo | (hi << 8));
      break;
    }
    case 0x60: {
      Rd(PC);
      Rd(u16(0x100 | SP));
      u8 lo = Pull();
      u8 hi = Pull();
      PC = u16(lo | (hi << 8));
      Rd(PC);
      PC = u16(PC + 1);
      break;
    }
    case 0x40: {
      Rd(PC);
      Rd(u16(0x100 | SP));
      P = u8((Pull() & ~kFlagB) | kFlag5);
      u8 lo = Pull();
      u8 hi = Pull();
      PC = u16(lo | (hi << 8));
      break;
    }
    case 0x00: Interrupt(true); break;

    case 0x10: Branch(!(P & kFlagN)); break;
    case 0x30: Branch(P & kFlagN); break;
    case 0x50: Branch(!(P & kFlagV)); break;
    case 0x70: Branch(P & kFlagV); break;
    case 0x90: Branch(!(P & kFlagC)); break;
    case 0xB0: Branch(P & kFlagC); break;
    case 0xD0: Branch(!(P & kFlagZ)); break;
    case 0xF0: Branch(P & kFlagZ); break;
  }
}

// The reset sequence: two reads at PC, three stack reads in place of the
// pushes (SP goes down by three: from $00 to $FD at power-on), I set, then
// the vector.
// The sound unit's frame counter was restarted just before: the console's
// processor comes out of reset 9-12 cycles after that (three idle cycles
// here, then the seven of the sequence).
void ResetSequence() {
  for (int i = 0; i < 3; i++) Rd(PC);
  Rd(PC);
  Rd(PC);
  for (int i = 0; i < 3; i++) {
    Rd(u16(0x100 | SP));
    SP = u8(SP - 1);
  }
  P = u8(P | kFlagI);
  u8 lo = Rd(0xFFFC);
  u8 hi = Rd(0xFFFD);
  PC = u16(lo | (hi << 8));
  ExactCpu.nmiPoll = ExactCpu.irqPoll = 0;
}

}  // namespace

void ExactCpuPowerOn() {
  ExactCpu = ExactCpuRecord{};
  A = X = Y = 0;
  P = u8(kFlagI | kFlag5);
  SP = 0;
  IrqSources = 0;
  IrqState = IrqWiring;
  NmiState = NmiWiring;
  Clock = 0;
  PC = 0;
  ResetSequence();
}

void ExactCpuReset() {
  ExactCpu.halted = 0;
  ExactCpu.dmaPending = 0;
  ExactCpu.nmiPending = 0;
  ResetSequence();
}

void ExactCpuStep() {
  if (ExactCpu.halted) {
    // The clock goes on: the picture and the sound keep running.
    BeginCycle();
    EndCycle();
    return;
  }
  if (ExactCpu.nmiPoll || ExactCpu.irqPoll) {
    Interrupt(false);
    return;
  }
  if (CpuTraceHook) CpuTraceHook();
  Execute(Fetch());
}
