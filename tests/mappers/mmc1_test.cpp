// Mapper 1 (MMC1): the serial port, the program modes of the three size
// kinds, the pattern modes with ROM and with RAM.
#include <gtest/gtest.h>

#include "tests/support/board_kit.h"

namespace {

// The five writes that load `data` into the register at `address`.
BoardStep Serial(u16 address, u8 data) {
  std::vector<u8> bits;
  // The port takes the lowest bit first, so write i carries bit i: $10 becomes 0, 0, 0, 0, 1. Bits
  // above the fifth are dropped.
  for (int i = 0; i < 5; i++) bits.push_back(u8((data >> i) & 1));
  return Write(address, bits);
}

// A run of consecutive bank numbers with no wrapping; a case whose run passes the end of the ROM
// has to list its banks itself.
std::vector<int> Banks(int first, int count) {
  std::vector<int> banks;
  for (int i = 0; i < count; i++) banks.push_back(first + i);
  return banks;
}

// Gives 32 program banks of 8 KB and 128 pattern banks of 1 KB, so the fixed last 16 KB are banks
// 30 and 31.
constexpr CartSpec k256K = {.mapper = 1, .prg_count = 16, .chr_count = 16};

// Register 3 holds a 16 KB unit, so a loaded 1 shows as banks 2 and 3. In the restart case the two
// early bits and the one sent to $C000 are discarded: four more writes still commit nothing, and
// the fifth completes 1. After $80, a load of 3 gives 6, 7 with 30, 31 still fixed, so the program
// mode survived.
TEST(Mmc1, SerialPort) {
  const BoardCase cases[] = {
      {"five writes $01,$00,$00,$00,$00 to $E000 load register 3 with 1",
       k256K,
       {Write(0xE000, {1, 0, 0, 0, 0})},
       {.prg = {2, 3, 30, 31}}},
      {"four writes commit nothing", k256K, {Write(0xE000, {1, 1, 1, 1})}, {.prg = {0, 1, 30, 31}}},
      {"a write to another region restarts the sequence",
       k256K,
       {Write(0xE000, {1, 1}), Write(0xC000, {0}), Write(0xE000, {1, 0, 0, 0}),
        Check({.prg = {0, 1, 30, 31}}), Write(0xE000, {0})},
       {.prg = {2, 3, 30, 31}, .ppu = kRomChr0}},
      {"$80 clears a half-loaded sequence and keeps Control",
       k256K,
       {Write(0xE000, {1, 1}), Write(0xE000, 0x80), Serial(0xE000, 3)},
       {.prg = {6, 7, 30, 31}}},
      {"only bit 0 of a value is a data bit",
       k256K,
       {Write(0xE000, {0x7F, 0x7E, 0x02, 0x02, 0x02})},
       {.prg = {2, 3, 30, 31}}},
  };
  RunBoardCases(cases);
}

// Control only stores the mode; program windows move at the next register 3 write, which is why
// the mode cases load both. In 32 KB mode the run starts at twice the unit without alignment, so 3
// gives banks 6-9. With 48 KB, unit 7 is bank 14, which wraps modulo 6 to 2. With 255 units the
// last pair is 508 and 509, and keeping five bits leaves 28 and 29.
TEST(Mmc1, ControlAndProgramModes) {
  const BoardCase cases[] = {
      {"power-on 256 KB: first 16 KB low, last 16 KB high; first 8 KB of pattern ROM; name tables as "
       "the header says",
       {.mapper = 1, .prg_count = 16, .chr_count = 16, .vertical = true},
       {},
       {.prg = {0, 1, 30, 31}, .ppu = kRomChr0, .mirror = 1}},
      {"a Control write alone moves no window",
       k256K,
       {Serial(0x8000, 0x10)},
       {.prg = {0, 1, 30, 31}, .ppu = kRomChr0, .mirror = 3}},
      {"arrangements 1, 2, 3",
       k256K,
       {Serial(0x8000, 0x01), Check({.mirror = 2}), Serial(0x8000, 0x02), Check({.mirror = 1}),
        Serial(0x8000, 0x03)},
       {.mirror = 0}},
      {"32 KB mode: f, f+1, f+2, f+3",
       k256K,
       {Serial(0x8000, 0x00), Serial(0xE000, 3)},
       {.prg = {6, 7, 8, 9}}},
      {"16 KB mode with $8000 fixed",
       k256K,
       {Serial(0x8000, 0x08), Serial(0xE000, 5)},
       {.prg = {0, 1, 10, 11}}},
      {"a mode change takes effect at the next bank write",
       k256K,
       {Serial(0xE000, 2), Serial(0x8000, 0x08), Check({.prg = {4, 5, 30, 31}}), Serial(0xE000, 2)},
       {.prg = {0, 1, 4, 5}}},
      {"odd size (48 KB): fixed pair is the last 16 KB, banks wrap",
       {.mapper = 1, .prg_count = 3, .chr_count = 1},
       {Check({.prg = {0, 1, 4, 5}}), Serial(0xE000, 7)},
       {.prg = {2, 3, 4, 5}}},
      {"one 16 KB unit",
       {.mapper = 1, .prg_count = 1, .chr_count = 1},
       {Check({.prg = {0, 1, 0, 1}}), Serial(0x8000, 0x00), Serial(0xE000, 1)},
       {.prg = {0, 1, 0, 1}}},
      {"255 units: the fixed pair keeps its low five bits",
       {.mapper = 1, .prg_count = 255, .chr_count = 1},
       {},
       {.prg = {0, 1, 28, 29}}},
  };
  RunBoardCases(cases);
}

// Registers 1 and 2 count in 4 KB steps, four 1 KB banks each, even in 8 KB mode, so 1 starts at
// bank 4. Wrapping is done per window: with eight banks the run 4-11 becomes 4-7, 0-3, and with 24
// banks 31 x 4 = 124 reduces to 4. With pattern RAM, register 2 moves the upper table in pages of
// PpuRam and the lower table stays put.
TEST(Mmc1, PatternWindows) {
  const BoardCase cases[] = {
      {"8 KB mode, register 1 = 1: banks 4-11 (4 KB steps)",
       k256K,
       {Serial(0xA000, 1)},
       {.ppu = Banks(4, 8)}},
      {"8 KB mode: register 2 switches nothing",
       k256K,
       {Serial(0x8000, 0x0C), Serial(0xC000, 5)},
       {.ppu = kRomChr0}},
      {"4 KB mode: both halves",
       k256K,
       {Serial(0x8000, 0x1C), Serial(0xA000, 3), Check({.ppu = {12, 13, 14, 15, 4, 5, 6, 7}}),
        Serial(0xC000, 5)},
       {.ppu = {12, 13, 14, 15, 20, 21, 22, 23}}},
      {"one pattern unit: every bank wraps on its own",
       {.mapper = 1, .prg_count = 2, .chr_count = 1},
       {Serial(0xA000, 1)},
       {.ppu = {4, 5, 6, 7, 0, 1, 2, 3}}},
      {"odd pattern ROM (24 banks): register 1 = 31",
       {.mapper = 1, .prg_count = 2, .chr_count = 3},
       {Serial(0xA000, 31)},
       {.ppu = Banks(4, 8)}},
      {"pattern RAM: register 1 maps nothing",
       {.mapper = 1, .prg_count = 2, .chr_count = 0},
       {Serial(0x8000, 0x10), Serial(0xA000, 3)},
       {.prg = {0, 1, 2, 3}, .ppu = kRamPages}},
      {"pattern RAM: register 2 = 1 and 2 in 4 KB mode",
       {.mapper = 1, .prg_count = 2, .chr_count = 0},
       {Serial(0x8000, 0x10), Serial(0xC000, 1),
        Check({.ppu = {Page(0), Page(1), Page(2), Page(3), Page(4), Page(5), Page(6), Page(7)}}),
        Serial(0xC000, 2)},
       {.ppu = {Page(0), Page(1), Page(2), Page(3), Page(8), Page(9), Page(10), Page(11)}}},
  };
  RunBoardCases(cases);
}

// Register 2 values of 4 and more would select pages 16-31, past the 16 KB of
// PpuRam; they wrap inside it.
TEST(Mmc1, PatternRamSelectionStaysInsidePpuRam) {
  // Covers every value five serial bits can hold.
  for (int value = 0; value < 32; value++) {
    BoardCase c{"pattern RAM, register 2 = " + std::to_string(value),
                {.mapper = 1, .prg_count = 2, .chr_count = 0},
                {Serial(0x8000, 0x10), Serial(0xC000, u8(value))},
                {}};
    // Four 1 KB pages per step, wrapped at 16 pages: value 5 gives 20, which becomes page 4. The
    // result is a multiple of 4 and at most 12, so first + 3 stays within page 15.
    int first = (value * 4) & 0x0F;
    // The lower half stays on pages 0-3, since only register 2 is written.
    c.expect.ppu = {Page(0),     Page(1),         Page(2),         Page(3),
                    Page(first), Page(first + 1), Page(first + 2), Page(first + 3)};
    RunBoardCase(c);
  }
}

TEST(Mmc1, LargeProgramRoms) {
  // The absence of pattern ROM matters here: it frees bit 4 of the pattern registers to select a
  // 256 KB part of the program. The case with chr_count = 4 shows the same write leaving the
  // program windows alone.
  constexpr CartSpec k512K = {.mapper = 1, .prg_count = 32, .chr_count = 0};
  constexpr CartSpec k1024K = {.mapper = 1, .prg_count = 64, .chr_count = 0};
  // Each 256 KB part is 32 banks, so part 1 gives 32, 33, 62, 63, and register 3 = 2 adds 4 to its
  // lower pair. At 1024 KB in 4 KB pattern mode the outer bank changes on every second counted
  // write: the second write to register 1 moves it to part 1, the next write only waits, and the
  // fourth, to register 2, moves it to part 3 (3 x 32 = 96). In the last case the register 2 write
  // is not counted, so the second register 1 write completes the pair.
  const BoardCase cases[] = {
      {"512 KB power-on: fixed pair 30/31 of the first quarter",
       k512K,
       {},
       {.prg = {0, 1, 30, 31}}},
      {"512 KB: register 1 bit 4 selects the second 256 KB",
       k512K,
       {Serial(0xA000, 0x10)},
       {.prg = {32, 33, 62, 63}}},
      {"512 KB, 32 KB mode: register 3 moves only $8000-$BFFF",
       k512K,
       {Serial(0xA000, 0x10), Serial(0x8000, 0x00), Serial(0xE000, 2)},
       {.prg = {36, 37, 62, 63}}},
      {"512 KB, 16 KB mode with $8000 fixed: register 3 changes nothing",
       k512K,
       {Serial(0x8000, 0x08), Serial(0xE000, 2)},
       {.prg = {0, 1, 30, 31}}},
      {"512 KB with pattern ROM: register 1 is an ordinary pattern bank",
       {.mapper = 1, .prg_count = 32, .chr_count = 4},
       {Serial(0xA000, 0x10)},
       {.prg = {0, 1, 30, 31}, .ppu = Banks(64 % 32, 8)}},
      {"1024 KB, 8 KB pattern mode: register 1 bit 4 puts the outer bank at 3 at once",
       k1024K,
       {Serial(0xA000, 0x10), Check({.prg = {96, 97, 126, 127}}), Serial(0xA000, 0x00)},
       {.prg = {0, 1, 30, 31}}},
      {"1024 KB, 4 KB mode: every second write to register 1 or 2 moves the outer bank",
       k1024K,
       {Serial(0x8000, 0x1C), Serial(0xA000, 0x10), Check({.prg = {0, 1, 30, 31}}),
        Serial(0xA000, 0x10), Check({.prg = {32, 33, 62, 63}}), Serial(0xC000, 0x10),
        Check({.prg = {32, 33, 62, 63}}), Serial(0xC000, 0x10)},
       {.prg = {96, 97, 126, 127}}},
      {"1024 KB, 4 KB and 32 KB mode: register 2 does not count",
       k1024K,
       {Serial(0x8000, 0x10), Serial(0xA000, 0x10), Serial(0xC000, 0x10),
        Check({.prg = {0, 1, 30, 31}}), Serial(0xA000, 0x10)},
       {.prg = {32, 33, 62, 63}}},
  };
  RunBoardCases(cases);
}

}  // namespace
