// The processor bus: work RAM mirrors, PPU register mirrors, pad shift
// registers, frame-interrupt control, save RAM, program ROM and the full
// decoding of the expansion area.
#include <cstring>
#include <utility>
#include <vector>

#include "apu/frame_irq.h"
#include "apu/apu.h"
#include "ppu/ppu.h"
#include "tests/cpu/harness.h"

namespace {

struct Access {
  u16 address;
  u8 value;
};
std::vector<Access> Calls;
void RecordWrite(u16 address, u8 value) { Calls.push_back({address, value}); }
u8 RecordRead(u16 address) {
  Calls.push_back({address, 0});
  return 0x77;
}

class BusTest : public CpuTest {
 protected:
  void SetUp() override {
    CpuTest::SetUp();
    Calls.clear();
  }
};

TEST_F(BusTest, WorkRamIsMirroredFourTimes) {
  BusWrite(0x0801, 0x11);
  BusWrite(0x1FFF, 0x22);
  EXPECT_EQ(WorkRam[0x001], 0x11);
  EXPECT_EQ(WorkRam[0x7FF], 0x22);
  WorkRam[0] = 0x5A;
  for (u16 a : {0x0000, 0x0800, 0x1000, 0x1800}) EXPECT_EQ(BusRead(a), 0x5A) << std::hex << a;
  EXPECT_EQ(BusRead(0x17FF), 0x22);
  EXPECT_EQ(ZeroPageRead(0x0801), 0x11);
}

TEST_F(BusTest, PpuRegistersRepeatEveryEightBytes) {
  // The write-only registers answer with the port's latch.
  PpuBusLatch = 0x5A;
  ReadBuffer = 0x33;
  WriteToggle = 1;
  VramAddr = 0x2345;
  for (u16 a : {0x2000, 0x2008, 0x2001, 0x2003, 0x3FF8, 0x3FFD, 0x2FFE}) {
    EXPECT_EQ(BusRead(a), 0x5A) << std::hex << a;
  }
  EXPECT_EQ(WriteToggle, 1);  // nothing changed by those reads
  EXPECT_EQ(VramAddr, 0x2345);
  EXPECT_EQ(ReadBuffer, 0x33);

  BusRead(0x3FFA);  // status, register 2: resets the toggle
  EXPECT_EQ(WriteToggle, 0);
  BusWrite(0x2008, 0x80);
  EXPECT_EQ(PpuCtrl, 0x80);
  BusWrite(0x3FF9, 0x1E);
  EXPECT_EQ(PpuMask, 0x1E);
}

TEST_F(BusTest, PadShiftsOutEightButtonsThenOnesWithBit6Set) {
  PadState[0] = 0b10110101;  // A, Select, Up, Down, Right
  PadState[1] = 0b00000010;  // B
  BusWrite(0x4016, 1);
  BusWrite(0x4016, 0);
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(BusRead(0x4016), u8(0x40 | ((PadState[0] >> i) & 1))) << "read " << i + 1;
  }
  // Every read after the eighth gives 1, without end.
  for (int i = 8; i < 40; i++) EXPECT_EQ(BusRead(0x4016), 0x41) << "read " << i + 1;

  EXPECT_EQ(BusRead(0x4017), 0x40);  // pad 2 has its own position
  EXPECT_EQ(BusRead(0x4017), 0x41);
  // The strobe starts both again with A.
  BusWrite(0x4016, 1);
  BusWrite(0x4016, 0);
  EXPECT_EQ(BusRead(0x4016), 0x41);
  EXPECT_EQ(BusRead(0x4016), 0x40);
}

TEST_F(BusTest, OnlyTheRisingStrobeEdgeRestartsThePositions) {
  PadState[0] = 0b1000;  // Start
  BusWrite(0x4016, 1);
  BusRead(0x4016);
  BusRead(0x4016);
  BusRead(0x4016);
  BusWrite(0x4016, 1);  // bit 0 already 1: no restart
  EXPECT_EQ(BusRead(0x4016), 0x41);
  EXPECT_EQ(PadReadPos[0], 4u);
  BusWrite(0x4016, 0);
  EXPECT_EQ(PadReadPos[0], 4u);
  BusWrite(0x4016, 3);  // rising edge of bit 0
  EXPECT_EQ(PadReadPos[0], 0u);
  EXPECT_EQ(PadReadPos[1], 0u);
  EXPECT_EQ(IoShadow[22], 3);
}

TEST_F(BusTest, FrameInterruptControlAt4017) {
  // Bit 6 (the inhibit) also clears a raised flag and withdraws the frame
  // counter's request; a board's request on the same line stays.
  struct {
    u8 value;
    u8 enabled;
    bool clears;
  } cases[] = {{0x00, 1, false}, {0x40, 0, true}, {0x80, 0, false}, {0xC0, 0, true}, {0x3F, 1, false}};
  MapperHooks.WriteExp = RecordWrite;
  for (auto& c : cases) {
    for (bool board : {false, true}) {
      IrqSources = 0;
      IrqState = IrqWiring;
      FrameIrqCounter = 1234;
      FrameIrqEnabled = u8(!c.enabled);
      FrameIrqFlag = 0x40;
      RequestIrq(kIrqFrame);
      if (board) RequestIrq(kIrqBoard);
      BusWrite(0x4017, c.value);
      EXPECT_EQ(FrameIrqCounter, 0) << int(c.value);
      EXPECT_EQ(FrameIrqEnabled, c.enabled) << int(c.value);
      EXPECT_EQ(FrameIrqFlag, c.clears ? 0 : 0x40) << int(c.value);
      EXPECT_EQ(IrqSources & kIrqFrame, c.clears ? 0 : kIrqFrame) << int(c.value);
      EXPECT_EQ(IrqSources & kIrqBoard, board ? kIrqBoard : 0) << int(c.value);
      EXPECT_EQ(IrqState != IrqWiring, board || !c.clears) << int(c.value) << " board " << board;
    }
  }
  EXPECT_TRUE(Calls.empty());
}

TEST_F(BusTest, StatusReadClearsTheFrameInterruptFlagOnce) {
  FrameIrqFlag = 0x40;
  EXPECT_EQ(BusRead(0x4015) & 0x40, 0x40);
  EXPECT_EQ(FrameIrqFlag, 0);
  EXPECT_EQ(BusRead(0x4015) & 0x40, 0);
}

TEST_F(BusTest, SaveRamWithBatteryIgnoresTheBoardWindow) {
  ASSERT_EQ(LoadCart(MakeCart({.battery = true})), 0);
  MapperHooks.WriteSram = RecordWrite;
  SramWindow = PrgRom + 0x2000;  // a board moved it: bank 1
  BusWrite(0x6123, 0x77);
  EXPECT_EQ(SaveRam[0x123], 0x77);
  EXPECT_EQ(BusRead(0x6123), 0x77);
  EXPECT_EQ(BusRead(0x7000), SaveRam[0x1000]);
  EXPECT_TRUE(Calls.empty());
}

TEST_F(BusTest, SaveRamWithoutBatteryReadsTheWindowAndTellsTheBoard) {
  MapperHooks.WriteSram = RecordWrite;
  SramWindow = PrgRom + 0x2000;  // bank 1: every byte is 1
  BusWrite(0x7FFF, 0x99);
  EXPECT_EQ(SaveRam[0x1FFF], 0x99);
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0].address, 0x7FFF);
  EXPECT_EQ(Calls[0].value, 0x99);
  EXPECT_EQ(BusRead(0x6000), 1);
  SramWindow = SaveRam;
  EXPECT_EQ(BusRead(0x7FFF), 0x99);
}

TEST_F(BusTest, ProgramWindowsAreReadOnly) {
  // Two 16 KB units: banks 0-3 at $8000, $A000, $C000, $E000.
  EXPECT_EQ(BusRead(0x8000), 0);
  EXPECT_EQ(BusRead(0xBFFF), 1);
  EXPECT_EQ(BusRead(0xC000), 2);
  EXPECT_EQ(BusRead(0xE001), 3);
  std::vector<u8> before(PrgRom, PrgRom + PrgRomSize());
  MapperHooks.WriteRom = RecordWrite;
  BusWrite(0x8000, 0x12);
  BusWrite(0xFFFF, 0x34);
  EXPECT_EQ(std::memcmp(before.data(), PrgRom, before.size()), 0);
  ASSERT_EQ(Calls.size(), 2u);
  EXPECT_EQ(Calls[0].address, 0x8000);
  EXPECT_EQ(Calls[1].value, 0x34);
  InstallDefaultHooks();
  BusWrite(0x8000, 0x12);
  EXPECT_EQ(BusRead(0x8000), 0);
}

TEST_F(BusTest, ReadsOfTheIoAreaDecodeTheFullAddress) {
  MapperHooks.ReadExp = RecordRead;
  EXPECT_EQ(BusRead(0x4014), 0x14);
  BusRead(0x4015);
  BusRead(0x4016);
  BusRead(0x4017);
  EXPECT_TRUE(Calls.empty());
  for (u16 a : {0x4000, 0x4013, 0x4018, 0x4114, 0x4516, 0x5000, 0x5FFF}) {
    Calls.clear();
    EXPECT_EQ(BusRead(a), 0x77) << std::hex << a;
    ASSERT_EQ(Calls.size(), 1u) << std::hex << a;
    EXPECT_EQ(Calls[0].address, a);
  }
  EXPECT_EQ(PadReadPos[0], 1u);  // only the $4016 read shifted
  EXPECT_EQ(PadReadPos[1], 1u);
}

// Writes above $4017 belong to the board alone: they reach WriteExp once and
// none of the sound, DMA, pad or frame-interrupt logic.
TEST_F(BusTest, ExpansionWritesReachOnlyTheBoard) {
  MapperHooks.WriteExp = RecordWrite;
  for (int i = 0; i < 256; i++) WorkRam[0x100 + i] = u8(i ^ 0xA5);  // DMA page 1
  std::memset(SpriteRam, 0, kSpriteRamSize);
  for (u16 a : {0x4018, 0x401F, 0x4020, 0x4036, 0x4100, 0x4514, 0x4516, 0x4517, 0x5000,
                0x5014, 0x5015, 0x5016, 0x5017, 0x5114, 0x5FFF}) {
    Calls.clear();
    IoShadow[22] = 0;
    PadReadPos[0] = PadReadPos[1] = 5;
    FrameIrqCounter = 99;
    FrameIrqEnabled = 1;
    u32 queued = ApuWriteQueue.count;
    u8 shadow[24];
    std::memcpy(shadow, IoShadow, sizeof shadow);
    BusWrite(a, 0x01);  // strobe bit set, DMA page 1, and not $40 for $4017
    BusWrite(a, 0x00);
    ASSERT_EQ(Calls.size(), 2u) << std::hex << a;
    EXPECT_EQ(Calls[0].address, a);
    EXPECT_EQ(Calls[0].value, 0x01);
    EXPECT_EQ(ApuWriteQueue.count, queued) << std::hex << a;
    EXPECT_EQ(PadReadPos[0], 5u) << std::hex << a;
    EXPECT_EQ(FrameIrqCounter, 99) << std::hex << a;
    EXPECT_EQ(std::memcmp(shadow, IoShadow, sizeof shadow), 0) << std::hex << a;
    for (int i = 0; i < 256; i++) ASSERT_EQ(SpriteRam[i], 0) << std::hex << a;
  }
}

// The same register numbers at $4000-$4017 do reach their logic.
TEST_F(BusTest, SoundDmaAndPadRegistersAt4000To4017) {
  MapperHooks.WriteExp = RecordWrite;
  for (int i = 0; i < 256; i++) WorkRam[0x100 + i] = u8(i ^ 0xA5);
  BusWrite(0x4014, 0x01);
  EXPECT_EQ(std::memcmp(SpriteRam, WorkRam + 0x100, kSpriteRamSize), 0);

  u32 queued = ApuWriteQueue.count;
  BusWrite(0x4000, 0x3F);
  BusWrite(0x4013, 0x01);
  BusWrite(0x4015, 0x0F);
  EXPECT_EQ(ApuWriteQueue.count, queued + 3);
  EXPECT_EQ(IoShadow[0], 0x3F);
  EXPECT_EQ(IoShadow[19], 0x01);
  EXPECT_EQ(IoShadow[21], 0x0F);
  EXPECT_TRUE(Calls.empty());  // sound registers are not the board's

  BusWrite(0x4016, 0x01);
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0].address, 0x4016);
}

}  // namespace
