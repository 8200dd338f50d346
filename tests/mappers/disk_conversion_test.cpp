// Mappers 40, 42, 43 and 50 (disk-system conversions): program ROM at
// $6000, the fixed and switched windows, their register decode and the fixed
// interrupt timers; and how the fixed banks wrap on ROMs smaller than the
// boards assume.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "tests/support/board_kit.h"

namespace {

// ---- 40 --------------------------------------------------------------------------
TEST(DiskConversion, Mapper40Banks) {
  // Four units give eight 8 KB banks, just enough for fixed banks 4 to 7 to exist without
  // wrapping.
  const CartSpec cart = {.mapper = 40, .prg_count = 4, .chr_count = 1};
  // The fixed numbers 6, 4, 5 and 7 are taken modulo the bank count. With four banks they become
  // 2, 0, 1 and 3; with six, 6 and 7 become 0 and 1 while 4 and 5 stay. The switched bank is
  // masked first, so $0B selects 3, then wrapped, so 7 selects 3 on 32 KB.
  const BoardCase cases[] = {
      {"power-on: bank 6 at $6000, banks 4 / 5 / 0 / 7, first 8 KB of pattern ROM",
       cart,
       {Read(0x6000, 6), Read(0x7FFF, 6)},
       {.prg = {4, 5, 0, 7}, .ppu = kRomChr0, .sram = 6}},
      {"$E000-$FFFF: bank v & 7 at $C000; $C000-$DFFF does nothing",
       cart,
       {Write(0xE000, 0x0B), Check({.prg = {4, 5, 3, 7}}), Write(0xFFFF, 6), Write(0xC000, 2),
        Write(0xDFFF, 1)},
       {.prg = {4, 5, 6, 7}, .sram = 6}},
      {"32 KB: the fixed banks wrap",
       {.mapper = 40, .prg_count = 2, .chr_count = 1},
       {Check({.prg = {0, 1, 0, 3}, .sram = 2}), Write(0xE000, 7)},
       {.prg = {0, 1, 3, 3}}},
      {"48 KB", {.mapper = 40, .prg_count = 3, .chr_count = 0}, {},
       {.prg = {4, 5, 0, 1}, .sram = 0}},
      {"16 KB", {.mapper = 40, .prg_count = 1, .chr_count = 0}, {},
       {.prg = {0, 1, 0, 1}, .sram = 0}},
  };
  RunBoardCases(cases);
}

TEST(DiskConversion, Mapper40Counter) {
  const CartSpec cart = {.mapper = 40, .prg_count = 4, .chr_count = 1};
  const BoardCase cases[] = {
      {"$A000 arms 37: the request comes on the 37th line after it, once",
       cart,
       {Write(0xA000, 0), Lines(100, 262), Frames(3)},
       {.irq_lines = IrqLines({136})}},
      {"$8000 before then cancels it",
       cart,
       {Write(0xBFFF, 0), Lines(0, 20), Write(0x9FFF, 0), Lines(21, 262)},
       {.irq_lines = IrqLines({})}},
      {"$A000 again restarts from 37, also after a request",
       cart,
       {Write(0xA000, 0), Lines(0, 30), Write(0xA000, 0), Lines(31, 120),
        Write(0xA000, 0), Lines(121, 200)},
       {.irq_lines = IrqLines({67, 157})}},
  };
  RunBoardCases(cases);
}

// ---- 42 --------------------------------------------------------------------------
TEST(DiskConversion, Mapper42Banks) {
  const CartSpec cart = {.mapper = 42, .prg_count = 8, .chr_count = 1};
  // The decode keeps the top three and the low two address bits, so $FFFC acts as $E000 and $FFFD
  // as $E001. Only the low four data bits pick the $6000 bank: $13 gives 3, and $0F gives 15 mod 2
  // = 1 on 16 KB. In the mirroring cases $F7 sets every bit except bit 3, which shows that the
  // others have no say.
  const BoardCase cases[] = {
      {"power-on: bank 0 at $6000, the last 32 KB at $8000",
       cart,
       {Read(0x6000, 0)},
       {.prg = {12, 13, 14, 15}, .ppu = kRomChr0, .sram = 0}},
      {"$E000 (decoded on & $E003): bank v & $F at $6000",
       cart,
       {Write(0xE000, 0x13), Check({.sram = 3}), Write(0xFFFC, 0x0E), Read(0x6123, 14),
        Write(0x8000, 5), Write(0xE003, 5), Write(0xC000, 5)},
       {.prg = {12, 13, 14, 15}, .sram = 14}},
      {"16 KB: the last 32 KB wraps onto banks 0, 1, 0, 1",
       {.mapper = 42, .prg_count = 1, .chr_count = 0},
       {Check({.prg = {0, 1, 0, 1}, .sram = 0}), Write(0xE000, 0x0F)},
       {.sram = 1}},
      {"48 KB", {.mapper = 42, .prg_count = 3, .chr_count = 0}, {},
       {.prg = {2, 3, 4, 5}}},
      {"$E001: bit 3 set horizontal", cart, {Write(0xE001, 0x08)}, {.mirror = 0}},
      {"$E001: bit 3 clear vertical", cart, {Write(0xE001, 0xF7)}, {.mirror = 1}},
      {"$E001 at $FFFD", cart, {Write(0xE001, 0xF7), Write(0xFFFD, 0x08)}, {.mirror = 0}},
  };
  RunBoardCases(cases);
}

TEST(DiskConversion, Mapper42Counter) {
  const CartSpec cart = {.mapper = 42, .prg_count = 8, .chr_count = 1};
  // The counter is kept across loads: every case starts by clearing it.
  const BoardCase cases[] = {
      {"$E002 = 2: the 215th line requests, once",
       cart,
       {Write(0xE002, 0), Write(0xE002, 2), Frames(3)},
       {.irq_lines = IrqLines({214})}},
      {"$E002 = 2 counts on from the current value: at 215 the next line requests",
       cart,
       {Write(0xE002, 0), Write(0xE002, 2), Lines(0, 214), Check({.irq_lines = IrqLines({214})}),
        Write(0xE002, 2), Lines(0, 3)},
       {.irq_lines = IrqLines({0})}},
      {"$E002 = 0 stops and clears",
       cart,
       {Write(0xE002, 0), Write(0xE002, 2), Lines(0, 199), Write(0xE002, 0), Lines(200, 262),
        Write(0xE002, 2), Lines(0, 262)},
       {.irq_lines = IrqLines({214})}},
  };
  RunBoardCases(cases);
}

// ---- 43 --------------------------------------------------------------------------
TEST(DiskConversion, Mapper43Banks) {
  // Five units give ten 8 KB banks, so fixed bank 9 is the last one and ROM offset $11000, halfway
  // into bank 8, exists without wrapping.
  const CartSpec cart = {.mapper = 43, .prg_count = 5, .chr_count = 1};
  // The $5000 view wraps by the image size: $11000 mod $C000 is $5000, in bank 2, and mod $4000 it
  // is $1000, in bank 0. Fixed bank 9 becomes 3 on 48 KB and 1 on 16 KB. There, value 5 at $4022
  // selects bank 7, which wraps to 1.
  const BoardCase cases[] = {
      {"power-on: bank 2 at $6000, banks 1 / 0 / 4 / 9",
       cart,
       {Read(0x6000, 2)},
       {.prg = {1, 0, 4, 9}, .ppu = kRomChr0, .sram = 2}},
      {"$5000-$5FFF read ROM offsets $11000-$11FFF; $4xxx reads the default",
       cart,
       {Read(0x5123, 8), Read(0x5000, 8), Read(0x5FFF, 8), Read(0x4FFF, 0x4F),
        Read(0x4020, 0x40)},
       {}},
      {"$8122 is its only $8000-$FFFF register: program windows stay",
       cart,
       {Write(0x8000, 5), Write(0xE000, 5), Write(0x8122, 5)},
       {.prg = {1, 0, 4, 9}}},
      {"48 KB: fixed banks and the $5000 view wrap into the ROM",
       {.mapper = 43, .prg_count = 3, .chr_count = 1},
       {Read(0x5123, 2), Read(0x5FFF, 2)},
       {.prg = {1, 0, 4, 3}, .sram = 2}},
      {"16 KB",
       {.mapper = 43, .prg_count = 1, .chr_count = 0},
       {Read(0x5123, 0), Write(0x4022, 5)},
       {.prg = {1, 0, 1, 1}, .sram = 0}},
  };
  RunBoardCases(cases);

  // $C000 window by the value's low bits, at addresses matching & $F0FF = $4022.
  constexpr int kBanks[8] = {4, 3, 4, 4, 4, 7, 5, 6};
  // Address bits 8-11 are not decoded, so all four of these reach the same register.
  constexpr u16 kAddresses[4] = {0x4022, 0x4122, 0x4F22, 0x4A22};
  for (int v = 0; v < 16; v++) {
    // Values from 8 up also get the high nibble set, for example 8 becomes $F8, so the lookup on
    // the low three bits shows that the upper five are ignored.
    const int value = v | ((v & 8) ? 0xF0 : 0);
    // The first write leaves bank 3 in the window, so for most values an alias that was not
    // decoded shows up. The three writes of 7 after it miss the decode in one place each; had one
    // landed, bank 6 would replace the expected bank.
    RunBoardCase({"$4022 value " + std::to_string(value),
                  cart,
                  {Write(0x4022, 1), Write(kAddresses[v & 3], u8(value)), Write(0x4023, 7),
                   Write(0x5022, 7), Write(0x4032, 7)},
                  {.prg = {1, 0, kBanks[value & 7], 9}}});
  }
}

TEST(DiskConversion, Mapper43Counter) {
  const CartSpec cart = {.mapper = 43, .prg_count = 5, .chr_count = 1};
  const BoardCase cases[] = {
      {"enabled at power-on: 114 cycles a line, a request every 4096 cycles",
       cart,
       {Lines(0, 99)},
       {.irq_lines = IrqLines({35, 71})}},
      {"$8122 = 0 stops and clears; a non-zero low pair restarts from 0",
       cart,
       {Lines(0, 19), Write(0x8122, 0), Lines(20, 50), Write(0x8122, 0xFD), Lines(51, 100)},
       {.irq_lines = IrqLines({86})}},
      {"other addresses do not stop it",
       cart,
       {Write(0x8123, 0), Write(0x8022, 0), Write(0x4022, 0), Lines(0, 40)},
       {.irq_lines = IrqLines({35})}},
      {"$8122 with the low pair clear stops it",
       cart,
       {Write(0x8122, 0xFC), Frames(1)},
       {.irq_lines = IrqLines({})}},
  };
  RunBoardCases(cases);
}

// ---- 50 --------------------------------------------------------------------------
TEST(DiskConversion, Mapper50Banks) {
  const CartSpec cart = {.mapper = 50, .prg_count = 8, .chr_count = 1};
  // The fixed banks 15, 8, 9 and 11 are not simply the last ones, so they wrap separately: modulo
  // 6 they are 3, 2, 3 and 5. $4120 also passes the & $E060 test, but address bit 8 sends it to
  // the interrupt switch instead of the bank register.
  const BoardCase cases[] = {
      {"power-on: bank 15 at $6000, banks 8 / 9 / 0 / 11",
       cart,
       {Read(0x6000, 15)},
       {.prg = {8, 9, 0, 11}, .ppu = kRomChr0, .sram = 15}},
      {"16 KB: the fixed banks wrap",
       {.mapper = 50, .prg_count = 1, .chr_count = 0},
       {},
       {.prg = {0, 1, 0, 1}, .sram = 1}},
      {"48 KB", {.mapper = 50, .prg_count = 3, .chr_count = 0}, {},
       {.prg = {2, 3, 0, 5}, .sram = 3}},
      {"addresses outside & $E060 = $4020 do nothing; $4120 does not bank",
       cart,
       {Write(0x4040, 0x0F), Write(0x4000, 0x0F), Write(0x4016, 0x0F), Write(0x6020, 0x0F),
        Write(0x8020, 0x0F), Write(0x4120, 0x0F)},
       {.prg = {8, 9, 0, 11}}},
  };
  RunBoardCases(cases);

  struct Bank {
    u16 address;
    u8 value;
    int bank;
  };
  // The value's low four bits are rearranged: bit 3 stays, bit 0 moves to bit 2, and bits 2 and 1
  // move down by one. So 1 gives 4, 6 gives 3, and $F0 gives 0. The addresses vary the undecoded
  // bits but keep bit 8 clear.
  constexpr Bank kBanks[] = {
      {0x4020, 0x0F, 15}, {0x4020, 0x01, 4}, {0x4030, 0x02, 1}, {0x40A0, 0x04, 2},
      {0x5020, 0x08, 8},  {0x5EBF, 0x06, 3}, {0x4020, 0xF0, 0},
  };
  for (const Bank& b : kBanks) {
    char name[48];
    std::snprintf(name, sizeof name, "$C000 bank from $%02X at $%04X", b.value, b.address);
    RunBoardCase({name,
                  cart,
                  {Write(b.address, b.value)},
                  {.prg = {8, 9, b.bank, 11}}});
  }
}

TEST(DiskConversion, Mapper50Interrupt) {
  const CartSpec cart = {.mapper = 50, .prg_count = 8, .chr_count = 1};
  // $5F3F reaches the $4120 register because it matches & $E060 = $4020 with bit 8 set. Bit 0
  // alone decides: $FF enables and $FE disables. The enable lasts from frame to frame, so one
  // write yields a request in both frames.
  const BoardCase cases[] = {
      {"off at power-on", cart, {Frames(1)}, {.irq_lines = IrqLines({})}},
      {"$4120 = 1: a request on line 21 of every frame, rendering on or off",
       cart,
       {Write(0x4120, 1), Frames(1), Frames(1, 0)},
       {.irq_lines = IrqLines({21, 21})}},
      {"$4120 = 0 ($5F3F, bit 0 clear) disables",
       cart,
       {Write(0x4120, 0xFF), Frames(1), Write(0x5F3F, 0xFE), Frames(1)},
       {.irq_lines = IrqLines({21})}},
  };
  RunBoardCases(cases);
}

}  // namespace
