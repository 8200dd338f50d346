// Instruction behaviour: flags, addressing modes with their wraps and
// page-crossing cycles, branches, the stack order of the control
// instructions, and no dummy bus accesses.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/cpu/harness.h"

namespace {

struct FlagCase {
  const char* name;
  std::vector<u8> code;
  u8 a, x, y, p;     // before
  u8 wantA, wantX, wantY, wantP;
};

// Every case runs one two-cycle instruction at $0200.
TEST_F(CpuTest, FlagsOfArithmeticLogicShiftsAndSteps) {
  const FlagCase cases[] = {
      // ADC: C out, V from signs, no decimal arithmetic with D set.
      {"ADC $50+$50 overflows", {0x69, 0x50}, 0x50, 0, 0, 0x20, 0xA0, 0, 0, 0xE0},
      {"ADC $FF+$01 carries to zero", {0x69, 0x01}, 0xFF, 0, 0, 0x20, 0x00, 0, 0, 0x23},
      {"ADC $80+$80", {0x69, 0x80}, 0x80, 0, 0, 0x20, 0x00, 0, 0, 0x63},
      {"ADC adds carry in, clears V", {0x69, 0x01}, 0x01, 0, 0, 0x61, 0x03, 0, 0, 0x20},
      {"ADC ignores D", {0x69, 0x01}, 0x09, 0, 0, 0x28, 0x0A, 0, 0, 0x28},
      // SBC: C = no borrow.
      {"SBC $00-$01 borrows", {0xE9, 0x01}, 0x00, 0, 0, 0x21, 0xFF, 0, 0, 0xA0},
      {"SBC $50-$B0 overflows", {0xE9, 0xB0}, 0x50, 0, 0, 0x21, 0xA0, 0, 0, 0xE0},
      {"SBC subtracts borrow in", {0xE9, 0x03}, 0x05, 0, 0, 0x20, 0x01, 0, 0, 0x21},
      {"SBC $00-$FF-1 is zero with borrow", {0xE9, 0xFF}, 0x00, 0, 0, 0x20, 0x00, 0, 0, 0x22},
      {"SBC equal gives zero, no borrow", {0xE9, 0x40}, 0x40, 0, 0, 0x21, 0x00, 0, 0, 0x23},
      {"SBC ignores D", {0xE9, 0x01}, 0x10, 0, 0, 0x29, 0x0F, 0, 0, 0x29},
      // Compares keep the register.
      {"CMP equal", {0xC9, 0x40}, 0x40, 0, 0, 0x20, 0x40, 0, 0, 0x23},
      {"CMP less", {0xC9, 0x41}, 0x40, 0, 0, 0x21, 0x40, 0, 0, 0xA0},
      {"CMP greater", {0xC9, 0x40}, 0x41, 0, 0, 0xA2, 0x41, 0, 0, 0x21},
      {"CMP unsigned $00 vs $80", {0xC9, 0x80}, 0x00, 0, 0, 0x20, 0x00, 0, 0, 0xA0},
      {"CMP $FF vs $01", {0xC9, 0x01}, 0xFF, 0, 0, 0x20, 0xFF, 0, 0, 0xA1},
      {"CPX less", {0xE0, 0x20}, 0, 0x10, 0, 0x21, 0, 0x10, 0, 0xA0},
      {"CPY equal", {0xC0, 0x20}, 0, 0, 0x20, 0x20, 0, 0, 0x20, 0x23},
      // Shifts and rotates, accumulator.
      {"ASL carries bit 7 out", {0x0A}, 0x81, 0, 0, 0x20, 0x02, 0, 0, 0x21},
      {"ASL ignores carry in", {0x0A}, 0x40, 0, 0, 0x21, 0x80, 0, 0, 0xA0},
      {"ASL $80 to zero", {0x0A}, 0x80, 0, 0, 0x20, 0x00, 0, 0, 0x23},
      {"LSR to zero clears N", {0x4A}, 0x01, 0, 0, 0xA0, 0x00, 0, 0, 0x23},
      {"LSR $FF", {0x4A}, 0xFF, 0, 0, 0x20, 0x7F, 0, 0, 0x21},
      {"ROL carry in and out", {0x2A}, 0x80, 0, 0, 0x21, 0x01, 0, 0, 0x21},
      {"ROL $80 without carry", {0x2A}, 0x80, 0, 0, 0x20, 0x00, 0, 0, 0x23},
      {"ROL into bit 7", {0x2A}, 0x40, 0, 0, 0x21, 0x81, 0, 0, 0xA0},
      {"ROR carry in and out", {0x6A}, 0x01, 0, 0, 0x21, 0x80, 0, 0, 0xA1},
      {"ROR without carry", {0x6A}, 0x02, 0, 0, 0x20, 0x01, 0, 0, 0x20},
      {"ROR to zero", {0x6A}, 0x01, 0, 0, 0x20, 0x00, 0, 0, 0x23},
      // Logic and loads.
      {"AND to zero", {0x29, 0x0F}, 0xF0, 0, 0, 0xA0, 0x00, 0, 0, 0x22},
      {"ORA sets N", {0x09, 0x80}, 0x01, 0, 0, 0x22, 0x81, 0, 0, 0xA0},
      {"EOR to zero", {0x49, 0xFF}, 0xFF, 0, 0, 0x20, 0x00, 0, 0, 0x22},
      {"LDA #0", {0xA9, 0x00}, 0x55, 0, 0, 0xA0, 0x00, 0, 0, 0x22},
      {"LDX #$80", {0xA2, 0x80}, 0, 0x01, 0, 0x22, 0, 0x80, 0, 0xA0},
      {"LDY #$01", {0xA0, 0x01}, 0, 0, 0x00, 0xA2, 0, 0, 0x01, 0x20},
      // Steps wrap at 8 bits.
      {"INX wraps to zero", {0xE8}, 0, 0xFF, 0, 0x20, 0, 0x00, 0, 0x22},
      {"DEX wraps to $FF", {0xCA}, 0, 0x00, 0, 0x22, 0, 0xFF, 0, 0xA0},
      {"INY to $80", {0xC8}, 0, 0, 0x7F, 0x20, 0, 0, 0x80, 0xA0},
      {"DEY to zero", {0x88}, 0, 0, 0x01, 0xA0, 0, 0, 0x00, 0x22},
      // Transfers other than TXS set N and Z.
      {"TAX", {0xAA}, 0x80, 0x00, 0, 0x22, 0x80, 0x80, 0, 0xA0},
      {"TXA", {0x8A}, 0x80, 0x00, 0, 0xA0, 0x00, 0x00, 0, 0x22},
      {"TAY", {0xA8}, 0x00, 0, 0x12, 0xA0, 0x00, 0, 0x00, 0x22},
      {"TYA", {0x98}, 0x00, 0, 0x90, 0x22, 0x90, 0, 0x90, 0xA0},
      // Single flags.
      {"SEC", {0x38}, 0, 0, 0, 0x20, 0, 0, 0, 0x21},
      {"CLC", {0x18}, 0, 0, 0, 0xE3, 0, 0, 0, 0xE2},
      {"CLV", {0xB8}, 0, 0, 0, 0xE3, 0, 0, 0, 0xA3},
      {"SED", {0xF8}, 0, 0, 0, 0x20, 0, 0, 0, 0x28},
      {"CLD", {0xD8}, 0, 0, 0, 0x2B, 0, 0, 0, 0x23},
      {"SEI", {0x78}, 0, 0, 0, 0x20, 0, 0, 0, 0x24},
      {"CLI with nothing pending", {0x58}, 0, 0, 0, 0x24, 0, 0, 0, 0x20},
  };
  for (const FlagCase& c : cases) {
    for (size_t i = 0; i < c.code.size(); i++) WorkRam[kCodeAt + i] = c.code[i];
    PC = kCodeAt;
    A = c.a;
    X = c.x;
    Y = c.y;
    P = c.p;
    EXPECT_EQ(Step(), 2) << c.name;
    EXPECT_EQ(PC, kCodeAt + c.code.size()) << c.name;
    EXPECT_EQ(A, c.wantA) << c.name;
    EXPECT_EQ(X, c.wantX) << c.name;
    EXPECT_EQ(Y, c.wantY) << c.name;
    EXPECT_EQ(P, c.wantP) << c.name;
  }
}

TEST_F(CpuTest, BitTakesNAndVFromMemoryAndZFromTheAnd) {
  struct {
    u8 mem, a, p, wantP;
  } cases[] = {
      {0xC0, 0x3F, 0x20, 0xE2},
      {0x00, 0xFF, 0xE1, 0x23},
      {0x41, 0x01, 0xA2, 0x60},
  };
  for (auto& c : cases) {
    for (u8 op : {u8(0x24), u8(0x2C)}) {  // zero page, absolute
      Put(kCodeAt, {op, 0x10, 0x00});
      WorkRam[0x10] = c.mem;
      PC = kCodeAt;
      A = c.a;
      P = c.p;
      EXPECT_EQ(Step(), op == 0x24 ? 3 : 4);
      EXPECT_EQ(P, c.wantP) << int(op) << " mem " << int(c.mem);
      EXPECT_EQ(A, c.a);
    }
  }
}

TEST_F(CpuTest, ReadModifyWriteOnMemory) {
  struct {
    const char* name;
    std::vector<u8> code;
    u8 x, p;
    u16 at;
    u8 before, after, wantP;
    int cycles;
  } cases[] = {
      {"INC zp wraps", {0xE6, 0x10}, 0, 0x20, 0x0010, 0xFF, 0x00, 0x22, 5},
      {"DEC abs wraps", {0xCE, 0x00, 0x03}, 0, 0x20, 0x0300, 0x00, 0xFF, 0xA0, 6},
      {"INC zp,X wraps in the zero page", {0xF6, 0xF0}, 0x20, 0x20, 0x0010, 0x7F, 0x80, 0xA0, 6},
      {"DEC abs,X across a page is still 7", {0xDE, 0xF0, 0x02}, 0x20, 0x20, 0x0310, 0x01, 0x00, 0x22, 7},
      {"ASL zp", {0x06, 0x10}, 0, 0x20, 0x0010, 0x81, 0x02, 0x21, 5},
      {"LSR abs", {0x4E, 0x10, 0x03}, 0, 0xA0, 0x0310, 0x01, 0x00, 0x23, 6},
      {"ROL zp,X", {0x36, 0x0F}, 0x01, 0x21, 0x0010, 0x80, 0x01, 0x21, 6},
      {"ROR abs,X", {0x7E, 0x00, 0x03}, 0x10, 0x21, 0x0310, 0x00, 0x80, 0xA0, 7},
  };
  for (auto& c : cases) {
    for (size_t i = 0; i < c.code.size(); i++) WorkRam[kCodeAt + i] = c.code[i];
    WorkRam[c.at] = c.before;
    PC = kCodeAt;
    X = c.x;
    P = c.p;
    EXPECT_EQ(Step(), c.cycles) << c.name;
    EXPECT_EQ(WorkRam[c.at], c.after) << c.name;
    EXPECT_EQ(P, c.wantP) << c.name;
    EXPECT_EQ(PC, kCodeAt + c.code.size()) << c.name;
  }
}

// Loads through each addressing mode: the byte at the right address ($5A)
// must come back, never the one a wrong wrap would reach ($A5).
TEST_F(CpuTest, AddressingModesWrapAndPageCrossingCycles) {
  struct {
    const char* name;
    std::vector<u8> code;
    u8 x, y;
    std::vector<std::pair<u16, u8>> mem;
    int cycles;
    const u8* loaded;  // the register the instruction loads
  } cases[] = {
      {"LDA zp,X wraps in the zero page", {0xB5, 0xF0}, 0x20, 0, {{0x10, 0x5A}, {0x110, 0xA5}}, 4, &A},
      {"LDX zp,Y wraps in the zero page", {0xB6, 0xF0}, 0, 0x20, {{0x10, 0x5A}, {0x110, 0xA5}}, 4, &X},
      {"LDY zp,X wraps in the zero page", {0xB4, 0xF0}, 0x20, 0, {{0x10, 0x5A}, {0x110, 0xA5}}, 4, &Y},
      {"LDA abs", {0xAD, 0x34, 0x03}, 0, 0, {{0x334, 0x5A}}, 4, &A},
      {"LDA abs,X in the page", {0xBD, 0xF0, 0x12}, 0x0F, 0, {{0x2FF, 0x5A}}, 4, &A},
      {"LDA abs,X across a page", {0xBD, 0xF0, 0x12}, 0x10, 0, {{0x300, 0x5A}}, 5, &A},
      {"LDA abs,Y across a page", {0xB9, 0xF0, 0x12}, 0, 0x10, {{0x300, 0x5A}}, 5, &A},
      {"LDY abs,X across a page", {0xBC, 0xFF, 0x02}, 0x01, 0, {{0x300, 0x5A}}, 5, &Y},
      {"LDX abs,Y across a page", {0xBE, 0xFF, 0x02}, 0, 0x01, {{0x300, 0x5A}}, 5, &X},
      {"LDA abs,X wraps past $FFFF", {0xBD, 0xF0, 0xFF}, 0x20, 0, {{0x10, 0x5A}}, 5, &A},
      {"LDA (zp,X) pointer index wraps", {0xA1, 0xF0}, 0x20, 0,
       {{0x10, 0x34}, {0x11, 0x03}, {0x334, 0x5A}, {0x110, 0xA5}}, 6, &A},
      {"LDA (zp,X) pointer high byte from $00", {0xA1, 0xFF}, 0, 0,
       {{0xFF, 0x34}, {0x00, 0x03}, {0x100, 0x04}, {0x334, 0x5A}, {0x434, 0xA5}}, 6, &A},
      {"LDA (zp),Y in the page", {0xB1, 0x20}, 0, 0x05,
       {{0x20, 0x00}, {0x21, 0x03}, {0x305, 0x5A}}, 5, &A},
      {"LDA (zp),Y across a page", {0xB1, 0x20}, 0, 0x01,
       {{0x20, 0xFF}, {0x21, 0x03}, {0x400, 0x5A}, {0x300, 0xA5}}, 6, &A},
      {"LDA ($FF),Y pointer high byte from $00", {0xB1, 0xFF}, 0, 0x00,
       {{0xFF, 0x10}, {0x00, 0x03}, {0x100, 0x04}, {0x310, 0x5A}, {0x410, 0xA5}}, 5, &A},
  };
  for (auto& c : cases) {
    for (size_t i = 0; i < c.code.size(); i++) WorkRam[kCodeAt + i] = c.code[i];
    for (auto [at, v] : c.mem) WorkRam[at] = v;
    PC = kCodeAt;
    A = 0;
    X = c.x;
    Y = c.y;
    EXPECT_EQ(Step(), c.cycles) << c.name;
    EXPECT_EQ(*c.loaded, 0x5A) << c.name;
    for (auto [at, v] : c.mem) WorkRam[at] = 0;
  }
}

TEST_F(CpuTest, StoresNeverTakeThePageCrossingCycle) {
  struct {
    const char* name;
    std::vector<u8> code;
    u8 a, x, y;
    u16 at;
    int cycles;
  } cases[] = {
      {"STA abs,X in the page", {0x9D, 0xF0, 0x02}, 0x5A, 0x0F, 0, 0x2FF, 5},
      {"STA abs,X across a page", {0x9D, 0xF0, 0x02}, 0x5A, 0x10, 0, 0x300, 5},
      {"STA abs,Y across a page", {0x99, 0xF0, 0x02}, 0x5A, 0, 0x10, 0x300, 5},
      {"STA (zp),Y across a page", {0x91, 0x20}, 0x5A, 0, 0x01, 0x400, 6},
      {"STA (zp),Y in the page", {0x91, 0x20}, 0x5A, 0, 0x00, 0x3FF, 6},
      {"STA (zp,X)", {0x81, 0x1F}, 0x5A, 0x01, 0, 0x3FF, 6},
      {"STA zp,X wraps", {0x95, 0xF0}, 0x5A, 0x20, 0, 0x010, 4},
      {"STX zp,Y wraps", {0x96, 0xF0}, 0, 0x5A, 0x20, 0x010, 4},
      {"STY zp,X wraps", {0x94, 0xF0}, 0, 0x20, 0x5A, 0x010, 4},
      {"STA zp", {0x85, 0x44}, 0x5A, 0, 0, 0x044, 3},
      {"STX abs", {0x8E, 0x44, 0x03}, 0, 0x5A, 0, 0x344, 4},
      {"STY abs", {0x8C, 0x44, 0x03}, 0, 0, 0x5A, 0x344, 4},
  };
  for (auto& c : cases) {
    for (size_t i = 0; i < c.code.size(); i++) WorkRam[kCodeAt + i] = c.code[i];
    WorkRam[0x20] = 0xFF;  // the pointer $03FF for (zp),Y and for (zp,X) at $1F + 1
    WorkRam[0x21] = 0x03;
    WorkRam[c.at] = 0;
    PC = kCodeAt;
    A = c.a;
    X = c.x;
    Y = c.y;
    P = 0x20;
    EXPECT_EQ(Step(), c.cycles) << c.name;
    EXPECT_EQ(WorkRam[c.at], 0x5A) << c.name;
    EXPECT_EQ(P, 0x20) << c.name;  // stores touch no flag
  }
}

TEST_F(CpuTest, JumpIndirectStaysInThePointersPage) {
  // JMP ($10FF): low byte from $10FF, high byte from $1000 (not $1100).
  Put(kCodeAt, {0x6C, 0xFF, 0x10});
  WorkRam[0xFF] = 0x34;   // $10FF
  WorkRam[0x00] = 0x03;   // $1000
  WorkRam[0x100] = 0x05;  // $1100
  EXPECT_EQ(Step(), 5);
  EXPECT_EQ(PC, 0x0334);

  Put(kCodeAt, {0x6C, 0x80, 0x03});
  Put(0x380, {0x78, 0x05});
  PC = kCodeAt;
  EXPECT_EQ(Step(), 5);
  EXPECT_EQ(PC, 0x0578);

  Put(kCodeAt, {0x4C, 0x21, 0x04});
  PC = kCodeAt;
  EXPECT_EQ(Step(), 3);
  EXPECT_EQ(PC, 0x0421);
}

TEST_F(CpuTest, EachBranchTestsItsFlag) {
  struct {
    u8 op, flag;
    bool whenSet;
  } branches[] = {
      {0x10, kFlagN, false}, {0x30, kFlagN, true}, {0x50, kFlagV, false}, {0x70, kFlagV, true},
      {0x90, kFlagC, false}, {0xB0, kFlagC, true}, {0xD0, kFlagZ, false}, {0xF0, kFlagZ, true},
  };
  for (auto& b : branches) {
    for (bool set : {false, true}) {
      bool taken = set == b.whenSet;
      Put(kCodeAt, {b.op, 0x10});
      PC = kCodeAt;
      P = u8(0x20 | (set ? b.flag : 0));
      EXPECT_EQ(Step(), taken ? 3 : 2) << int(b.op) << " flag set " << set;
      EXPECT_EQ(PC, taken ? kCodeAt + 0x12 : kCodeAt + 2) << int(b.op) << " flag set " << set;
    }
  }
}

TEST_F(CpuTest, TakenBranchIntoAnotherPageCostsOneMore) {
  struct {
    u16 at;
    u8 offset;
    u16 target;
    int cycles;
  } cases[] = {
      {0x02FC, 0x04, 0x0302, 4},  // next instruction at $02FE, target in the next page
      {0x02FC, 0xFE, 0x02FC, 3},  // back within the page
      {0x0300, 0xFC, 0x02FE, 4},  // back into the previous page
      {0x02FD, 0x01, 0x0300, 4},  // next instruction at $02FF
      {0x02FE, 0x7F, 0x037F, 3},  // next instruction already in $03xx
      {0x0380, 0x80, 0x0302, 3},  // -128 stays in the page
  };
  for (auto& c : cases) {
    Put(c.at, {0xD0, c.offset});
    PC = c.at;
    P = 0x20;  // Z clear: BNE taken
    EXPECT_EQ(Step(), c.cycles) << std::hex << c.at << " " << int(c.offset);
    EXPECT_EQ(PC, c.target) << std::hex << c.at << " " << int(c.offset);
  }
}

TEST_F(CpuTest, JsrPushesTheAddressOfItsLastByteAndRtsReturnsPastIt) {
  Put(0x0340, {0x20, 0x00, 0x05});
  Put(0x0500, {0x60});
  PC = 0x0340;
  EXPECT_EQ(Step(), 6);
  EXPECT_EQ(PC, 0x0500);
  EXPECT_EQ(SP, 0xFD);
  EXPECT_EQ(WorkRam[0x1FF], 0x03);  // high byte first
  EXPECT_EQ(WorkRam[0x1FE], 0x42);  // then low: $0342, the target's high byte
  EXPECT_EQ(Step(), 6);
  EXPECT_EQ(PC, 0x0343);
  EXPECT_EQ(SP, 0xFF);
}

TEST_F(CpuTest, BrkPushesPastItsPaddingByteWithBSet) {
  Put(0x0340, {0x00, 0xEA});
  PC = 0x0340;
  P = 0x29;  // C and D set
  EXPECT_EQ(Step(), 7);
  EXPECT_EQ(PC, kIrqAt);
  EXPECT_EQ(SP, 0xFC);
  EXPECT_EQ(WorkRam[0x1FF], 0x03);
  EXPECT_EQ(WorkRam[0x1FE], 0x42);
  EXPECT_EQ(WorkRam[0x1FD], 0x39);  // B and bit 5 set in the copy
  EXPECT_EQ(P, 0x2D);               // I set, D kept
}

TEST_F(CpuTest, RtiPullsPThenTheAddress) {
  Put(kCodeAt, {0x40});
  SP = 0xFC;
  WorkRam[0x1FD] = 0xC3;  // P without bit 5
  WorkRam[0x1FE] = 0x34;
  WorkRam[0x1FF] = 0x05;
  EXPECT_EQ(Step(), 6);
  EXPECT_EQ(P, 0xE3);
  EXPECT_EQ(PC, 0x0534);  // no +1, unlike RTS
  EXPECT_EQ(SP, 0xFF);
}

TEST_F(CpuTest, PushAndPullOfAAndP) {
  Put(kCodeAt, {0x08, 0x68, 0x48, 0x28});  // PHP PLA PHA PLP
  P = 0xA1;
  EXPECT_EQ(Step(), 3);
  EXPECT_EQ(WorkRam[0x1FF], 0xB1);  // B and bit 5 in the pushed copy
  P = 0x23;
  EXPECT_EQ(Step(), 4);
  EXPECT_EQ(A, 0xB1);
  EXPECT_EQ(P, 0xA1);  // PLA: N from $B1, Z clear
  A = 0x00;
  EXPECT_EQ(Step(), 3);
  EXPECT_EQ(WorkRam[0x1FF], 0x00);
  EXPECT_EQ(Step(), 4);
  EXPECT_EQ(P, 0x20);  // PLP forces bit 5
  EXPECT_EQ(SP, 0xFF);
}

TEST_F(CpuTest, StackPointerWrapsAndTransfers) {
  Put(kCodeAt, {0x48, 0x68, 0xBA, 0xA2, 0x00, 0x9A});  // PHA PLA TSX LDX #0 TXS
  SP = 0x00;
  A = 0x77;
  Step();
  EXPECT_EQ(WorkRam[0x100], 0x77);
  EXPECT_EQ(SP, 0xFF);
  A = 0;
  Step();
  EXPECT_EQ(A, 0x77);
  EXPECT_EQ(SP, 0x00);
  P = 0xA0;
  EXPECT_EQ(Step(), 2);  // TSX sets Z from SP = 0
  EXPECT_EQ(X, 0x00);
  EXPECT_EQ(P, 0x22);
  SP = 0x44;
  Step();  // LDX #0 sets Z
  P = 0xA0;
  EXPECT_EQ(Step(), 2);  // TXS touches no flag
  EXPECT_EQ(SP, 0x00);
  EXPECT_EQ(P, 0xA0);
}

// Instruction lengths of the whole opcode map, from the instruction set's
// addressing modes (undocumented ones as this core treats them).
int ExpectedLength(u8 op) {
  switch (op & 0x0F) {
    case 0x0: case 0x1: case 0x4: case 0x5: case 0x6: return 2;
    case 0x2: return op == 0x82 || op == 0xA2 || op == 0xC2 || op == 0xE2 ? 2 : 1;
    case 0x9: return (op & 0x10) ? 3 : 2;
    case 0xC: case 0xD: case 0xE: return op == 0x9C || op == 0x9E ? 1 : 3;
    default: return 1;
  }
}
bool IsControl(u8 op) {
  return op == 0x00 || op == 0x20 || op == 0x40 || op == 0x60 || op == 0x4C || op == 0x6C ||
         (op & 0x1F) == 0x10;
}

// Runs one opcode with operand bytes $10 $03 ($0310 absolute, $10 zero page,
// whose pointer is $0310 too) and the given index registers.
int RunWithOperands(u8 op, u8 index) {
  for (u16 a = 0; a < 0x800; a++) WorkRam[a] = 0;
  WorkRam[kCodeAt] = op;
  WorkRam[kCodeAt + 1] = 0x10;
  WorkRam[kCodeAt + 2] = 0x03;
  for (u16 p : {0x0F, 0x10}) {  // pointers at $0F/$10 and $10/$11 for (zp,X)
    WorkRam[p] = 0x10;
    WorkRam[p + 1] = 0x03;
  }
  WorkRam[0x10] = 0x10;
  PC = kCodeAt;
  A = 0;
  X = Y = index;
  SP = 0xF0;
  P = 0x24;
  Clock = 0;
  u64 before = CpuCycles;
  CpuRun(1);
  return int(CpuCycles - before + Clock);
}

TEST_F(CpuTest, OpcodeMapLengthsAndPageCrossingSet) {
  const std::vector<u8> crossing = {0x11, 0x19, 0x1D, 0x31, 0x39, 0x3D, 0x51, 0x59,
                                    0x5D, 0x71, 0x79, 0x7D, 0xB1, 0xB9, 0xBC, 0xBD,
                                    0xBE, 0xD1, 0xD9, 0xDD, 0xF1, 0xF9, 0xFD};
  for (int op = 0; op < 256; op++) {
    if (IsControl(u8(op))) continue;
    int plain = RunWithOperands(u8(op), 0);
    EXPECT_EQ(PC, kCodeAt + ExpectedLength(u8(op))) << "opcode " << std::hex << op;
    int crossed = RunWithOperands(u8(op), 0xFF);  // $0310 + $FF = $040F
    bool reads = std::find(crossing.begin(), crossing.end(), u8(op)) != crossing.end();
    EXPECT_EQ(crossed - plain, reads ? 1 : 0) << "opcode " << std::hex << op;
  }
}

// Bus traffic with side effects shows dummy accesses: $4016 reads shift the
// pad, $4016 writes reach the board's WriteExp.
std::vector<std::pair<u16, u8>> ExpWrites;
void RecordExpWrite(u16 address, u8 value) { ExpWrites.push_back({address, value}); }

TEST_F(CpuTest, NoDummyReadsOrWrites) {
  MapperHooks.WriteExp = RecordExpWrite;
  ExpWrites.clear();
  PadState[0] = 0b101;  // A and Select pressed
  IoShadow[22] = 1;     // no strobe edge on the write below
  PadReadPos[0] = 0;

  // LDA $40FF,X with X = $17 reads $4116 only; a dummy read of the
  // uncarried address would hit $4016.
  Put(kCodeAt, {0xBD, 0xFF, 0x40});
  X = 0x17;
  EXPECT_EQ(Step(), 5);
  EXPECT_EQ(A, 0x41);  // ReadExp's default: the high address byte
  EXPECT_EQ(PadReadPos[0], 0u);

  // ASL $4016: one read (one pad bit) and one write of the result.
  Put(kCodeAt, {0x0E, 0x16, 0x40});
  PC = kCodeAt;
  EXPECT_EQ(Step(), 6);
  EXPECT_EQ(PadReadPos[0], 1u);
  ASSERT_EQ(ExpWrites.size(), 1u);
  EXPECT_EQ(ExpWrites[0].first, 0x4016);
  EXPECT_EQ(ExpWrites[0].second, 0x82);  // ($41 | $40) << 1

  // STA $4015,X with X = 1 writes $4016 only; no read of it first.
  ExpWrites.clear();
  Put(kCodeAt, {0x9D, 0x15, 0x40});
  PC = kCodeAt;
  X = 0x01;
  A = 0x00;
  EXPECT_EQ(Step(), 5);
  EXPECT_EQ(PadReadPos[0], 1u);
  ASSERT_EQ(ExpWrites.size(), 1u);
  EXPECT_EQ(ExpWrites[0].first, 0x4016);
}

}  // namespace
