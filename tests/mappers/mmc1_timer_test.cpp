// Mapper 105: the serial port, the two writes taken before banking starts,
// the program layouts of the two chips, the name tables and the play timer.
#include <gtest/gtest.h>

#include "core/frame.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "mappers/mapper.h"
#include "tests/support/board_kit.h"

namespace {

// Five writes loading `data` into the register of `address`.
BoardStep Serial(u16 address, u8 data) {
  std::vector<u8> bits;
  for (int i = 0; i < 5; i++) bits.push_back(u8((data >> i) & 1));
  return Write(address, bits);
}

// 256 KB: two 128 KB chips.
constexpr CartSpec k105 = {.mapper = 105, .prg_count = 16, .chr_count = 0};
// The two writes after power-on that never bank.
const BoardStep kTwoResets = Write(0xA000, {0x80, 0x80});

TEST(Board105, SerialPortAndProgramLayouts) {
  const BoardCase cases[] = {
      {"power-on: first 32 KB of the first chip, header name tables, pattern RAM",
       {.mapper = 105, .prg_count = 16, .chr_count = 0, .vertical = true},
       {},
       {.prg = {0, 1, 2, 3}, .ppu = kRamPages, .mirror = 1}},
      {"two $80 writes, then $A000 bits 0,1,0,1,0: r1 = $0A, second chip",
       k105,
       {kTwoResets, Write(0xA000, {0, 1, 0, 1}), Check({.prg = {0, 1, 2, 3}}), Write(0xA000, 0)},
       // r0 = $0C: 16 KB mode, r3 = $10 at $8000, last 16 KB of the second chip at $C000.
       {.prg = {16, 17, 30, 31}}},
      {"first chip: 32 KB bank (r1 >> 1) & 3; bit 0 ignored",
       k105,
       {kTwoResets, Serial(0xA000, 0x07)},
       {.prg = {12, 13, 14, 15}}},
      {"second chip, r0 bit 3 clear: 32 KB bank (r3 >> 1) & 3",
       k105,
       {kTwoResets, Serial(0x8000, 0x00), Serial(0xE000, 0x07), Serial(0xA000, 0x08)},
       {.prg = {28, 29, 30, 31}}},
      {"second chip, 16 KB mode, r0 bit 2 clear: switched half at $C000",
       k105,
       {kTwoResets, Serial(0x8000, 0x08), Serial(0xE000, 0x05), Serial(0xA000, 0x08)},
       {.prg = {16, 17, 26, 27}}},
      {"second chip, 16 KB mode, r0 bit 2 set: switched half at $8000, r3 bits 0-2",
       k105,
       {kTwoResets, Serial(0xE000, 0x1D), Serial(0xA000, 0x08)},
       {.prg = {26, 27, 30, 31}}},
      {"$80 to $A000 keeps r0; $80 to $8000 sets r0 bits 2 and 3",
       k105,
       {kTwoResets, Serial(0x8000, 0x00), Serial(0xE000, 0x02), Serial(0xA000, 0x08),
        Check({.prg = {20, 21, 22, 23}}), Write(0xA000, 0x80), Check({.prg = {20, 21, 22, 23}}),
        Write(0x8000, 0x80)},
       {.prg = {20, 21, 30, 31}}},
      {"a reset write drops the bits collected so far",
       k105,
       {kTwoResets, Write(0xA000, {1, 1, 1}), Write(0xA000, 0x80), Serial(0xA000, 0x02)},
       {.prg = {4, 5, 6, 7}}},
      {"name tables follow r0 on every write, the first two included",
       k105,
       {Write(0x8000, 0x80), Check({.mirror = 2}), Serial(0x8000, 0x01), Check({.mirror = 3}),
        Serial(0x8000, 0x02), Check({.mirror = 1}), Serial(0x8000, 0x03)},
       {.mirror = 0}},
      {"r2 ($C000) loads but moves nothing",
       k105,
       {kTwoResets, Serial(0xC000, 0x1F)},
       {.prg = {0, 1, 2, 3}}},
      {"one 16 KB unit: every layout wraps",
       {.mapper = 105, .prg_count = 1, .chr_count = 0},
       {Check({.prg = {0, 1, 0, 1}}), kTwoResets, Serial(0xE000, 0x1F), Serial(0xA000, 0x08)},
       {.prg = {0, 1, 0, 1}}},
      {"pattern ROM on the image is never mapped",
       {.mapper = 105, .prg_count = 16, .chr_count = 2},
       {kTwoResets, Serial(0xA000, 0x02)},
       {.ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

// The play timer acts on line 0 only; these tests call the board's line
// routine directly (line 0 once per frame) to run the ~17000 frames quickly.
class Board105Timer : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(LoadCart(MakeCart(k105)), 0);
    IrqState = 1;
  }
  static void SerialWrite(u16 address, u8 data) {
    for (int i = 0; i < 5; i++) BusWrite(address, u8((data >> i) & 1));
  }
  // Runs `frames` frames; returns the frame numbers (1-based from now) that
  // raised a request, taking each request as the processor would.
  static std::vector<int> RunFrames(int frames) {
    std::vector<int> requests;
    for (int f = 1; f <= frames; f++) {
      ScanLine = 0;
      MapperHooks.OnScanline();
      if (IrqState == 0) {
        requests.push_back(f);
        IrqState = 1;
      }
    }
    return requests;
  }
};

TEST_F(Board105Timer, RequestsFromFrame16901For1127Frames) {
  // The third write starts the timer (r1 bit 4 clear).
  BusWrite(0x8000, 0x80);
  BusWrite(0x8000, 0x80);
  EXPECT_TRUE(RunFrames(20000).empty()) << "the first two writes never start the timer";
  BusWrite(0x8000, 0x80);
  std::vector<int> requests = RunFrames(20000);
  ASSERT_EQ(requests.size(), 1127u);
  EXPECT_EQ(requests.front(), 16901);
  EXPECT_EQ(requests.back(), 16901 + 1126);
}

TEST_F(Board105Timer, CountsOnLineZeroOnly) {
  BusWrite(0x8000, 0x80);
  BusWrite(0x8000, 0x80);
  BusWrite(0x8000, 0x80);
  for (int n = 0; n < 20000; n++) {
    ScanLine = u16(1 + n % 262);
    MapperHooks.OnScanline();
  }
  EXPECT_EQ(IrqState, 1);
  std::vector<int> requests = RunFrames(16901);
  ASSERT_EQ(requests.size(), 1u) << "lines 1-262 counted nothing";
  EXPECT_EQ(requests.front(), 16901);
}

TEST_F(Board105Timer, R1Bit4StopsAndClears) {
  BusWrite(0x8000, 0x80);
  BusWrite(0x8000, 0x80);
  BusWrite(0x8000, 0x80);
  EXPECT_TRUE(RunFrames(16000).empty());
  SerialWrite(0xA000, 0x10);
  EXPECT_TRUE(RunFrames(20000).empty()) << "held while r1 bit 4 is set";
  // Released: counting restarts from 0.
  SerialWrite(0xA000, 0x00);
  std::vector<int> requests = RunFrames(16901);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests.front(), 16901);
}

}  // namespace
