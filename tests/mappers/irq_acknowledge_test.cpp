// Requests on the shared interrupt line withdrawn by the register that
// acknowledges or disables them: a board's by its own registers (the
// frame-interrupt counter's request stays), the frame interrupt's by $4015
// and $4017.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/frame.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"
#include "tests/support/cart.h"

namespace {

struct AckCase {
  std::string name;
  int mapper;
  std::function<void()> arm;         // writes that make the board request soon
  std::function<void()> acknowledge;  // the write (or read) that withdraws it
};

// Runs lines with rendering on until the board holds a request.
bool RunUntilRequest() {
  for (int line = 0; line < 400; line++) {
    ScanLine = u16(line % kLinesPerFrame);
    PpuMask = 0x18;
    MapperHooks.OnScanline();
    if (IrqSources & kIrqBoard) return true;
  }
  return false;
}

TEST(IrqAcknowledge, TheAcknowledgeWriteWithdrawsTheBoardsRequest) {
  const AckCase cases[] = {
      {"MMC3 $E000", 4, [] { BusWrite(0xC000, 0); BusWrite(0xC001, 0); BusWrite(0xE001, 0); },
       [] { BusWrite(0xE000, 0); }},
      {"MMC3 $E001", 4, [] { BusWrite(0xC000, 0); BusWrite(0xC001, 0); BusWrite(0xE001, 0); },
       [] { BusWrite(0xE001, 0); }},
      {"MMC3-derived block counter $E000", 118,
       [] { BusWrite(0xC000, 1); BusWrite(0xE001, 0); }, [] { BusWrite(0xE000, 0); }},
      {"MMC5 status read", 5, [] { BusWrite(0x5203, 10); BusWrite(0x5204, 0x80); },
       [] { BusRead(0x5204); }},
      {"VRC4 $F003", 21,
       [] { BusWrite(0xF000, 0xF); BusWrite(0xF002, 0xF); BusWrite(0xF004, 2); },
       [] { BusWrite(0xF003, 0); }},
      {"VRC4 control $F004", 21,
       [] { BusWrite(0xF000, 0xF); BusWrite(0xF002, 0xF); BusWrite(0xF004, 2); },
       [] { BusWrite(0xF004, 0); }},
      {"FME-7 command 13", 69,
       [] {
         BusWrite(0x8000, 14); BusWrite(0xA000, 0);
         BusWrite(0x8000, 15); BusWrite(0xA000, 0);
         BusWrite(0x8000, 13); BusWrite(0xA000, 0x81);
       },
       [] { BusWrite(0x8000, 13); BusWrite(0xA000, 0); }},
      {"Namco 163 counter write", 19, [] { BusWrite(0x5000, 0xFF); BusWrite(0x5800, 0xFF); },
       [] { BusWrite(0x5000, 0); }},
  };
  for (const AckCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(LoadCart(MakeCart({.mapper = c.mapper, .prg_count = 8, .chr_count = 8})), 0);
    c.arm();
    ASSERT_TRUE(RunUntilRequest());
    EXPECT_EQ(IrqState, 0);
    RequestIrq(kIrqFrame);  // the sound unit's request is not the board's to withdraw
    c.acknowledge();
    EXPECT_EQ(IrqSources, kIrqFrame);
    EXPECT_EQ(IrqState, 0);
    AcknowledgeIrq(kIrqFrame);
    EXPECT_EQ(IrqState, IrqWiring);
  }
  InstallDefaultHooks();
  ScanLine = 0;
}

// The frame-interrupt counter's request follows the same rule: reading
// $4015 acknowledges it, and disabling the interrupt through $4017 withdraws
// it; a board's request stays.
TEST(IrqAcknowledge, FrameInterruptWithdrawnByStatusReadAndDisable) {
  ASSERT_EQ(LoadCart(MakeCart({.mapper = 0})), 0);
  for (bool byRead : {true, false}) {
    SCOPED_TRACE(byRead ? "$4015 read" : "$4017 disable");
    RequestIrq(kIrqFrame);
    RequestIrq(kIrqBoard);
    if (byRead) {
      BusRead(0x4015);
    } else {
      BusWrite(0x4017, 0x40);
    }
    EXPECT_EQ(IrqSources, kIrqBoard);
    EXPECT_EQ(IrqState, 0);
    AcknowledgeIrq(kIrqBoard);
  }
  // Enabling it withdraws nothing.
  RequestIrq(kIrqFrame);
  BusWrite(0x4017, 0x00);
  EXPECT_EQ(IrqSources, kIrqFrame);
  AcknowledgeIrq(kIrqFrame);
}

}  // namespace
