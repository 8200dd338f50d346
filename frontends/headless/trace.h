// The runner's instruction trace: one line per instruction, written before
// it executes:
//   PC  opcode bytes  disassembly  A:XX X:XX Y:XX P:XX SP:XX CYC:N
// with N the processor cycles since reset, the reset counting 7.
#pragma once

#include <cstdio>
#include <string>

#include "core/machine.h"

// Formats the line for the instruction at PC with the current registers into
// out (at least kTraceLineMax bytes), without the newline; gives its length.
constexpr size_t kTraceLineMax = 128;
size_t FormatTraceLine(char* out);

// Disassembles the instruction whose bytes are given (up to 3; missing bytes
// as -1 are shown as "??") at address pc into out; gives the instruction
// length in bytes (1-3).
int Disassemble(u16 pc, const int bytes[3], char* out, size_t size);

// Installs CpuTraceHook writing to file (buffered); StopTrace removes it,
// flushes and gives false when any write failed. The file stays the caller's.
// The first failed write (a reader that went away, a file-size limit, a
// full disk) ends the trace there: the run goes on without it, and
// TraceErrorNumber gives the write's errno.
void StartTrace(std::FILE* file);
bool StopTrace();
int TraceErrorNumber();
