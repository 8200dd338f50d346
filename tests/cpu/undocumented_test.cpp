// The undocumented opcodes: no-operations of fixed length and time that
// never read their operand and never stop the processor.
#include <cstring>
#include <vector>

#include "tests/cpu/harness.h"

namespace {

// Lists the 105 opcodes outside the 151 documented ones, each with its length and cycles, then
// steps the processor over them one by one and compares registers, pad position and work RAM with
// their values before the step. A second test runs cycle budgets over memory filled with $02, an
// opcode that locks up a real 6502.
struct Nop {
  u8 op;
  int length, cycles;
};

std::vector<Nop> UndocumentedOpcodes() {
  std::vector<Nop> list;
  for (u8 op : {0x80, 0x82, 0x89, 0xC2, 0xE2}) list.push_back({op, 2, 2});
  for (u8 op : {0x04, 0x44, 0x64}) list.push_back({op, 2, 3});
  for (u8 op : {0x14, 0x34, 0x54, 0x74, 0xD4, 0xF4}) list.push_back({op, 2, 4});
  for (u8 op : {0x0C, 0x1C, 0x3C, 0x5C, 0x7C, 0xDC, 0xFC}) list.push_back({op, 3, 4});
  // Columns 3, 7, B and F hold no documented opcode, which gives 64. Column 2 adds 12: $A2 is LDX
  // immediate, and $82, $C2 and $E2 are listed above with two bytes.
  for (int op = 0; op < 256; op++) {
    int col = op & 0x0F;
    bool column = col == 0x3 || col == 0x7 || col == 0xB || col == 0xF ||
                  (col == 0x2 && op != 0x82 && op != 0xA2 && op != 0xC2 && op != 0xE2);
    if (column) list.push_back({u8(op), 1, 2});
  }
  for (u8 op : {0x1A, 0x3A, 0x5A, 0x7A, 0xDA, 0xFA, 0x9C, 0x9E}) list.push_back({op, 1, 2});
  return list;
}

TEST_F(CpuTest, UndocumentedOpcodesOnlyAdvancePcAndTakeTime) {
  static u8 before[kWorkRamSize];
  for (const Nop& n : UndocumentedOpcodes()) {
    // The operand bytes name $4016, whose read would shift pad 1.
    Put(kCodeAt, {n.op, 0x16, 0x40});
    PC = kCodeAt;
    A = 0x11;
    X = Y = 0xFF;
    SP = 0xF0;
    P = 0x24;
    PadReadPos[0] = 0;
    // Taken after Put, so the instruction's own bytes are in the snapshot.
    std::memcpy(before, WorkRam, sizeof before);
    EXPECT_EQ(Step(), n.cycles) << "opcode " << std::hex << int(n.op);
    EXPECT_EQ(PC, kCodeAt + n.length) << "opcode " << std::hex << int(n.op);
    EXPECT_EQ(A, 0x11) << "opcode " << std::hex << int(n.op);
    EXPECT_EQ(X & Y, 0xFF) << "opcode " << std::hex << int(n.op);
    EXPECT_EQ(SP, 0xF0) << "opcode " << std::hex << int(n.op);
    EXPECT_EQ(P, 0x24) << "opcode " << std::hex << int(n.op);
    EXPECT_EQ(PadReadPos[0], 0u) << "opcode " << std::hex << int(n.op);
    EXPECT_EQ(std::memcmp(before, WorkRam, sizeof before), 0) << "opcode " << std::hex << int(n.op);
  }
}

TEST_F(CpuTest, ProcessorNeverStopsOnAHaltOpcode) {
  for (u16 a = kCodeAt; a < 0x800; a++) WorkRam[a] = 0x02;
  CpuRun(113);
  // 57 opcodes of 2 cycles take 114, one over the budget. That cycle counts against the next run,
  // which fits 56 more: 57 + 56 = 113.
  EXPECT_EQ(PC, kCodeAt + 57);
  CpuRun(113);
  EXPECT_EQ(PC, kCodeAt + 113);
}

}  // namespace
