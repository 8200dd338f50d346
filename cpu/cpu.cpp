// The 6502 processor core: registers, interrupt lines, flag tables and the
// instruction loop. There is no decimal arithmetic and no dummy bus access;
// interrupt requests are looked at once per slice (and inside CLI).
#include "cpu/cpu.h"

#include "cpu/bus.h"

u8 A, X, Y, SP, P;
u16 PC;
u16 Clock;
u8 NmiState = 1, NmiWiring = 1, IrqState = 1, IrqWiring = 1;
u8 NzTable[256];
ShiftResult AslTable[256];
ShiftResult LsrTable[256];
ShiftResult RolTable[2][256];
ShiftResult RorTable[2][256];
u64 CpuCycles;
void (*CpuTraceHook)() = nullptr;

namespace {

using i8 = std::int8_t;

// Base cycles per opcode; page crossings and taken branches add to these.
constexpr u8 kCycles[256] = {
    // x0 x1 x2 x3 x4 x5 x6 x7 x8 x9 xA xB xC xD xE xF
    7, 6, 2, 2, 3, 3, 5, 2, 3, 2, 2, 2, 4, 4, 6, 2,  // 0x
    2, 5, 2, 2, 4, 4, 6, 2, 2, 4, 2, 2, 4, 4, 7, 2,  // 1x
    6, 6, 2, 2, 3, 3, 5, 2, 4, 2, 2, 2, 4, 4, 6, 2,  // 2x
    2, 5, 2, 2, 4, 4, 6, 2, 2, 4, 2, 2, 4, 4, 7, 2,  // 3x
    6, 6, 2, 2, 3, 3, 5, 2, 3, 2, 2, 2, 3, 4, 6, 2,  // 4x
    2, 5, 2, 2, 4, 4, 6, 2, 2, 4, 2, 2, 4, 4, 7, 2,  // 5x
    6, 6, 2, 2, 3, 3, 5, 2, 4, 2, 2, 2, 5, 4, 6, 2,  // 6x
    2, 5, 2, 2, 4, 4, 6, 2, 2, 4, 2, 2, 4, 4, 7, 2,  // 7x
    2, 6, 2, 2, 3, 3, 3, 2, 2, 2, 2, 2, 4, 4, 4, 2,  // 8x
    2, 6, 2, 2, 4, 4, 4, 2, 2, 5, 2, 2, 2, 5, 2, 2,  // 9x
    2, 6, 2, 2, 3, 3, 3, 2, 2, 2, 2, 2, 4, 4, 4, 2,  // Ax
    2, 5, 2, 2, 4, 4, 4, 2, 2, 4, 2, 2, 4, 4, 4, 2,  // Bx
    2, 6, 2, 2, 3, 3, 5, 2, 2, 2, 2, 2, 4, 4, 6, 2,  // Cx
    2, 5, 2, 2, 4, 4, 6, 2, 2, 4, 2, 2, 4, 4, 7, 2,  // Dx
    2, 6, 2, 2, 3, 3, 5, 2, 2, 2, 2, 2, 4, 4, 6, 2,  // Ex
    2, 5, 2, 2, 4, 4, 6, 2, 2, 4, 2, 2, 4, 4, 7, 2,  // Fx
};

constexpr u8 kNZ = kFlagN | kFlagZ;
constexpr u8 kNZC = kFlagN | kFlagZ | kFlagC;

// ---- Bus helpers --------------------------------------------------------------
inline u8 Fetch() { return BusRead(PC++); }
inline u16 FetchWord() {
  u8 lo = BusRead(PC++);
  u8 hi = BusRead(PC++);
  return u16(lo | (hi << 8));
}
inline u16 ReadWord(u16 address) { return u16(BusRead(address) | (BusRead(u16(address + 1)) << 8)); }
// A pointer in the zero page; the high byte wraps within the page.
inline u16 ZeroPageWord(u8 p) { return u16(ZeroPageRead(p) | (ZeroPageRead(u8(p + 1)) << 8)); }
inline void Push(u8 v) {
  BusWrite(u16(0x100 | SP), v);
  SP = u8(SP - 1);
}
inline u8 Pull() {
  SP = u8(SP + 1);
  return BusRead(u16(0x100 | SP));
}

// ---- Effective addresses ------------------------------------------------------
inline u8 AddrZp() { return Fetch(); }
inline u8 AddrZpX() { return u8(Fetch() + X); }
inline u8 AddrZpY() { return u8(Fetch() + Y); }
inline u16 AddrAbs() { return FetchWord(); }
// Indexed absolute without the page-crossing cycle (stores, read-modify-write).
inline u16 AddrAbsIdx(u8 index) { return u16(FetchWord() + index); }
// Indexed absolute for reads: one more cycle when the index carries into the
// high byte.
inline u16 AddrAbsIdxRead(u8 index, u16& cycles) {
  u16 base = FetchWord();
  cycles = u16(cycles + (((base & 0xFF) + index) >> 8));
  return u16(base + index);
}
inline u16 AddrIndX() { return ZeroPageWord(u8(Fetch() + X)); }
inline u16 AddrIndY() { return u16(ZeroPageWord(Fetch()) + Y); }
inline u16 AddrIndYRead(u16& cycles) {
  u16 base = ZeroPageWord(Fetch());
  u16 address = u16(base + Y);
  cycles = u16(cycles + (((base ^ address) & 0xFF00) != 0));
  return address;
}

// ---- Operations -----------------------------------------------------------------
inline void SetNZ(u8 v) { P = u8((P & ~kNZ) | NzTable[v]); }
inline void OpLda(u8 m) { SetNZ(A = m); }
inline void OpLdx(u8 m) { SetNZ(X = m); }
inline void OpLdy(u8 m) { SetNZ(Y = m); }
inline void OpOra(u8 m) { SetNZ(A = u8(A | m)); }
inline void OpAnd(u8 m) { SetNZ(A = u8(A & m)); }
inline void OpEor(u8 m) { SetNZ(A = u8(A ^ m)); }
inline void OpAdc(u8 m) {
  unsigned sum = unsigned(A) + m + (P & kFlagC);
  u8 result = u8(sum);
  u8 flags = NzTable[result];
  if (sum > 0xFF) flags |= kFlagC;
  if (~(A ^ m) & (A ^ result) & 0x80) flags |= kFlagV;
  P = u8((P & ~(kNZC | kFlagV)) | flags);
  A = result;
}
inline void OpSbc(u8 m) {
  unsigned diff = (unsigned(A) - m - (1 - (P & kFlagC))) & 0xFFFF;
  u8 result = u8(diff);
  u8 flags = NzTable[result];
  if (diff < 0x100) flags |= kFlagC;
  if ((A ^ m) & (A ^ result) & 0x80) flags |= kFlagV;
  P = u8((P & ~(kNZC | kFlagV)) | flags);
  A = result;
}
inline void OpCompare(u8 reg, u8 m) {
  u8 flags = NzTable[u8(reg - m)];
  if (reg >= m) flags |= kFlagC;
  P = u8((P & ~kNZC) | flags);
}
inline void OpCmp(u8 m) { OpCompare(A, m); }
inline void OpBit(u8 m) {
  u8 flags = u8(m & (kFlagN | kFlagV));
  if ((A & m) == 0) flags |= kFlagZ;
  P = u8((P & ~(kFlagN | kFlagV | kFlagZ)) | flags);
}
inline u8 ApplyShift(const ShiftResult& r) {
  P = u8((P & ~kNZC) | r.flags);
  return r.result;
}
inline u8 OpAsl(u8 v) { return ApplyShift(AslTable[v]); }
inline u8 OpLsr(u8 v) { return ApplyShift(LsrTable[v]); }
inline u8 OpRol(u8 v) { return ApplyShift(RolTable[P & kFlagC][v]); }
inline u8 OpRor(u8 v) { return ApplyShift(RorTable[P & kFlagC][v]); }
inline u8 OpInc(u8 v) {
  v = u8(v + 1);
  SetNZ(v);
  return v;
}
inline u8 OpDec(u8 v) {
  v = u8(v - 1);
  SetNZ(v);
  return v;
}

// Interrupt entry: the line's state byte returns to its idle level, the
// return address and P (B clear) go on the stack, and PC takes the vector.
inline void EnterInterrupt(u8& state, u8 wiring, u16 vector) {
  state = wiring;
  Clock = u16(Clock + 7);
  Push(u8(PC >> 8));
  Push(u8(PC));
  Push(u8((P | kFlag5) & ~kFlagB));
  P = u8((P & ~kFlagD) | kFlagI);
  PC = ReadWord(vector);
}

// ---- Instruction groups -----------------------------------------------------------
// Read instructions of the main group (ORA AND EOR ADC LDA CMP SBC): eight
// addressing modes at fixed offsets from the group's base opcode. Zero-page
// operands come straight from work RAM.
#define CPU_READ_GROUP(base, OP)                                  \
  case (base) + 0x01: OP(BusRead(AddrIndX())); break;             \
  case (base) + 0x05: OP(ZeroPageRead(AddrZp())); break;          \
  case (base) + 0x09: OP(Fetch()); break;                         \
  case (base) + 0x0D: OP(BusRead(AddrAbs())); break;              \
  case (base) + 0x11: OP(BusRead(AddrIndYRead(cycles))); break;   \
  case (base) + 0x15: OP(ZeroPageRead(AddrZpX())); break;         \
  case (base) + 0x19: OP(BusRead(AddrAbsIdxRead(Y, cycles))); break; \
  case (base) + 0x1D: OP(BusRead(AddrAbsIdxRead(X, cycles))); break;

// Shifts, rotates, INC and DEC on memory: one bus read, one bus write.
#define CPU_RMW(address, OP)             \
  {                                      \
    u16 at_ = (address);                 \
    BusWrite(at_, OP(BusRead(at_)));     \
  }

// Shift or rotate group at base: zp, A, abs, zp,X, abs,X.
#define CPU_SHIFT_GROUP(base, OP)                          \
  case (base) + 0x06: CPU_RMW(AddrZp(), OP) break;         \
  case (base) + 0x0A: A = OP(A); break;                    \
  case (base) + 0x0E: CPU_RMW(AddrAbs(), OP) break;        \
  case (base) + 0x16: CPU_RMW(AddrZpX(), OP) break;        \
  case (base) + 0x1E: CPU_RMW(AddrAbsIdx(X), OP) break;

// A relative branch: 2 cycles not taken, 3 taken, 4 taken into another page.
#define CPU_BRANCH(opcode, condition)                                   \
  case (opcode): {                                                      \
    u16 offset_ = u16(i8(Fetch()));                                     \
    if (condition) {                                                    \
      u16 target_ = u16(PC + offset_);                                  \
      cycles = u16(cycles + 1 + (((target_ ^ PC) & 0xFF00) != 0));      \
      PC = target_;                                                     \
    }                                                                   \
    break;                                                              \
  }

// Executes the instruction at PC and adds its cycles to Clock.
inline __attribute__((always_inline)) void Step() {
  u8 op = Fetch();
  u16 cycles = kCycles[op];
  switch (op) {
    CPU_READ_GROUP(0x00, OpOra)
    CPU_READ_GROUP(0x20, OpAnd)
    CPU_READ_GROUP(0x40, OpEor)
    CPU_READ_GROUP(0x60, OpAdc)
    CPU_READ_GROUP(0xA0, OpLda)
    CPU_READ_GROUP(0xC0, OpCmp)
    CPU_READ_GROUP(0xE0, OpSbc)

    // STA: the indexed modes never take the page-crossing cycle.
    case 0x81: BusWrite(AddrIndX(), A); break;
    case 0x85: BusWrite(AddrZp(), A); break;
    case 0x8D: BusWrite(AddrAbs(), A); break;
    case 0x91: BusWrite(AddrIndY(), A); break;
    case 0x95: BusWrite(AddrZpX(), A); break;
    case 0x99: BusWrite(AddrAbsIdx(Y), A); break;
    case 0x9D: BusWrite(AddrAbsIdx(X), A); break;

    CPU_SHIFT_GROUP(0x00, OpAsl)
    CPU_SHIFT_GROUP(0x20, OpRol)
    CPU_SHIFT_GROUP(0x40, OpLsr)
    CPU_SHIFT_GROUP(0x60, OpRor)

    case 0xC6: CPU_RMW(AddrZp(), OpDec) break;
    case 0xCE: CPU_RMW(AddrAbs(), OpDec) break;
    case 0xD6: CPU_RMW(AddrZpX(), OpDec) break;
    case 0xDE: CPU_RMW(AddrAbsIdx(X), OpDec) break;
    case 0xE6: CPU_RMW(AddrZp(), OpInc) break;
    case 0xEE: CPU_RMW(AddrAbs(), OpInc) break;
    case 0xF6: CPU_RMW(AddrZpX(), OpInc) break;
    case 0xFE: CPU_RMW(AddrAbsIdx(X), OpInc) break;

    // LDX, LDY, STX, STY
    case 0xA2: OpLdx(Fetch()); break;
    case 0xA6: OpLdx(ZeroPageRead(AddrZp())); break;
    case 0xAE: OpLdx(BusRead(AddrAbs())); break;
    case 0xB6: OpLdx(ZeroPageRead(AddrZpY())); break;
    case 0xBE: OpLdx(BusRead(AddrAbsIdxRead(Y, cycles))); break;
    case 0xA0: OpLdy(Fetch()); break;
    case 0xA4: OpLdy(ZeroPageRead(AddrZp())); break;
    case 0xAC: OpLdy(BusRead(AddrAbs())); break;
    case 0xB4: OpLdy(ZeroPageRead(AddrZpX())); break;
    case 0xBC: OpLdy(BusRead(AddrAbsIdxRead(X, cycles))); break;
    case 0x86: BusWrite(AddrZp(), X); break;
    case 0x8E: BusWrite(AddrAbs(), X); break;
    case 0x96: BusWrite(AddrZpY(), X); break;
    case 0x84: BusWrite(AddrZp(), Y); break;
    case 0x8C: BusWrite(AddrAbs(), Y); break;
    case 0x94: BusWrite(AddrZpX(), Y); break;

    // CPX, CPY, BIT
    case 0xE0: OpCompare(X, Fetch()); break;
    case 0xE4: OpCompare(X, ZeroPageRead(AddrZp())); break;
    case 0xEC: OpCompare(X, BusRead(AddrAbs())); break;
    case 0xC0: OpCompare(Y, Fetch()); break;
    case 0xC4: OpCompare(Y, ZeroPageRead(AddrZp())); break;
    case 0xCC: OpCompare(Y, BusRead(AddrAbs())); break;
    case 0x24: OpBit(ZeroPageRead(AddrZp())); break;
    case 0x2C: OpBit(BusRead(AddrAbs())); break;

    // Register transfers and steps
    case 0xAA: SetNZ(X = A); break;
    case 0x8A: SetNZ(A = X); break;
    case 0xA8: SetNZ(Y = A); break;
    case 0x98: SetNZ(A = Y); break;
    case 0xBA: SetNZ(X = SP); break;
    case 0x9A: SP = X; break;
    case 0xE8: SetNZ(X = u8(X + 1)); break;
    case 0xCA: SetNZ(X = u8(X - 1)); break;
    case 0xC8: SetNZ(Y = u8(Y + 1)); break;
    case 0x88: SetNZ(Y = u8(Y - 1)); break;
    case 0xEA: break;

    // Flags
    case 0x18: P = u8(P & ~kFlagC); break;
    case 0x38: P = u8(P | kFlagC); break;
    case 0x78: P = u8(P | kFlagI); break;
    case 0xD8: P = u8(P & ~kFlagD); break;
    case 0xF8: P = u8(P | kFlagD); break;
    case 0xB8: P = u8(P & ~kFlagV); break;
    case 0x58: {
      // A pending IRQ is taken inside CLI itself when I was set before, so
      // the pushed P already shows I clear.
      bool wasMasked = (P & kFlagI) != 0;
      P = u8(P & ~kFlagI);
      if (wasMasked && IrqState != IrqWiring) EnterInterrupt(IrqState, IrqWiring, 0xFFFE);
      break;
    }

    // Stack
    case 0x48: Push(A); break;
    case 0x08: Push(u8(P | kFlagB | kFlag5)); break;
    case 0x68: SetNZ(A = Pull()); break;
    case 0x28: P = u8(Pull() | kFlag5); break;

    // Control
    case 0x4C: PC = FetchWord(); break;
    case 0x6C: {
      u16 pointer = FetchWord();
      u8 lo = BusRead(pointer);
      u8 hi = BusRead(u16((pointer & 0xFF00) | ((pointer + 1) & 0xFF)));
      PC = u16(lo | (hi << 8));
      break;
    }
    case 0x20: {
      u8 lo = Fetch();
      u8 hi = BusRead(PC);
      Push(u8(PC >> 8));
      Push(u8(PC));
      PC = u16(lo | (hi << 8));
      break;
    }
    case 0x60: {
      u8 lo = Pull();
      u8 hi = Pull();
      PC = u16((lo | (hi << 8)) + 1);
      break;
    }
    case 0x40: {
      P = u8(Pull() | kFlag5);
      u8 lo = Pull();
      u8 hi = Pull();
      PC = u16(lo | (hi << 8));
      break;
    }
    case 0x00:
      PC = u16(PC + 1);
      Push(u8(PC >> 8));
      Push(u8(PC));
      Push(u8(P | kFlagB | kFlag5));
      P = u8((P | kFlagI) & ~kFlagD);
      PC = ReadWord(0xFFFE);
      break;

    CPU_BRANCH(0x10, !(P & kFlagN))
    CPU_BRANCH(0x30, P & kFlagN)
    CPU_BRANCH(0x50, !(P & kFlagV))
    CPU_BRANCH(0x70, P & kFlagV)
    CPU_BRANCH(0x90, !(P & kFlagC))
    CPU_BRANCH(0xB0, P & kFlagC)
    CPU_BRANCH(0xD0, !(P & kFlagZ))
    CPU_BRANCH(0xF0, P & kFlagZ)

    // Undocumented opcodes: they skip their operand bytes unread and only
    // take time. Two-byte ones:
    case 0x80: case 0x82: case 0x89: case 0xC2: case 0xE2:
    case 0x04: case 0x44: case 0x64:
    case 0x14: case 0x34: case 0x54: case 0x74: case 0xD4: case 0xF4:
      PC = u16(PC + 1);
      break;
    // Three-byte ones:
    case 0x0C: case 0x1C: case 0x3C: case 0x5C: case 0x7C: case 0xDC: case 0xFC:
      PC = u16(PC + 2);
      break;
    // The remaining 84 are one byte long: columns x3, x7, xB, xF, most of
    // column x2, and $1A $3A $5A $7A $DA $FA $9C $9E.
    default: break;
  }
  Clock = u16(Clock + cycles);
}

#undef CPU_READ_GROUP
#undef CPU_RMW
#undef CPU_SHIFT_GROUP
#undef CPU_BRANCH

// The instruction loop, built once with the trace call and once without, so
// the untraced path carries no per-instruction test.
template <bool kTraced>
void RunInstructions(u16 budget) {
  while (Clock < budget) {
    if constexpr (kTraced) {
      if (CpuTraceHook) CpuTraceHook();
    }
    Step();
  }
}

}  // namespace

void BuildFlagTables() {
  for (int v = 0; v < 256; v++) {
    NzTable[v] = v == 0 ? kFlagZ : (v & 0x80) ? kFlagN : 0;
  }
  for (int v = 0; v < 256; v++) {
    u8 asl = u8(v << 1);
    AslTable[v] = {asl, u8(NzTable[asl] | ((v >> 7) & kFlagC))};
    u8 lsr = u8(v >> 1);
    LsrTable[v] = {lsr, u8(NzTable[lsr] | (v & kFlagC))};
    for (int carry = 0; carry < 2; carry++) {
      u8 rol = u8((v << 1) | carry);
      RolTable[carry][v] = {rol, u8(NzTable[rol] | ((v >> 7) & kFlagC))};
      u8 ror = u8((v >> 1) | (carry << 7));
      RorTable[carry][v] = {ror, u8(NzTable[ror] | (v & kFlagC))};
    }
  }
  NmiState = NmiWiring = IrqState = IrqWiring = 1;
}

void CpuReset() {
  PC = u16(BusRead(0xFFFC) | (BusRead(0xFFFD) << 8));
  SP = 0xFF;
  A = X = Y = 0;
  P = 0x26;
  NmiState = NmiWiring;
  IrqState = IrqWiring;
  Clock = 0;
  CpuCycles = 0;
}

void SetInterruptWiring(u8 nmi, u8 irq) {
  NmiWiring = nmi;
  IrqWiring = irq;
}

void CpuRun(u16 budget) {
  if (NmiState != NmiWiring) {
    EnterInterrupt(NmiState, NmiWiring, 0xFFFA);
  } else if (IrqState != IrqWiring && !(P & kFlagI)) {
    EnterInterrupt(IrqState, IrqWiring, 0xFFFE);
  }
  if (CpuTraceHook) {
    RunInstructions<true>(budget);
  } else {
    RunInstructions<false>(budget);
  }
  Clock = u16(Clock - budget);
  CpuCycles += budget;
}
