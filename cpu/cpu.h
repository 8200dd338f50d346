// The 6502 processor core (no decimal arithmetic).
#pragma once

#include "core/machine.h"

extern u8 A, X, Y, SP, P;
extern u16 PC;
extern u16 Clock;  // cycles executed in the current slice
extern u8 NmiState, NmiWiring, IrqState, IrqWiring;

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
void CpuRun(u16 budget);
void SetInterruptWiring(u8 nmi, u8 irq);
