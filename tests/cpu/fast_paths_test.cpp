// The processor's fast paths against the plain instruction-by-instruction
// behaviour: idle loops counted instead of run, instruction fetches taken
// straight from memory (also across the end of a window and after a bank
// switch), and the globals the bus sees at its slow accesses.
#include <array>
#include <cstring>
#include <vector>

#include "tests/cpu/harness.h"

namespace {

struct EndState {
  u16 pc;
  u8 a, x, y, p, sp;
  u16 clock;
  u64 cycles;
  std::array<u8, kWorkRamSize> ram;
  bool operator==(const EndState&) const = default;
};

EndState Now() {
  EndState s{PC, A, X, Y, P, SP, Clock, CpuCycles, {}};
  std::memcpy(s.ram.data(), WorkRam, kWorkRamSize);
  return s;
}

void PrintTo(const EndState& s, std::ostream* os) {
  *os << "PC " << s.pc << " A " << int(s.a) << " X " << int(s.x) << " P " << int(s.p) << " Clock "
      << s.clock << " cycles " << s.cycles;
}

// A trace hook that does nothing: with it installed the processor runs every
// instruction one by one, without the idle-loop shortcut.
void NoTrace() {}

struct LoopCase {
  const char* name;
  u16 at;               // where the loop is put
  std::vector<u8> code;
  u8 flag;              // $10 at the start
};

class IdleLoops : public CpuTest {
 protected:
  // Runs the slices from a fresh machine with `code` at `at`, traced or not,
  // and gives the state after each slice.
  std::vector<EndState> Run(const LoopCase& c, bool traced, const std::vector<u16>& budgets) {
    CpuTest::SetUp();
    for (size_t i = 0; i < c.code.size(); i++) WorkRam[(c.at + i) & 0x7FF] = c.code[i];
    WorkRam[0x10] = c.flag;
    WorkRam[0x11] = 0x80;
    PC = c.at;
    CpuTraceHook = traced ? NoTrace : nullptr;
    std::vector<EndState> states;
    for (u16 budget : budgets) {
      CpuRun(budget);
      states.push_back(Now());
    }
    CpuTraceHook = nullptr;
    return states;
  }
};

TEST_F(IdleLoops, EndEveryBudgetExactlyWhereStepByStepExecutionEnds) {
  const LoopCase cases[] = {
      {"LDA zp / BEQ", 0x0300, {0xA5, 0x10, 0xF0, 0xFC}, 0},
      {"JMP to itself", 0x0300, {0x4C, 0x00, 0x03}, 0},
      {"BIT zp / BPL", 0x0300, {0x24, 0x10, 0x10, 0xFC}, 0x00},
      // The branch back crosses a page: 4 cycles.
      {"LDA zp / BEQ across a page", 0x02FE, {0xA5, 0x10, 0xF0, 0xFC}, 0},
      // LDA $02F0,X with X = $20 crosses a page on every pass: 5 cycles.
      {"LDX # / LDA abs,X / BEQ", 0x0400, {0xA2, 0x20, 0xBD, 0xF0, 0x02, 0xF0, 0xFB}, 0},
      // Not idle: X changes every pass.
      {"DEX / BNE", 0x0300, {0xCA, 0xD0, 0xFD}, 0},
      // Not idle: a store on every pass.
      {"STA zp / BEQ", 0x0300, {0x85, 0x12, 0xF0, 0xFC}, 0},
      // The same registers at every pass, but memory changes: not idle.
      {"INC zp / LDA # / BEQ", 0x0300, {0xE6, 0x20, 0xA9, 0x00, 0xF0, 0xFA}, 0},
      {"INC abs / LDA # / BEQ", 0x0300, {0xEE, 0x20, 0x03, 0xA9, 0x00, 0xF0, 0xF9}, 0},
      {"PHA / PLA / TXA / ASL / BCC", 0x0300, {0x48, 0x68, 0x8A, 0x0A, 0x90, 0xFA}, 0},
      // Reads a picture register through the bus on every pass.
      {"BIT $2002 / BPL", 0x0300, {0x2C, 0x02, 0x20, 0x10, 0xFB}, 0},
  };
  const std::vector<u16> budgets = {113, 113, 56, 57, 1, 7, 113, 200, 113};
  for (const LoopCase& c : cases) {
    std::vector<EndState> fast = Run(c, /*traced=*/false, budgets);
    std::vector<EndState> plain = Run(c, /*traced=*/true, budgets);
    EXPECT_EQ(fast, plain) << c.name;
  }
}

// Code after the loop at $0300: LDX #$77, then JMP to itself.
constexpr u16 kLoop = 0x0300;
void PutWaitLoop() {
  const u8 code[] = {0xA5, 0x10, 0xF0, 0xFC, 0xA2, 0x77, 0x4C, 0x06, 0x03};
  for (size_t i = 0; i < sizeof code; i++) WorkRam[kLoop + i] = code[i];
  WorkRam[0x10] = 0;
  PC = kLoop;
}

TEST_F(IdleLoops, AWriteBetweenSlicesEndsTheLoop) {
  PutWaitLoop();
  CpuRun(113);
  CpuRun(113);
  EXPECT_EQ(X, 0);
  WorkRam[0x10] = 1;  // the host (or a test) changes the flag between slices
  CpuRun(113);
  EXPECT_EQ(X, 0x77);
}

TEST_F(IdleLoops, AnInterruptBetweenSlicesEndsTheLoop) {
  PutWaitLoop();
  // NMI handler: INC $10, RTI.
  WorkRam[kNmiAt] = 0xE6;
  WorkRam[kNmiAt + 1] = 0x10;
  WorkRam[kNmiAt + 2] = 0x40;
  CpuRun(113);
  CpuRun(113);
  EXPECT_EQ(X, 0);
  NmiState = 0;
  CpuRun(113);
  EXPECT_EQ(X, 0x77);
}

// ---- Fetches across the end of a window -----------------------------------------

TEST_F(CpuTest, InstructionAcrossTheEndOfAWorkRamMirror) {
  // LDA $1234 with the opcode at $07FF: the address bytes come from $0800
  // and $0801, that is $0000 and $0001; $1234 is $0234.
  WorkRam[0x7FF] = 0xAD;
  WorkRam[0x000] = 0x34;
  WorkRam[0x001] = 0x12;
  WorkRam[0x234] = 0x5A;
  PC = 0x07FF;
  EXPECT_EQ(Step(), 4);
  EXPECT_EQ(A, 0x5A);
  EXPECT_EQ(PC, 0x0802);
}

// Mapper 2 with 64 KB: $8000-$BFFF is the selected 16 KB bank, $C000-$FFFF
// the last one, so the windows at $A000 and $C000 are not neighbours in the
// image.
class SwitchedWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildFlagTables();
    image_ = MakeCart({.mapper = 2, .prg_count = 4});
    image_.SetVectors(0xE000, 0xE000, 0xE000);
  }
  void TearDown() override { CpuTraceHook = nullptr; }
  // Byte of 8 KB bank `bank` at `offset`.
  u8& Bank(int bank, u16 offset) { return image_.Prg(size_t(bank) * 0x2000 + offset); }
  CartImage image_;
};

TEST_F(SwitchedWindows, InstructionAcrossTwoProgramWindows) {
  // LDA $0234 with the opcode at $BFFF (bank 1) and its address at $C000
  // (bank 6).
  Bank(1, 0x1FFF) = 0xAD;
  Bank(6, 0x0000) = 0x34;
  Bank(6, 0x0001) = 0x02;
  ASSERT_EQ(LoadCart(image_), 0);
  WorkRam[0x234] = 0x5A;
  PC = 0xBFFF;
  Clock = 0;
  CpuRun(1);
  EXPECT_EQ(A, 0x5A);
  EXPECT_EQ(PC, 0xC002);
}

TEST_F(SwitchedWindows, NextInstructionComesFromTheBankJustSwitchedIn) {
  // At $8000 in bank 0: LDA #1, STA $8000 (selects 16 KB bank 1), then at
  // $8005 LDX #$AA; bank 2 (the new $8000) has LDX #$55 at $8005.
  const u8 code[] = {0xA9, 0x01, 0x8D, 0x00, 0x80, 0xA2, 0xAA};
  for (u16 i = 0; i < sizeof code; i++) Bank(0, i) = code[i];
  Bank(2, 5) = 0xA2;
  Bank(2, 6) = 0x55;
  ASSERT_EQ(LoadCart(image_), 0);
  PC = 0x8000;
  Clock = 0;
  CpuRun(8);  // 2 + 4 + 2 cycles
  EXPECT_EQ(X, 0x55);
  EXPECT_EQ(PC, 0x8007);
}

// A board that switches $8000 to 8 KB bank 2 when $5000 is read.
u8 SwitchOnRead(u16 address) {
  if (address == 0x5000) MapPrg8(0, 2);
  return 0;
}

TEST_F(SwitchedWindows, AReadThatSwitchesBanksAlsoMovesTheNextFetch) {
  // LDA $5000, then LDX #$AA in bank 0; LDX #$55 in bank 2.
  const u8 code[] = {0xAD, 0x00, 0x50, 0xA2, 0xAA};
  for (u16 i = 0; i < sizeof code; i++) Bank(0, i) = code[i];
  Bank(2, 3) = 0xA2;
  Bank(2, 4) = 0x55;
  ASSERT_EQ(LoadCart(image_), 0);
  MapperHooks.ReadExp = SwitchOnRead;
  PC = 0x8000;
  Clock = 0;
  CpuRun(6);  // 4 + 2 cycles
  InstallDefaultHooks();
  EXPECT_EQ(X, 0x55);
}

// ---- What the bus sees at a slow access ------------------------------------------

struct SeenAtWrite {
  u16 pc, clock;
  u8 a, x;
};
std::vector<SeenAtWrite> Seen;
void RecordRomWrite(u16, u8) { Seen.push_back({PC, Clock, A, X}); }

TEST_F(CpuTest, BoardHookSeesTheProcessorAsItStandsAtTheWrite) {
  // NOP, LDX #$21, STA $8000, NOP: the write comes after 4 cycles with PC
  // past the STA's operand.
  const u8 code[] = {0xEA, 0xA2, 0x21, 0x8D, 0x00, 0x80, 0xEA};
  for (size_t i = 0; i < sizeof code; i++) WorkRam[kCodeAt + i] = code[i];
  A = 0x42;
  Seen.clear();
  MapperHooks.WriteRom = RecordRomWrite;
  CpuRun(10);
  InstallDefaultHooks();
  ASSERT_EQ(Seen.size(), 1u);
  EXPECT_EQ(Seen[0].pc, kCodeAt + 6);
  EXPECT_EQ(Seen[0].clock, 4);
  EXPECT_EQ(Seen[0].a, 0x42);
  EXPECT_EQ(Seen[0].x, 0x21);
  EXPECT_EQ(PC, kCodeAt + 7);
}

}  // namespace
