// Interrupt lines and slice timing: entry, priority, masking, the CLI case,
// PLP/RTI waiting for the next slice, overshoot, the cycle count and the
// trace hook.
#include <vector>

#include "tests/cpu/harness.h"

namespace {

class InterruptTest : public CpuTest {
 protected:
  void SetUp() override {
    CpuTest::SetUp();
    // NOPs everywhere the program or the handlers run.
    for (u16 a = kCodeAt; a < 0x800; a++) WorkRam[a] = 0xEA;
  }
};

TEST_F(InterruptTest, ResetStateAndAFirstSliceWithoutInterrupt) {
  CpuReset();
  EXPECT_EQ(P, 0x24);  // as the reset sequence leaves them at power-on (PHP shows $34)
  EXPECT_EQ(SP, 0xFD);
  SP = 0xFF;
  EXPECT_EQ(A | X | Y, 0);
  EXPECT_EQ(Clock, 0);
  EXPECT_EQ(CpuCycles, 0u);
  CpuRun(113);
  EXPECT_EQ(PC, kCodeAt + 57);  // 57 NOPs: 114 cycles
  EXPECT_EQ(Clock, 1);
  EXPECT_EQ(SP, 0xFF);
  EXPECT_EQ(CpuCycles, 113u);
}

TEST_F(InterruptTest, NmiEntryPushesPcAndPWithBClearEvenWhenIIsSet) {
  P = 0x3D;  // B, D, I and C set
  NmiState = 0;
  CpuRun(113);
  EXPECT_EQ(NmiState, NmiWiring);
  EXPECT_EQ(WorkRam[0x1FF], 0x02);
  EXPECT_EQ(WorkRam[0x1FE], 0x00);
  EXPECT_EQ(WorkRam[0x1FD], 0x2D);  // B clear in the copy
  EXPECT_EQ(SP, 0xFC);
  EXPECT_EQ(P, 0x3D);                // I set, D kept as it was
  EXPECT_EQ(PC, kNmiAt + 53);        // 7 + 53 x 2 = 113
  EXPECT_EQ(Clock, 0);
}

TEST_F(InterruptTest, NmiWinsAndTheIrqWaitsUntilAfterRti) {
  WorkRam[kNmiAt] = 0x40;  // RTI
  P = 0x20;
  NmiState = 0;
  IrqState = 0;
  CpuRun(113);
  // NMI entry, RTI back to $0200 with I clear, then NOPs; the IRQ is only
  // looked at again at the start of the next slice.
  EXPECT_EQ(PC, kCodeAt + 50);  // 7 + 6 + 50 x 2 = 113
  EXPECT_NE(IrqState, IrqWiring);
  CpuRun(113);
  EXPECT_EQ(IrqState, IrqWiring);
  EXPECT_GE(PC, kIrqAt);
  EXPECT_EQ(WorkRam[0x1FE], u8(kCodeAt + 50));  // low byte of the return address
}

TEST_F(InterruptTest, NmiEntryLeavesIMaskingAPendingIrq) {
  P = 0x20;
  NmiState = 0;
  IrqState = 0;
  CpuRun(113);
  CpuRun(113);  // still in the NMI handler with I set
  EXPECT_NE(IrqState, IrqWiring);
  EXPECT_LT(PC, kIrqAt);
}

TEST_F(InterruptTest, IrqMaskedByIWaits) {
  IrqState = 0;  // P is $26 after reset: I set
  CpuRun(113);
  CpuRun(113);
  EXPECT_NE(IrqState, IrqWiring);
  EXPECT_EQ(PC, kCodeAt + 113);
  EXPECT_EQ(SP, 0xFF);
}

TEST_F(InterruptTest, ClearedIrqIsTakenAtTheStartOfTheSlice) {
  P = 0x21;
  IrqState = 0;
  IrqState = 0;  // two requests merge into one
  CpuRun(113);
  EXPECT_EQ(IrqState, IrqWiring);
  EXPECT_EQ(WorkRam[0x1FD], 0x21);
  EXPECT_EQ(P, 0x25);
  EXPECT_EQ(PC, kIrqAt + 53);
  CpuRun(113);
  EXPECT_EQ(SP, 0xFC);  // no second entry
}

TEST_F(InterruptTest, CliTakesAPendingIrqAtOnceForNineCycles) {
  WorkRam[kCodeAt] = 0x58;  // CLI
  IrqState = 0;
  EXPECT_EQ(Step(), 9);
  EXPECT_EQ(PC, kIrqAt);
  EXPECT_EQ(IrqState, IrqWiring);
  EXPECT_EQ(WorkRam[0x1FF], 0x02);
  EXPECT_EQ(WorkRam[0x1FE], 0x01);  // returns to the instruction after CLI
  EXPECT_EQ(WorkRam[0x1FD], 0x20);  // P as CLI left it: I clear, B not pushed
  EXPECT_EQ(P, 0x24);
}

TEST_F(InterruptTest, PlpAndRtiClearingIDoNotTakeTheIrqUntilTheNextSlice) {
  struct {
    const char* name;
    u8 op;
    std::vector<u8> stack;  // pulled in this order
  } cases[] = {
      {"PLP", 0x28, {0x20}},
      {"RTI", 0x40, {0x20, 0x01, 0x02}},  // P, then the return address $0201
  };
  for (auto& c : cases) {
    SetUp();
    WorkRam[kCodeAt] = c.op;
    SP = u8(0xFF - c.stack.size());
    for (size_t i = 0; i < c.stack.size(); i++) WorkRam[0x100 + SP + 1 + i] = c.stack[i];
    IrqState = 0;
    int first = c.op == 0x28 ? 4 : 6;
    CpuRun(113);
    u16 resume = u16(kCodeAt + 1 + (113 - first + 1) / 2);
    EXPECT_EQ(PC, resume) << c.name;
    EXPECT_EQ(P & kFlagI, 0) << c.name;
    EXPECT_NE(IrqState, IrqWiring) << c.name;
    CpuRun(113);
    EXPECT_EQ(IrqState, IrqWiring) << c.name;
    EXPECT_EQ(WorkRam[0x1FE], u8(resume)) << c.name;
    EXPECT_EQ(WorkRam[0x1FF], u8(resume >> 8)) << c.name;
  }
}

TEST_F(InterruptTest, OvershootCountsAgainstTheNextSlice) {
  // 55 NOPs (110 cycles), then ASL $0300,X (7) ends at cycle 117.
  Put(kCodeAt + 55, {0x1E, 0x00, 0x03});
  CpuRun(113);
  EXPECT_EQ(Clock, 4);
  EXPECT_EQ(CpuCycles + Clock, 117u);
  EXPECT_EQ(PC, kCodeAt + 58);
  CpuRun(113);  // 4 + 55 x 2 = 114
  EXPECT_EQ(PC, kCodeAt + 58 + 55);
  EXPECT_EQ(Clock, 1);
  EXPECT_EQ(CpuCycles, 226u);

  // An interrupt entry can overshoot a short slice by itself.
  NmiState = 0;
  CpuRun(5);  // 1 + 7 = 8: no instruction
  EXPECT_EQ(PC, kNmiAt);
  EXPECT_EQ(Clock, 3);
  CpuRun(0);
  EXPECT_EQ(Clock, 3);
  EXPECT_EQ(PC, kNmiAt);

  CpuReset();
  EXPECT_EQ(CpuCycles, 0u);
  EXPECT_EQ(Clock, 0);
}

TEST_F(InterruptTest, WiringIsTheIdleLevel) {
  SetInterruptWiring(0, 1);  // the NMI line now differs: pending
  P = 0x24;
  CpuRun(10);
  EXPECT_EQ(NmiState, 0);
  EXPECT_EQ(SP, 0xFC);
  NmiState = 0;  // storing the idle level requests nothing
  CpuRun(10);
  EXPECT_EQ(SP, 0xFC);
  CpuReset();  // copies the wiring in
  CpuRun(10);
  EXPECT_EQ(SP, 0xFD);  // nothing pushed after the reset
  BuildFlagTables();
  EXPECT_EQ(NmiWiring, 1);
  EXPECT_EQ(NmiState, 1);
}

struct TracePoint {
  u16 pc;
  u64 cycle;
  u8 opcode;
};
std::vector<TracePoint> Trace;
void RecordTrace() { Trace.push_back({PC, CpuCycles + Clock, BusRead(PC)}); }

TEST_F(InterruptTest, TraceHookSeesEveryInstructionBeforeItsFetch) {
  Put(kCodeAt, {0xEA, 0xA9, 0x01, 0x0E, 0x00, 0x03, 0xEA});
  Trace.clear();
  CpuTraceHook = RecordTrace;
  CpuRun(10);  // NOP (2) LDA # (2) ASL abs (6)
  ASSERT_EQ(Trace.size(), 3u);
  EXPECT_EQ(Trace[0].pc, 0x0200);
  EXPECT_EQ(Trace[1].pc, 0x0201);
  EXPECT_EQ(Trace[2].pc, 0x0203);
  EXPECT_EQ(Trace[1].cycle, 2u);
  EXPECT_EQ(Trace[2].cycle, 4u);
  EXPECT_EQ(Trace[2].opcode, 0x0E);

  NmiState = 0;
  CpuRun(20);
  ASSERT_GE(Trace.size(), 4u);
  EXPECT_EQ(Trace[3].pc, kNmiAt);  // after the entry, at the handler
  EXPECT_EQ(Trace[3].cycle, 17u);  // 10 + 7

  CpuTraceHook = nullptr;
  size_t seen = Trace.size();
  CpuRun(113);
  EXPECT_EQ(Trace.size(), seen);
}

}  // namespace
