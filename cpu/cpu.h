// The 6502 processor core (no decimal arithmetic).
#pragma once

#include "core/machine.h"

extern u8 A, X, Y, SP, P;
extern u16 PC;
extern u16 Clock;  // cycles executed in the current slice
extern u8 NmiState, NmiWiring, IrqState, IrqWiring;

// The interrupt request line is shared: the frame-interrupt counter and the
// cartridge board each hold their own request on it. A requester raises its
// bit with RequestIrq and withdraws it with AcknowledgeIrq; the line stays
// active (IrqState at 0) while any request is held, and the processor's
// interrupt entry consumes every request held at that moment.
enum IrqSource : u8 {
  kIrqFrame = 0x01,  // the frame-interrupt counter
  kIrqBoard = 0x02,  // the cartridge board's counter or timer
  kIrqDmc = 0x04,    // the sound generator's sample channel at the end of a sample
};
constexpr u8 kIrqAllSources = kIrqFrame | kIrqBoard | kIrqDmc;
extern u8 IrqSources;  // the requests now held, a bit per IrqSource
inline void RequestIrq(IrqSource source) {
  IrqSources = u8(IrqSources | source);
  IrqState = 0;
}
inline void AcknowledgeIrq(IrqSource source) {
  IrqSources = u8(IrqSources & ~source);
  if (IrqSources == 0) IrqState = IrqWiring;
}

enum : u8 {
  kFlagC = 0x01,
  kFlagZ = 0x02,
  kFlagI = 0x04,
  kFlagD = 0x08,
  kFlagB = 0x10,
  kFlag5 = 0x20,
  kFlagV = 0x40,
  kFlagN = 0x80,
};

struct ShiftResult {
  u8 result;
  u8 flags;  // C, Z, N as they follow from the operation
};
extern u8 NzTable[256];
extern ShiftResult AslTable[256];
extern ShiftResult LsrTable[256];
extern ShiftResult RolTable[2][256];
extern ShiftResult RorTable[2][256];

// Processor cycles of all finished slices since the last CpuReset; the cycle
// count at the current instruction is CpuCycles + Clock.
extern u64 CpuCycles;

// Called before every instruction while set (the runner's trace); costs
// nothing per instruction while null.
extern void (*CpuTraceHook)();

void BuildFlagTables();
void CpuReset();
// The console's reset button: the processor's reset sequence (three stack
// cycles that write nothing, I set, PC from the vector at $FFFC, 7 cycles);
// A, X, Y and the other flags stay, and a pending NMI is dropped.
void CpuSoftReset();
void CpuRun(u16 budget);
void SetInterruptWiring(u8 nmi, u8 irq);
