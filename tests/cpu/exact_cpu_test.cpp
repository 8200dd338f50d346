// The exact machine's processor, an instruction at a time: the cycles of
// every opcode with and without a page cross (each cycle is one bus access,
// so a missing or extra dummy access shows as a wrong count), and the
// branches' three lengths.
#include <array>

#include "core/exact.h"
#include "tests/cpu/harness.h"

namespace {

// Cycles of each opcode without a page cross; 0 for the halting ones and
// the branches (tested on their own).
constexpr std::array<u8, 256> kCycles = {
    // x0 x1 x2 x3 x4 x5 x6 x7 x8 x9 xA xB xC xD xE xF
    7, 6, 0, 8, 3, 3, 5, 5, 3, 2, 2, 2, 4, 4, 6, 6,  // 0x
    0, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // 1x
    6, 6, 0, 8, 3, 3, 5, 5, 4, 2, 2, 2, 4, 4, 6, 6,  // 2x
    0, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // 3x
    6, 6, 0, 8, 3, 3, 5, 5, 3, 2, 2, 2, 3, 4, 6, 6,  // 4x
    0, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // 5x
    6, 6, 0, 8, 3, 3, 5, 5, 4, 2, 2, 2, 5, 4, 6, 6,  // 6x
    0, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // 7x
    2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4,  // 8x
    0, 6, 0, 6, 4, 4, 4, 4, 2, 5, 2, 5, 5, 5, 5, 5,  // 9x
    2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4,  // Ax
    0, 5, 0, 5, 4, 4, 4, 4, 2, 4, 2, 4, 4, 4, 4, 4,  // Bx
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6,  // Cx
    0, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // Dx
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6,  // Ex
    0, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // Fx
};

// The reads that take a cycle more when their index carries into the high
// byte: (zp),Y, abs,Y and abs,X reads, LAX, LAS and the NOPs abs,X. Stores
// and read-modify-writes always take the extra read.
constexpr bool CrossCosts(int op) {
  const int row = op >> 4, column = op & 15;
  if (!(row & 1)) return false;
  if (column == 1 || column == 9 || column == 0xD) return op != 0x91 && op != 0x99 && op != 0x9D;
  if (column == 0xC) return op != 0x9C;
  return op == 0xB3 || op == 0xBB || op == 0xBE || op == 0xBF;
}

class ExactCpuTest : public CpuTest {
 protected:
  void SetUp() override {
    CpuTest::SetUp();
    ExactPowerOn();
    ASSERT_EQ(PC, kCodeAt);
  }
  // One instruction with the registers and operands of a case: X = Y =
  // index, operand $10 (zero page) or $0310 (absolute), pointers at
  // $10-$12 to `pointer`.
  static int Cycles(u8 op, u8 index, u16 pointer, u16 at = kCodeAt) {
    A = 0;
    X = Y = index;
    SP = 0xFD;
    P = 0x24;
    PC = at;
    Put(at, {op, 0x10, 0x03});
    Put(0x10, {u8(pointer), u8(pointer >> 8), u8(pointer >> 8)});
    ExactCpu = ExactCpuRecord{};
    const u64 before = ExactCycles;
    ExactCpuStep();
    return int(ExactCycles - before);
  }
};

TEST_F(ExactCpuTest, EveryOpcodeTakesItsCyclesWithAndWithoutAPageCross) {
  for (int op = 0; op < 256; op++) {
    if (kCycles[op] == 0) continue;
    // X = Y = 1 from $0300/$0310: no carry anywhere.
    EXPECT_EQ(Cycles(u8(op), 1, 0x0300), kCycles[op]) << "opcode $" << std::hex << op;
    // X = Y = $FF from $0310: every indexed address carries.
    const int crossed = kCycles[op] + (CrossCosts(op) ? 1 : 0);
    EXPECT_EQ(Cycles(u8(op), 0xFF, 0x0310), crossed) << "opcode $" << std::hex << op << " across a page";
  }
}

TEST_F(ExactCpuTest, BranchesTakeTwoThreeOrFourCycles) {
  struct Case {
    u8 op;
    u8 flags;      // P before
    u16 at;        // where the branch is
    u8 offset;
    int cycles;
  };
  const Case cases[] = {
      {0xD0, 0x26, 0x0200, 0x10, 2},  // BNE, Z set: not taken
      {0xD0, 0x24, 0x0200, 0x10, 3},  // taken within the page
      {0xF0, 0x26, 0x02F0, 0x7F, 4},  // BEQ taken from $02F2 into page $03
      {0x10, 0xA4, 0x0200, 0x10, 2},  // BPL, N set: not taken
      {0x30, 0xA4, 0x0210, 0x80, 4},  // BMI taken back into page $01
  };
  for (const Case& c : cases) {
    A = X = Y = 0;
    SP = 0xFD;
    P = c.flags;
    PC = c.at;
    Put(c.at, {c.op, c.offset});
    ExactCpu = ExactCpuRecord{};
    const u64 before = ExactCycles;
    ExactCpuStep();
    EXPECT_EQ(int(ExactCycles - before), c.cycles) << "opcode $" << std::hex << int(c.op) << " at $" << c.at;
  }
}

TEST_F(ExactCpuTest, AHaltingOpcodeLeavesPcAndOnlyTheClockRuns) {
  Cycles(0x02, 0, 0x0300);
  const u16 pc = PC;
  const u64 before = ExactCycles;
  for (int i = 0; i < 100; i++) ExactCpuStep();
  EXPECT_EQ(PC, pc);
  EXPECT_EQ(ExactCycles - before, 100u);
}

}  // namespace
