// Placeholder until the processor core lands: registers and entry points only.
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

void BuildFlagTables() { NmiState = NmiWiring = IrqState = IrqWiring = 1; }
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
void CpuRun(u16 budget) { CpuCycles += budget; }
void SetInterruptWiring(u8 nmi, u8 irq) {
  NmiWiring = nmi;
  IrqWiring = irq;
}
