// The 6502 processor core: registers, interrupt lines, flag tables and the
// instruction loop. There is no decimal arithmetic and no dummy bus access;
// interrupt requests are looked at once per slice (and inside CLI).
//
// A slice runs on a local copy of the registers and the cycle count, which
// the compiler keeps in machine registers. Instruction fetches, operand
// reads from work RAM and the program windows, and work RAM writes (the
// stack included) are taken inline without the bus decoder; every other
// access goes through BusRead/BusWrite with the globals brought up to date
// first and read back afterwards, so the picture processor, the sound queue
// and the boards see the processor exactly as before.
#include "cpu/cpu.h"

#include <cstdint>

#include "apu/cartridge_sound.h"
#include "core/cheats.h"
#include "cpu/bus.h"

u8 A, X, Y, SP, P;
u16 PC;
u16 Clock;
u8 NmiState = 1, NmiWiring = 1, IrqState = 1, IrqWiring = 1;
u8 IrqSources;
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

// ---- Registers of a running slice ----------------------------------------------
// The helpers below are forced inline: the instruction switch is too large
// for the compiler's own judgement, and a helper left out of line would make
// the register copy live in memory.
#define CPU_INLINE inline __attribute__((always_inline))

struct Regs {
  u8 a, x, y, sp, p;
  u16 pc;
  u32 clock;  // cycles of this slice so far
  // The fetch window: while pc - start < fast, the three bytes from pc on
  // lie in plain memory at code + pc, so an instruction is fetched without
  // the bus. fast = 0 closes the window; it is reopened from pc.
  std::uintptr_t code;
  u32 start, fast;
  // Idle loops (see NoteBackwardJump): the target of the last backward
  // jump, the registers and the cycle count when it was taken. loopPc is
  // kNoLoop after any write.
  u32 loopPc;
  u32 loopClock;
  u8 la, lx, ly, lsp, lp;
  u32 budget;
};
constexpr u32 kNoLoop = 0x10000;
// The registers of a slice run while cheat codes are active: the same
// helpers, but its program reads pass through the codes and its fetch window
// stays shut over a program window that holds one. Slices without codes run
// on plain Regs, untouched by them.
struct CheatRegs : Regs {};

CPU_INLINE Regs LoadRegs() { return {A, X, Y, SP, P, PC, Clock, 0, 0, 0, kNoLoop, 0, 0, 0, 0, 0, 0, 0}; }
// Takes the globals back after something outside the core ran: the fetch
// window and the idle loop are forgotten, since that may have changed the
// program windows or memory.
CPU_INLINE void ReloadRegs(Regs& r) {
  u32 budget = r.budget;
  r = LoadRegs();
  r.budget = budget;
}
CPU_INLINE void StoreRegs(const Regs& r) {
  A = r.a;
  X = r.x;
  Y = r.y;
  SP = r.sp;
  P = r.p;
  PC = r.pc;
  Clock = u16(r.clock);
}

// ---- Bus helpers --------------------------------------------------------------
// The bus with the globals current: anything behind it (registers of the
// picture processor and the sound queue, board hooks) may look at the
// processor's state or change it.
CPU_INLINE u8 SlowRead(Regs& r, u16 address) {
  StoreRegs(r);
  u8 v = BusRead(address);
  ReloadRegs(r);
  return v;
}
CPU_INLINE void SlowWrite(Regs& r, u16 address, u8 v) {
  StoreRegs(r);
  BusWrite(address, v);
  ReloadRegs(r);
}

// The picture processor's status ($2002 and its mirrors), the register
// programs poll while they wait. Its read changes nothing a later read could
// see differently within the slice (the flags it clears stay clear; the
// frame loop sets new ones between slices, and splits the slice at the
// sprite-0 hit), and nothing the processor core keeps: the fetch window and
// a proven idle loop stay, so a polling loop is counted instead of run as a
// loop over work RAM is (the demo's sprite-0 wait shows it).
CPU_INLINE u8 StatusRead(Regs& r, u16 address) {
  StoreRegs(r);
  return BusRead(address);
}

CPU_INLINE u8 Read(Regs& r, u16 address) {
  if (address >= 0x8000) {
    const u8 v = ReadProgramWindow(address);
    // A board that watches program reads (the MMC5's PCM read mode) sees
    // this one with the globals current.
    if (CartSoundWatchReads) [[unlikely]] {
      StoreRegs(r);
      CartSoundProgramRead(address, v);
      ReloadRegs(r);
    }
    return v;
  }
  if (address < 0x2000) return ReadWorkRam(address);
  if ((address & 0xE007) == 0x2002) return StatusRead(r, address);
  return SlowRead(r, address);
}
// The cheat codes answer for the cartridge (tests/asm/cheat_target.s); a
// board that watches program reads still sees the cartridge's own byte.
CPU_INLINE u8 Read(CheatRegs& r, u16 address) {
  if (address >= 0x8000) {
    const u8 v = Read(static_cast<Regs&>(r), address);
    return CheatRead(address, v);
  }
  return Read(static_cast<Regs&>(r), address);
}
CPU_INLINE void Write(Regs& r, u16 address, u8 v) {
  if (address < 0x2000) {
    WriteWorkRam(address, v);
    r.loopPc = kNoLoop;
  } else {
    SlowWrite(r, address, v);
  }
}

// Opens the fetch window around pc: the 2 KB of work RAM (a mirror) or the
// 8 KB program window that holds it. Elsewhere there is none.
CPU_INLINE void OpenFetchWindow(Regs& r) {
  u32 pc = r.pc;
  if (pc >= 0x8000) {
    r.start = pc & 0xE000;
    r.code = reinterpret_cast<std::uintptr_t>(PrgWindow[(pc >> 13) & 3]) - r.start;
    r.fast = 0x2000 - 2;
  } else if (pc < 0x2000) {
    r.start = pc & 0x1800;
    r.code = reinterpret_cast<std::uintptr_t>(WorkRam) - r.start;
    r.fast = 0x800 - 2;
  } else {
    r.fast = 0;
  }
}
CPU_INLINE void OpenFetchWindow(CheatRegs& r) {
  OpenFetchWindow(static_cast<Regs&>(r));
  if (r.pc >= 0x8000) r.fast = ProgramFetchSpan[(r.pc >> 13) & 3];
}
CPU_INLINE bool InFetchWindow(const Regs& r) { return u32(r.pc) - r.start < r.fast; }

// Instruction bytes: from the window (kFast, the caller has checked that the
// instruction lies in it) or through the bus.
template <bool kFast, class R>
CPU_INLINE u8 Peek(R& r) {
  if constexpr (kFast) {
    return *reinterpret_cast<const u8*>(r.code + r.pc);
  } else {
    return Read(r, r.pc);
  }
}
template <bool kFast, class R>
CPU_INLINE u8 Fetch(R& r) {
  u8 v = Peek<kFast>(r);
  r.pc = u16(r.pc + 1);
  return v;
}
template <bool kFast, class R>
CPU_INLINE u16 FetchWord(R& r) {
  u8 lo = Fetch<kFast>(r);
  u8 hi = Fetch<kFast>(r);
  return u16(lo | (hi << 8));
}
template <class R>
CPU_INLINE u16 ReadWord(R& r, u16 address) { return u16(Read(r, address) | (Read(r, u16(address + 1)) << 8)); }
// A pointer in the zero page; the high byte wraps within the page.
CPU_INLINE u16 ZeroPageWord(u8 p) { return u16(ZeroPageRead(p) | (ZeroPageRead(u8(p + 1)) << 8)); }
CPU_INLINE void ZeroPageWrite(Regs& r, u8 address, u8 v) {
  WriteWorkRam(address, v);
  r.loopPc = kNoLoop;
}
// The stack page is work RAM.
CPU_INLINE void Push(Regs& r, u8 v) {
  WriteWorkRam(u16(0x100 | r.sp), v);
  r.loopPc = kNoLoop;
  r.sp = u8(r.sp - 1);
}
CPU_INLINE u8 Pull(Regs& r) {
  r.sp = u8(r.sp + 1);
  return ReadWorkRam(u16(0x100 | r.sp));
}

// ---- Effective addresses ------------------------------------------------------
// Written as macros over the instruction's own fetch (Fetch<kFast>).
#define ADDR_ZP() Fetch<kFast>(r)
#define ADDR_ZPX() u8(Fetch<kFast>(r) + r.x)
#define ADDR_ZPY() u8(Fetch<kFast>(r) + r.y)
#define ADDR_ABS() FetchWord<kFast>(r)
// Indexed absolute without the page-crossing cycle (stores, read-modify-write).
#define ADDR_ABS_IDX(index) u16(FetchWord<kFast>(r) + (index))
// Indexed absolute for reads: one more cycle when the index carries into the
// high byte.
#define ADDR_ABS_IDX_READ(index) AbsIdxRead(FetchWord<kFast>(r), (index), cycles)
#define ADDR_IND_X() ZeroPageWord(u8(Fetch<kFast>(r) + r.x))
#define ADDR_IND_Y() u16(ZeroPageWord(Fetch<kFast>(r)) + r.y)
#define ADDR_IND_Y_READ() IndYRead(ZeroPageWord(Fetch<kFast>(r)), r.y, cycles)

CPU_INLINE u16 AbsIdxRead(u16 base, u8 index, u32& cycles) {
  cycles += ((base & 0xFF) + index) >> 8;
  return u16(base + index);
}
CPU_INLINE u16 IndYRead(u16 base, u8 y, u32& cycles) {
  u16 address = u16(base + y);
  cycles += ((base ^ address) & 0xFF00) != 0;
  return address;
}

// ---- Operations -----------------------------------------------------------------
CPU_INLINE void SetNZ(Regs& r, u8 v) { r.p = u8((r.p & ~kNZ) | NzTable[v]); }
CPU_INLINE void OpLda(Regs& r, u8 m) { SetNZ(r, r.a = m); }
CPU_INLINE void OpOra(Regs& r, u8 m) { SetNZ(r, r.a = u8(r.a | m)); }
CPU_INLINE void OpAnd(Regs& r, u8 m) { SetNZ(r, r.a = u8(r.a & m)); }
CPU_INLINE void OpEor(Regs& r, u8 m) { SetNZ(r, r.a = u8(r.a ^ m)); }
CPU_INLINE void OpAdc(Regs& r, u8 m) {
  unsigned sum = unsigned(r.a) + m + (r.p & kFlagC);
  u8 result = u8(sum);
  u8 flags = NzTable[result];
  if (sum > 0xFF) flags |= kFlagC;
  if (~(r.a ^ m) & (r.a ^ result) & 0x80) flags |= kFlagV;
  r.p = u8((r.p & ~(kNZC | kFlagV)) | flags);
  r.a = result;
}
CPU_INLINE void OpSbc(Regs& r, u8 m) {
  unsigned diff = (unsigned(r.a) - m - (1 - (r.p & kFlagC))) & 0xFFFF;
  u8 result = u8(diff);
  u8 flags = NzTable[result];
  if (diff < 0x100) flags |= kFlagC;
  if ((r.a ^ m) & (r.a ^ result) & 0x80) flags |= kFlagV;
  r.p = u8((r.p & ~(kNZC | kFlagV)) | flags);
  r.a = result;
}
CPU_INLINE void OpCompare(Regs& r, u8 reg, u8 m) {
  u8 flags = NzTable[u8(reg - m)];
  if (reg >= m) flags |= kFlagC;
  r.p = u8((r.p & ~kNZC) | flags);
}
CPU_INLINE void OpCmp(Regs& r, u8 m) { OpCompare(r, r.a, m); }
CPU_INLINE void OpBit(Regs& r, u8 m) {
  u8 flags = u8(m & (kFlagN | kFlagV));
  if ((r.a & m) == 0) flags |= kFlagZ;
  r.p = u8((r.p & ~(kFlagN | kFlagV | kFlagZ)) | flags);
}
CPU_INLINE u8 ApplyShift(Regs& r, const ShiftResult& s) {
  r.p = u8((r.p & ~kNZC) | s.flags);
  return s.result;
}
CPU_INLINE u8 OpAsl(Regs& r, u8 v) { return ApplyShift(r, AslTable[v]); }
CPU_INLINE u8 OpLsr(Regs& r, u8 v) { return ApplyShift(r, LsrTable[v]); }
CPU_INLINE u8 OpRol(Regs& r, u8 v) { return ApplyShift(r, RolTable[r.p & kFlagC][v]); }
CPU_INLINE u8 OpRor(Regs& r, u8 v) { return ApplyShift(r, RorTable[r.p & kFlagC][v]); }
CPU_INLINE u8 OpInc(Regs& r, u8 v) {
  v = u8(v + 1);
  SetNZ(r, v);
  return v;
}
CPU_INLINE u8 OpDec(Regs& r, u8 v) {
  v = u8(v - 1);
  SetNZ(r, v);
  return v;
}

// Interrupt entry: the line's state byte returns to its idle level, the
// return address and P (B clear) go on the stack, and PC takes the vector.
template <class R>
CPU_INLINE void EnterInterrupt(R& r, u8& state, u8 wiring, u16 vector) {
  state = wiring;
  r.clock += 7;
  Push(r, u8(r.pc >> 8));
  Push(r, u8(r.pc));
  Push(r, u8((r.p | kFlag5) & ~kFlagB));
  r.p = u8(r.p | kFlagI);  // D stays as it was, as on the console's processor
  r.pc = ReadWord(r, vector);
}

// The IRQ entry: every request held on the line is consumed.
template <class R>
CPU_INLINE void EnterIrq(R& r) {
  IrqSources = 0;
  EnterInterrupt(r, IrqState, IrqWiring, 0xFFFE);
}

// ---- Idle loops -------------------------------------------------------------------
// A backward branch or jump taken twice in a row to the same target with the
// same registers and no write in between closes a loop that changes nothing:
// within the slice nothing else can change the memory it reads (interrupts
// wait for the next slice; any bus access beyond work RAM and the program
// windows forgets the loop), so every further pass is the same. Whole passes
// that end before the budget are then counted instead of run; the last ones
// run as usual, so the slice ends at the same instruction, with the same
// overshoot, as without the shortcut. Only the untraced loop does this.
CPU_INLINE void NoteBackwardJump(Regs& r, u16 target, u32& cycles) {
  const u32 now = r.clock + cycles;
  if (r.loopPc == target && r.la == r.a && r.lx == r.x && r.ly == r.y && r.lsp == r.sp && r.lp == r.p) {
    const u32 period = now - r.loopClock;
    if (now < r.budget) cycles += (r.budget - 1 - now) / period * period;
  } else {
    r.loopPc = target;
    r.la = r.a;
    r.lx = r.x;
    r.ly = r.y;
    r.lsp = r.sp;
    r.lp = r.p;
  }
  r.loopClock = r.clock + cycles;
}

// ---- Instruction groups -----------------------------------------------------------
// A documented opcode's case, with its base cycle count as a constant.
#define CPU_OP(opcode) \
  case (opcode):       \
    cycles = kCycles[(opcode)];
// Read instructions of the main group (ORA AND EOR ADC LDA CMP SBC): eight
// addressing modes at fixed offsets from the group's base opcode. Zero-page
// operands come straight from work RAM.
#define CPU_READ_GROUP(base, OP)                                           \
  CPU_OP((base) + 0x01) OP(r, Read(r, ADDR_IND_X())); break;                  \
  CPU_OP((base) + 0x05) OP(r, ZeroPageRead(ADDR_ZP())); break;               \
  CPU_OP((base) + 0x09) OP(r, Fetch<kFast>(r)); break;                              \
  CPU_OP((base) + 0x0D) OP(r, Read(r, ADDR_ABS())); break;                   \
  CPU_OP((base) + 0x11) OP(r, Read(r, ADDR_IND_Y_READ())); break;      \
  CPU_OP((base) + 0x15) OP(r, ZeroPageRead(ADDR_ZPX())); break;              \
  CPU_OP((base) + 0x19) OP(r, Read(r, ADDR_ABS_IDX_READ(r.y))); break; \
  CPU_OP((base) + 0x1D) OP(r, Read(r, ADDR_ABS_IDX_READ(r.x))); break;

// Shifts, rotates, INC and DEC on memory: one read, one write; zero-page
// operands straight from and to work RAM.
#define CPU_RMW(address, OP)                 \
  {                                          \
    u16 at_ = (address);                     \
    Write(r, at_, OP(r, Read(r, at_)));      \
  }
#define CPU_RMW_ZP(address, OP)                        \
  {                                                    \
    u8 at_ = (address);                                \
    ZeroPageWrite(r, at_, OP(r, ZeroPageRead(at_)));      \
  }

// Shift or rotate group at base: zp, A, abs, zp,X, abs,X.
#define CPU_SHIFT_GROUP(base, OP)                              \
  CPU_OP((base) + 0x06) CPU_RMW_ZP(ADDR_ZP(), OP) break;         \
  CPU_OP((base) + 0x0A) r.a = OP(r, r.a); break;                 \
  CPU_OP((base) + 0x0E) CPU_RMW(ADDR_ABS(), OP) break;           \
  CPU_OP((base) + 0x16) CPU_RMW_ZP(ADDR_ZPX(), OP) break;        \
  CPU_OP((base) + 0x1E) CPU_RMW(ADDR_ABS_IDX(r.x), OP) break;

// A relative branch: 2 cycles not taken, 3 taken, 4 taken into another page.
#define CPU_BRANCH(opcode, condition)                                          \
  CPU_OP(opcode) {                                                             \
    u16 offset_ = u16(i8(Fetch<kFast>(r)));                                    \
    if (condition) {                                                           \
      u16 target_ = u16(r.pc + offset_);                                       \
      cycles += 1 + (((target_ ^ r.pc) & 0xFF00) != 0);                        \
      if (kSkipIdle && target_ < r.pc) NoteBackwardJump(r, target_, cycles);   \
      r.pc = target_;                                                          \
    }                                                                          \
    break;                                                                     \
  }

// Executes the instruction at PC and adds its cycles to the slice's count.
// With kFast the whole instruction lies in the fetch window; with kSkipIdle
// idle loops are counted instead of run.
template <bool kFast, bool kSkipIdle, class R>
CPU_INLINE void Step(R& r) {
  u8 op = Fetch<kFast>(r);
  u32 cycles;
  switch (op) {
    CPU_READ_GROUP(0x00, OpOra)
    CPU_READ_GROUP(0x20, OpAnd)
    CPU_READ_GROUP(0x40, OpEor)
    CPU_READ_GROUP(0x60, OpAdc)
    CPU_READ_GROUP(0xA0, OpLda)
    CPU_READ_GROUP(0xC0, OpCmp)
    CPU_READ_GROUP(0xE0, OpSbc)

    // STA: the indexed modes never take the page-crossing cycle.
    CPU_OP(0x81) Write(r, ADDR_IND_X(), r.a); break;
    CPU_OP(0x85) ZeroPageWrite(r, ADDR_ZP(), r.a); break;
    CPU_OP(0x8D) Write(r, ADDR_ABS(), r.a); break;
    CPU_OP(0x91) Write(r, ADDR_IND_Y(), r.a); break;
    CPU_OP(0x95) ZeroPageWrite(r, ADDR_ZPX(), r.a); break;
    CPU_OP(0x99) Write(r, ADDR_ABS_IDX(r.y), r.a); break;
    CPU_OP(0x9D) Write(r, ADDR_ABS_IDX(r.x), r.a); break;

    CPU_SHIFT_GROUP(0x00, OpAsl)
    CPU_SHIFT_GROUP(0x20, OpRol)
    CPU_SHIFT_GROUP(0x40, OpLsr)
    CPU_SHIFT_GROUP(0x60, OpRor)

    CPU_OP(0xC6) CPU_RMW_ZP(ADDR_ZP(), OpDec) break;
    CPU_OP(0xCE) CPU_RMW(ADDR_ABS(), OpDec) break;
    CPU_OP(0xD6) CPU_RMW_ZP(ADDR_ZPX(), OpDec) break;
    CPU_OP(0xDE) CPU_RMW(ADDR_ABS_IDX(r.x), OpDec) break;
    CPU_OP(0xE6) CPU_RMW_ZP(ADDR_ZP(), OpInc) break;
    CPU_OP(0xEE) CPU_RMW(ADDR_ABS(), OpInc) break;
    CPU_OP(0xF6) CPU_RMW_ZP(ADDR_ZPX(), OpInc) break;
    CPU_OP(0xFE) CPU_RMW(ADDR_ABS_IDX(r.x), OpInc) break;

    // LDX, LDY, STX, STY
    CPU_OP(0xA2) SetNZ(r, r.x = Fetch<kFast>(r)); break;
    CPU_OP(0xA6) SetNZ(r, r.x = ZeroPageRead(ADDR_ZP())); break;
    CPU_OP(0xAE) SetNZ(r, r.x = Read(r, ADDR_ABS())); break;
    CPU_OP(0xB6) SetNZ(r, r.x = ZeroPageRead(ADDR_ZPY())); break;
    CPU_OP(0xBE) SetNZ(r, r.x = Read(r, ADDR_ABS_IDX_READ(r.y))); break;
    CPU_OP(0xA0) SetNZ(r, r.y = Fetch<kFast>(r)); break;
    CPU_OP(0xA4) SetNZ(r, r.y = ZeroPageRead(ADDR_ZP())); break;
    CPU_OP(0xAC) SetNZ(r, r.y = Read(r, ADDR_ABS())); break;
    CPU_OP(0xB4) SetNZ(r, r.y = ZeroPageRead(ADDR_ZPX())); break;
    CPU_OP(0xBC) SetNZ(r, r.y = Read(r, ADDR_ABS_IDX_READ(r.x))); break;
    CPU_OP(0x86) ZeroPageWrite(r, ADDR_ZP(), r.x); break;
    CPU_OP(0x8E) Write(r, ADDR_ABS(), r.x); break;
    CPU_OP(0x96) ZeroPageWrite(r, ADDR_ZPY(), r.x); break;
    CPU_OP(0x84) ZeroPageWrite(r, ADDR_ZP(), r.y); break;
    CPU_OP(0x8C) Write(r, ADDR_ABS(), r.y); break;
    CPU_OP(0x94) ZeroPageWrite(r, ADDR_ZPX(), r.y); break;

    // CPX, CPY, BIT
    CPU_OP(0xE0) OpCompare(r, r.x, Fetch<kFast>(r)); break;
    CPU_OP(0xE4) OpCompare(r, r.x, ZeroPageRead(ADDR_ZP())); break;
    CPU_OP(0xEC) OpCompare(r, r.x, Read(r, ADDR_ABS())); break;
    CPU_OP(0xC0) OpCompare(r, r.y, Fetch<kFast>(r)); break;
    CPU_OP(0xC4) OpCompare(r, r.y, ZeroPageRead(ADDR_ZP())); break;
    CPU_OP(0xCC) OpCompare(r, r.y, Read(r, ADDR_ABS())); break;
    CPU_OP(0x24) OpBit(r, ZeroPageRead(ADDR_ZP())); break;
    CPU_OP(0x2C) OpBit(r, Read(r, ADDR_ABS())); break;

    // Register transfers and steps
    CPU_OP(0xAA) SetNZ(r, r.x = r.a); break;
    CPU_OP(0x8A) SetNZ(r, r.a = r.x); break;
    CPU_OP(0xA8) SetNZ(r, r.y = r.a); break;
    CPU_OP(0x98) SetNZ(r, r.a = r.y); break;
    CPU_OP(0xBA) SetNZ(r, r.x = r.sp); break;
    CPU_OP(0x9A) r.sp = r.x; break;
    CPU_OP(0xE8) SetNZ(r, r.x = u8(r.x + 1)); break;
    CPU_OP(0xCA) SetNZ(r, r.x = u8(r.x - 1)); break;
    CPU_OP(0xC8) SetNZ(r, r.y = u8(r.y + 1)); break;
    CPU_OP(0x88) SetNZ(r, r.y = u8(r.y - 1)); break;
    CPU_OP(0xEA) break;

    // Flags
    CPU_OP(0x18) r.p = u8(r.p & ~kFlagC); break;
    CPU_OP(0x38) r.p = u8(r.p | kFlagC); break;
    CPU_OP(0x78) r.p = u8(r.p | kFlagI); break;
    CPU_OP(0xD8) r.p = u8(r.p & ~kFlagD); break;
    CPU_OP(0xF8) r.p = u8(r.p | kFlagD); break;
    CPU_OP(0xB8) r.p = u8(r.p & ~kFlagV); break;
    CPU_OP(0x58) {
      // A pending IRQ is taken inside CLI itself when I was set before, so
      // the pushed P already shows I clear.
      bool wasMasked = (r.p & kFlagI) != 0;
      r.p = u8(r.p & ~kFlagI);
      if (wasMasked && IrqState != IrqWiring) EnterIrq(r);
      break;
    }

    // Stack
    CPU_OP(0x48) Push(r, r.a); break;
    CPU_OP(0x08) Push(r, u8(r.p | kFlagB | kFlag5)); break;
    CPU_OP(0x68) SetNZ(r, r.a = Pull(r)); break;
    CPU_OP(0x28) r.p = u8(Pull(r) | kFlag5); break;

    // Control
    CPU_OP(0x4C) {
      u16 target = FetchWord<kFast>(r);
      if (kSkipIdle && target < r.pc) NoteBackwardJump(r, target, cycles);
      r.pc = target;
      break;
    }
    CPU_OP(0x6C) {
      u16 pointer = FetchWord<kFast>(r);
      u8 lo = Read(r, pointer);
      u8 hi = Read(r, u16((pointer & 0xFF00) | ((pointer + 1) & 0xFF)));
      r.pc = u16(lo | (hi << 8));
      break;
    }
    CPU_OP(0x20) {
      u8 lo = Fetch<kFast>(r);
      u8 hi = Peek<kFast>(r);
      Push(r, u8(r.pc >> 8));
      Push(r, u8(r.pc));
      r.pc = u16(lo | (hi << 8));
      break;
    }
    CPU_OP(0x60) {
      u8 lo = Pull(r);
      u8 hi = Pull(r);
      r.pc = u16((lo | (hi << 8)) + 1);
      break;
    }
    CPU_OP(0x40) {
      r.p = u8(Pull(r) | kFlag5);
      u8 lo = Pull(r);
      u8 hi = Pull(r);
      r.pc = u16(lo | (hi << 8));
      break;
    }
    CPU_OP(0x00)
      r.pc = u16(r.pc + 1);
      Push(r, u8(r.pc >> 8));
      Push(r, u8(r.pc));
      Push(r, u8(r.p | kFlagB | kFlag5));
      r.p = u8(r.p | kFlagI);  // D stays as it was
      r.pc = ReadWord(r, 0xFFFE);
      break;

    CPU_BRANCH(0x10, !(r.p & kFlagN))
    CPU_BRANCH(0x30, r.p & kFlagN)
    CPU_BRANCH(0x50, !(r.p & kFlagV))
    CPU_BRANCH(0x70, r.p & kFlagV)
    CPU_BRANCH(0x90, !(r.p & kFlagC))
    CPU_BRANCH(0xB0, r.p & kFlagC)
    CPU_BRANCH(0xD0, !(r.p & kFlagZ))
    CPU_BRANCH(0xF0, r.p & kFlagZ)

    // Undocumented opcodes: they skip their operand bytes unread and only
    // take time. Two-byte ones:
    case 0x80: case 0x82: case 0x89: case 0xC2: case 0xE2:
    case 0x04: case 0x44: case 0x64:
    case 0x14: case 0x34: case 0x54: case 0x74: case 0xD4: case 0xF4:
      cycles = kCycles[op];
      r.pc = u16(r.pc + 1);
      break;
    // Three-byte ones:
    case 0x0C: case 0x1C: case 0x3C: case 0x5C: case 0x7C: case 0xDC: case 0xFC:
      cycles = kCycles[op];
      r.pc = u16(r.pc + 2);
      break;
    // The remaining 84 are one byte long: columns x3, x7, xB, xF, most of
    // column x2, and $1A $3A $5A $7A $DA $FA $9C $9E. All 256 values are
    // named, so the dispatch is one table jump with no range test.
    case 0x02: case 0x03: case 0x07: case 0x0B: case 0x0F: case 0x12: case 0x13: case 0x17: case 0x1A: case 0x1B: case 0x1F: case 0x22:
    case 0x23: case 0x27: case 0x2B: case 0x2F: case 0x32: case 0x33: case 0x37: case 0x3A: case 0x3B: case 0x3F: case 0x42: case 0x43:
    case 0x47: case 0x4B: case 0x4F: case 0x52: case 0x53: case 0x57: case 0x5A: case 0x5B: case 0x5F: case 0x62: case 0x63: case 0x67:
    case 0x6B: case 0x6F: case 0x72: case 0x73: case 0x77: case 0x7A: case 0x7B: case 0x7F: case 0x83: case 0x87: case 0x8B: case 0x8F:
    case 0x92: case 0x93: case 0x97: case 0x9B: case 0x9C: case 0x9E: case 0x9F: case 0xA3: case 0xA7: case 0xAB: case 0xAF: case 0xB2:
    case 0xB3: case 0xB7: case 0xBB: case 0xBF: case 0xC3: case 0xC7: case 0xCB: case 0xCF: case 0xD2: case 0xD3: case 0xD7: case 0xDA:
    case 0xDB: case 0xDF: case 0xE3: case 0xE7: case 0xEB: case 0xEF: case 0xF2: case 0xF3: case 0xF7: case 0xFA: case 0xFB: case 0xFF:
      cycles = kCycles[op];
      break;
    default:
      __builtin_unreachable();
  }
  r.clock += cycles;
}

#undef CPU_READ_GROUP
#undef CPU_RMW
#undef CPU_RMW_ZP
#undef CPU_SHIFT_GROUP
#undef CPU_BRANCH
#undef CPU_OP
#undef ADDR_ZP
#undef ADDR_ZPX
#undef ADDR_ZPY
#undef ADDR_ABS
#undef ADDR_ABS_IDX
#undef ADDR_ABS_IDX_READ
#undef ADDR_IND_X
#undef ADDR_IND_Y
#undef ADDR_IND_Y_READ
#undef CPU_INLINE

// One slice: the interrupt entry, then the instruction loop. It is built once
// with the trace call and once without, so
// the untraced path carries no per-instruction test. The hook sees the
// globals as they stand before the instruction. An instruction inside the
// fetch window is fetched straight from memory; one outside it (or across
// its end) byte by byte through Read.
template <bool kTraced, class R = Regs>
void RunSlice(u16 budget) {
  constexpr bool kSkipIdle = !kTraced;
  R r;
  static_cast<Regs&>(r) = LoadRegs();
  r.budget = budget;
  if (NmiState != NmiWiring) {
    EnterInterrupt(r, NmiState, NmiWiring, 0xFFFA);
  } else if (IrqState != IrqWiring && !(r.p & kFlagI)) {
    EnterIrq(r);
  }
  while (r.clock < budget) {
    if constexpr (kTraced) {
      if (CpuTraceHook) {
        StoreRegs(r);
        CpuTraceHook();
        ReloadRegs(r);
      }
    }
    if (!InFetchWindow(r)) {
      OpenFetchWindow(r);
      if (!InFetchWindow(r)) {
        Step<false, false>(r);
        continue;
      }
    }
    Step<true, kSkipIdle>(r);
  }
  r.clock -= budget;
  StoreRegs(r);
  CpuCycles += budget;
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
  IrqSources = 0;
}

void CpuReset() {
  PC = u16(BusRead(0xFFFC) | (BusRead(0xFFFD) << 8));
  // As the reset sequence leaves them at power-on: the stack pointer three
  // below 0 and I set; PHP shows $34, B being set in every pushed copy
  // (tests/asm/cpu_power_on.s). The register itself holds no B, as the
  // published processor logs show it ($24).
  SP = 0xFD;
  A = X = Y = 0;
  P = 0x24;
  NmiState = NmiWiring;
  IrqState = IrqWiring;
  IrqSources = 0;
  Clock = 0;
  CpuCycles = 0;
}

void CpuSoftReset() {
  PC = u16(BusRead(0xFFFC) | (BusRead(0xFFFD) << 8));
  SP = u8(SP - 3);
  P = u8(P | kFlagI);
  NmiState = NmiWiring;
  Clock = u16(Clock + 7);
}

void SetInterruptWiring(u8 nmi, u8 irq) {
  NmiWiring = nmi;
  IrqWiring = irq;
}

void CpuRun(u16 budget) {
  if (CheatWindows) {
    // Rare enough for the traced loop, which also runs without a hook.
    RunSlice<true, CheatRegs>(budget);
  } else if (CpuTraceHook) {
    RunSlice<true>(budget);
  } else {
    RunSlice<false>(budget);
  }
}
