// A machine with mapper 0 and code of the test's own in work RAM: the reset
// vector points at $0200, NMI at $0600 and IRQ/BRK at $0700.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "mappers/mapper.h"
#include "tests/support/cart.h"

constexpr u16 kCodeAt = 0x0200;
constexpr u16 kNmiAt = 0x0600;
constexpr u16 kIrqAt = 0x0700;

class CpuTest : public testing::Test {
 protected:
  void SetUp() override {
    BuildFlagTables();
    CartImage image = MakeCart({});
    image.SetVectors(kNmiAt, kCodeAt, kIrqAt);
    ASSERT_EQ(LoadCart(image), 0);
    ASSERT_EQ(PC, kCodeAt);
    // The stack at the top of its page, as a program's own LDX #$FF; TXS
    // leaves it (the power-on value is $FD).
    SP = 0xFF;
  }
  void TearDown() override { CpuTraceHook = nullptr; }

  // Bytes into work RAM at `at` (below $0800).
  static void Put(u16 at, std::initializer_list<u8> bytes) {
    for (u8 b : bytes) WorkRam[at++ & 0x7FF] = b;
  }
  // Runs exactly one instruction (plus an interrupt entry, if one is
  // pending) and gives its cycles.
  static int Step() {
    Clock = 0;
    u64 before = CpuCycles;
    CpuRun(1);
    return int(CpuCycles - before + Clock);
  }
  // The stack byte at $0100 + SP + n (n = 1 is the last pushed).
  static u8 Stacked(int n) { return WorkRam[0x100 + ((SP + n) & 0xFF)]; }
};
