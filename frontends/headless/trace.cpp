#include "frontends/headless/trace.h"

#include <cerrno>

#include <cstring>
#include <vector>

#include "core/exact.h"
#include "core/machine_choice.h"
#include "cpu/cpu.h"

namespace {

enum Mode : u8 { IMP, ACC, IMM, ZP, ZPX, ZPY, ABS, ABX, ABY, IZX, IZY, IND, REL };

struct OpInfo {
  char name[4];
  Mode mode;
};

// The 6502 opcode matrix; the undocumented entries serve only to tell them
// apart from the documented ones.
constexpr OpInfo kOps[256] = {
    {"BRK", IMP}, {"ORA", IZX}, {"KIL", IMP}, {"SLO", IZX}, {"NOP", ZP},  {"ORA", ZP},  {"ASL", ZP},  {"SLO", ZP},
    {"PHP", IMP}, {"ORA", IMM}, {"ASL", ACC}, {"ANC", IMM}, {"NOP", ABS}, {"ORA", ABS}, {"ASL", ABS}, {"SLO", ABS},
    {"BPL", REL}, {"ORA", IZY}, {"KIL", IMP}, {"SLO", IZY}, {"NOP", ZPX}, {"ORA", ZPX}, {"ASL", ZPX}, {"SLO", ZPX},
    {"CLC", IMP}, {"ORA", ABY}, {"NOP", IMP}, {"SLO", ABY}, {"NOP", ABX}, {"ORA", ABX}, {"ASL", ABX}, {"SLO", ABX},
    {"JSR", ABS}, {"AND", IZX}, {"KIL", IMP}, {"RLA", IZX}, {"BIT", ZP},  {"AND", ZP},  {"ROL", ZP},  {"RLA", ZP},
    {"PLP", IMP}, {"AND", IMM}, {"ROL", ACC}, {"ANC", IMM}, {"BIT", ABS}, {"AND", ABS}, {"ROL", ABS}, {"RLA", ABS},
    {"BMI", REL}, {"AND", IZY}, {"KIL", IMP}, {"RLA", IZY}, {"NOP", ZPX}, {"AND", ZPX}, {"ROL", ZPX}, {"RLA", ZPX},
    {"SEC", IMP}, {"AND", ABY}, {"NOP", IMP}, {"RLA", ABY}, {"NOP", ABX}, {"AND", ABX}, {"ROL", ABX}, {"RLA", ABX},
    {"RTI", IMP}, {"EOR", IZX}, {"KIL", IMP}, {"SRE", IZX}, {"NOP", ZP},  {"EOR", ZP},  {"LSR", ZP},  {"SRE", ZP},
    {"PHA", IMP}, {"EOR", IMM}, {"LSR", ACC}, {"ALR", IMM}, {"JMP", ABS}, {"EOR", ABS}, {"LSR", ABS}, {"SRE", ABS},
    {"BVC", REL}, {"EOR", IZY}, {"KIL", IMP}, {"SRE", IZY}, {"NOP", ZPX}, {"EOR", ZPX}, {"LSR", ZPX}, {"SRE", ZPX},
    {"CLI", IMP}, {"EOR", ABY}, {"NOP", IMP}, {"SRE", ABY}, {"NOP", ABX}, {"EOR", ABX}, {"LSR", ABX}, {"SRE", ABX},
    {"RTS", IMP}, {"ADC", IZX}, {"KIL", IMP}, {"RRA", IZX}, {"NOP", ZP},  {"ADC", ZP},  {"ROR", ZP},  {"RRA", ZP},
    {"PLA", IMP}, {"ADC", IMM}, {"ROR", ACC}, {"ARR", IMM}, {"JMP", IND}, {"ADC", ABS}, {"ROR", ABS}, {"RRA", ABS},
    {"BVS", REL}, {"ADC", IZY}, {"KIL", IMP}, {"RRA", IZY}, {"NOP", ZPX}, {"ADC", ZPX}, {"ROR", ZPX}, {"RRA", ZPX},
    {"SEI", IMP}, {"ADC", ABY}, {"NOP", IMP}, {"RRA", ABY}, {"NOP", ABX}, {"ADC", ABX}, {"ROR", ABX}, {"RRA", ABX},
    {"NOP", IMM}, {"STA", IZX}, {"NOP", IMM}, {"SAX", IZX}, {"STY", ZP},  {"STA", ZP},  {"STX", ZP},  {"SAX", ZP},
    {"DEY", IMP}, {"NOP", IMM}, {"TXA", IMP}, {"XAA", IMM}, {"STY", ABS}, {"STA", ABS}, {"STX", ABS}, {"SAX", ABS},
    {"BCC", REL}, {"STA", IZY}, {"KIL", IMP}, {"AHX", IZY}, {"STY", ZPX}, {"STA", ZPX}, {"STX", ZPY}, {"SAX", ZPY},
    {"TYA", IMP}, {"STA", ABY}, {"TXS", IMP}, {"TAS", ABY}, {"SHY", ABX}, {"STA", ABX}, {"SHX", ABY}, {"AHX", ABY},
    {"LDY", IMM}, {"LDA", IZX}, {"LDX", IMM}, {"LAX", IZX}, {"LDY", ZP},  {"LDA", ZP},  {"LDX", ZP},  {"LAX", ZP},
    {"TAY", IMP}, {"LDA", IMM}, {"TAX", IMP}, {"LAX", IMM}, {"LDY", ABS}, {"LDA", ABS}, {"LDX", ABS}, {"LAX", ABS},
    {"BCS", REL}, {"LDA", IZY}, {"KIL", IMP}, {"LAX", IZY}, {"LDY", ZPX}, {"LDA", ZPX}, {"LDX", ZPY}, {"LAX", ZPY},
    {"CLV", IMP}, {"LDA", ABY}, {"TSX", IMP}, {"LAS", ABY}, {"LDY", ABX}, {"LDA", ABX}, {"LDX", ABY}, {"LAX", ABY},
    {"CPY", IMM}, {"CMP", IZX}, {"NOP", IMM}, {"DCP", IZX}, {"CPY", ZP},  {"CMP", ZP},  {"DEC", ZP},  {"DCP", ZP},
    {"INY", IMP}, {"CMP", IMM}, {"DEX", IMP}, {"AXS", IMM}, {"CPY", ABS}, {"CMP", ABS}, {"DEC", ABS}, {"DCP", ABS},
    {"BNE", REL}, {"CMP", IZY}, {"KIL", IMP}, {"DCP", IZY}, {"NOP", ZPX}, {"CMP", ZPX}, {"DEC", ZPX}, {"DCP", ZPX},
    {"CLD", IMP}, {"CMP", ABY}, {"NOP", IMP}, {"DCP", ABY}, {"NOP", ABX}, {"CMP", ABX}, {"DEC", ABX}, {"DCP", ABX},
    {"CPX", IMM}, {"SBC", IZX}, {"NOP", IMM}, {"ISB", IZX}, {"CPX", ZP},  {"SBC", ZP},  {"INC", ZP},  {"ISB", ZP},
    {"INX", IMP}, {"SBC", IMM}, {"NOP", IMP}, {"SBC", IMM}, {"CPX", ABS}, {"SBC", ABS}, {"INC", ABS}, {"ISB", ABS},
    {"BEQ", REL}, {"SBC", IZY}, {"KIL", IMP}, {"ISB", IZY}, {"NOP", ZPX}, {"SBC", ZPX}, {"INC", ZPX}, {"ISB", ZPX},
    {"SED", IMP}, {"SBC", ABY}, {"NOP", IMP}, {"ISB", ABY}, {"NOP", ABX}, {"SBC", ABX}, {"INC", ABX}, {"ISB", ABX},
};

constexpr int kModeLength[] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 2, 2, 3, 2};

constexpr bool SameName(const char* a, const char* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// The documented opcodes keep their matrix entry.
constexpr bool IsDocumented(int op) {
  const char* n = kOps[op].name;
  if (SameName(n, "NOP")) return op == 0xEA;
  if (SameName(n, "SBC")) return op != 0xEB;
  const char* const undocumented[] = {"KIL", "SLO", "RLA", "SRE", "RRA", "SAX", "LAX", "DCP", "ISB", "ANC",
                                      "ALR", "ARR", "XAA", "AXS", "AHX", "SHY", "SHX", "TAS", "LAS"};
  for (const char* u : undocumented) {
    if (SameName(n, u)) return false;
  }
  return true;
}

constexpr int CountUndocumented() {
  int n = 0;
  for (int op = 0; op < 256; op++) n += IsDocumented(op) ? 0 : 1;
  return n;
}
static_assert(CountUndocumented() == 105);

// The machine runs every undocumented opcode as a NOP that skips its operand
// bytes: two bytes for $80 $82 $89 $C2 $E2, $04 $44 $64 and $x4 of the odd
// rows, three for $0C and $xC of the odd rows, one for all the others.
constexpr Mode UndocumentedMode(int op) {
  switch (op) {
    case 0x80: case 0x82: case 0x89: case 0xC2: case 0xE2: return IMM;
    case 0x04: case 0x44: case 0x64: return ZP;
    case 0x14: case 0x34: case 0x54: case 0x74: case 0xD4: case 0xF4: return ZPX;
    case 0x0C: return ABS;
    case 0x1C: case 0x3C: case 0x5C: case 0x7C: case 0xDC: case 0xFC: return ABX;
    default: return IMP;
  }
}

struct Decoded {
  const char* name;
  Mode mode;
  bool documented;
};

constexpr Decoded Decode(int op) {
  if (IsDocumented(op)) return {kOps[op].name, kOps[op].mode, true};
  return {"NOP", UndocumentedMode(op), false};
}

constexpr char kHex[] = "0123456789ABCDEF";

inline char* Hex2(char* p, unsigned v) {
  p[0] = kHex[(v >> 4) & 15];
  p[1] = kHex[v & 15];
  return p + 2;
}
inline char* Hex4(char* p, unsigned v) { return Hex2(Hex2(p, v >> 8), v); }
inline char* Text(char* p, const char* s) {
  while (*s) *p++ = *s++;
  return p;
}
inline char* Decimal(char* p, u64 v) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = char('0' + v % 10);
    v /= 10;
  } while (v);
  while (n) *p++ = digits[--n];
  return p;
}

// Reads a byte the way the processor would see it, but only where reading
// has no side effects; -1 for the register and expansion areas.
int Peek(u16 a) {
  switch (a >> 13) {
    case 0: return WorkRam[a & 0x7FF];
    case 1:
    case 2: return -1;
    case 3: return HasBattery ? SaveRam[a & 0x1FFF] : SramWindow[a & 0x1FFF];
    default: return PrgWindow[(a >> 13) - 4][a & 0x1FFF];
  }
}

std::FILE* TraceFile = nullptr;
std::vector<char> TraceBuffer;
size_t TraceUsed = 0;
bool TraceFailed = false;
int TraceErrno = 0;

void NoteTraceFailure() {
  if (!TraceFailed) TraceErrno = errno ? errno : EIO;
  TraceFailed = true;
  CpuTraceHook = nullptr;  // nothing more to write it to
}

void FlushTrace() {
  errno = 0;
  if (TraceUsed && !TraceFailed && std::fwrite(TraceBuffer.data(), 1, TraceUsed, TraceFile) != TraceUsed) {
    NoteTraceFailure();
  }
  TraceUsed = 0;
}

void TraceInstruction() {
  if (TraceBuffer.size() - TraceUsed < kTraceLineMax + 1) FlushTrace();
  char* line = TraceBuffer.data() + TraceUsed;
  size_t n = FormatTraceLine(line);
  line[n] = '\n';
  TraceUsed += n + 1;
}

}  // namespace

int Disassemble(u16 pc, const int bytes[3], char* out, size_t size) {
  char text[32];
  char* p = text;
  if (bytes[0] < 0) {
    p = Text(p, " ???");
    *p = 0;
    std::snprintf(out, size, "%s", text);
    return 1;
  }
  const Decoded op = Decode(bytes[0]);
  int length = kModeLength[op.mode];
  *p++ = op.documented ? ' ' : '*';
  p = Text(p, op.name);
  auto byte = [&](int i, char* q) { return bytes[i] < 0 ? Text(q, "??") : Hex2(q, unsigned(bytes[i])); };
  auto word = [&](char* q) { return byte(1, byte(2, q)); };
  switch (op.mode) {
    case IMP: break;
    case ACC: p = Text(p, " A"); break;
    case IMM: p = byte(1, Text(p, " #$")); break;
    case ZP: p = byte(1, Text(p, " $")); break;
    case ZPX: p = Text(byte(1, Text(p, " $")), ",X"); break;
    case ZPY: p = Text(byte(1, Text(p, " $")), ",Y"); break;
    case ABS: p = word(Text(p, " $")); break;
    case ABX: p = Text(word(Text(p, " $")), ",X"); break;
    case ABY: p = Text(word(Text(p, " $")), ",Y"); break;
    case IZX: p = Text(byte(1, Text(p, " ($")), ",X)"); break;
    case IZY: p = Text(byte(1, Text(p, " ($")), "),Y"); break;
    case IND: p = Text(word(Text(p, " ($")), ")"); break;
    case REL:
      p = Text(p, " $");
      if (bytes[1] < 0) {
        p = Text(p, "????");
      } else {
        p = Hex4(p, u16(pc + 2 + i32(static_cast<int8_t>(bytes[1]))));
      }
      break;
  }
  *p = 0;
  std::snprintf(out, size, "%s", text);
  return length;
}

size_t FormatTraceLine(char* out) {
  char* p = Hex4(out, PC);
  p = Text(p, "  ");
  int bytes[3] = {Peek(PC), -1, -1};
  int length = bytes[0] < 0 ? 1 : kModeLength[Decode(bytes[0]).mode];
  for (int i = 1; i < length; i++) bytes[i] = Peek(u16(PC + i));
  // Opcode bytes, in a field of 8.
  char* field = p;
  for (int i = 0; i < length; i++) {
    if (i) *p++ = ' ';
    p = bytes[i] < 0 ? Text(p, "??") : Hex2(p, unsigned(bytes[i]));
  }
  while (p < field + 8) *p++ = ' ';
  *p++ = ' ';
  // Disassembly (its first character is ' ' or the undocumented '*'), in a
  // field of 32.
  char text[32];
  Disassemble(PC, bytes, text, sizeof text);
  field = p;
  p = Text(p, text);
  while (p < field + 32) *p++ = ' ';
  p = Hex2(Text(p, "A:"), A);
  p = Hex2(Text(p, " X:"), X);
  p = Hex2(Text(p, " Y:"), Y);
  p = Hex2(Text(p, " P:"), P);
  p = Hex2(Text(p, " SP:"), SP);
  p = Text(p, " CYC:");
  // 7 + cycles of finished slices + cycles into this one; the exact
  // machine counts the reset sequence's 7 itself and adds the picture
  // processor's line and dot.
  const bool exact = ChosenMachine == MachineKind::Exact;
  p = Decimal(p, exact ? ExactCycles : 7 + CpuCycles + Clock);
  if (exact) {
    p = Decimal(Text(p, " PPU:"), ExactLine);
    p = Decimal(Text(p, ","), ExactDot);
  }
  return size_t(p - out);
}

void StartTrace(std::FILE* file) {
  TraceFile = file;
  TraceBuffer.assign(1 << 20, 0);
  TraceUsed = 0;
  TraceFailed = false;
  TraceErrno = 0;
  CpuTraceHook = TraceInstruction;
}

bool StopTrace() {
  CpuTraceHook = nullptr;
  if (!TraceFile) return true;
  FlushTrace();
  errno = 0;
  if (!TraceFailed && std::fflush(TraceFile) != 0) NoteTraceFailure();
  TraceFile = nullptr;
  TraceBuffer.clear();
  TraceBuffer.shrink_to_fit();
  return !TraceFailed;
}

int TraceErrorNumber() { return TraceErrno; }
