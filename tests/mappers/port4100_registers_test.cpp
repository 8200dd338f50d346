// Boards with registers at $4100-$7FFF (181, 191, 193, 243, 246): exact
// register addresses, the index/data pairs of 191 and 243, the bank rows at
// $6000 that a battery cartridge never reaches, and pattern writes without
// pattern ROM.
#include <gtest/gtest.h>

#include "tests/support/board_kit.h"

namespace {

// Index write at $4100, then data at $4101.
std::vector<BoardStep> Indexed(std::initializer_list<std::pair<u8, u8>> pairs) {
  std::vector<BoardStep> steps;
  // The pairs are sent in list order and the index is rewritten for each, so no pair depends on
  // the index the previous one left.
  for (auto [index, data] : pairs) {
    steps.push_back(Write(0x4100, index));
    steps.push_back(Write(0x4101, data));
  }
  return steps;
}

// The first list is taken by value, so appending the check and the remaining steps does not change
// the caller's copy.
std::vector<BoardStep> Then(std::vector<BoardStep> first, const BoardExpect& check,
                            const std::vector<BoardStep>& rest) {
  first.push_back(Check(check));
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

TEST(LowRegisterBoards, Mapper181) {
  // $0D splits into bit 3 for the program page and the low three bits for the pattern page: page
  // 1, and page 5 starting at bank 40. $4121 gets $0F first, so a decode that ignored the low
  // address bit would show at the Check. With 16 KB of program ROM, banks 4 to 7 wrap to 0, 1, 0,
  // 1.
  const BoardCase cases[] = {
      {"$4120 = $0D: 32 KB page 1, pattern page 5; $4121 does nothing",
       {.mapper = 181, .prg_count = 4, .chr_count = 8},
       {Write(0x4121, 0x0F), Check({.prg = {0, 1, 2, 3}, .ppu = kRomChr0}), Write(0x4120, 0x0D)},
       {.prg = {4, 5, 6, 7}, .ppu = ChrRun(40)}},
      {"no pattern ROM", {.mapper = 181, .prg_count = 1, .chr_count = 0},
       {Write(0x4120, 0x0D)},
       {.prg = {0, 1, 0, 1}, .ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

TEST(LowRegisterBoards, Mapper191) {
  constexpr CartSpec k = {.mapper = 191, .prg_count = 8, .chr_count = 8};
  // A 2 KB window starts at bank 4 x (r + 8 x r4), plus 2 in the second and fourth windows. With
  // r4 = 1, r0 = 1 gives 36, an untouched second window gives 34, and r3 = 2 gives 42. That r4
  // write therefore moves all four windows, not just one. Program data $0B reduces to page 3 of
  // the four available. Index 8 must not fold onto index 0.
  const BoardCase cases[] = {
      {"power-on from all registers 0", k, {},
       {.prg = {0, 1, 2, 3}, .ppu = {0, 1, 2, 3, 0, 1, 2, 3}}},
      {"index 5 with $0B maps 32 KB page 3", k, Indexed({{5, 0x0B}}),
       {.prg = {12, 13, 14, 15}}},
      {"index 0 with 1 puts banks 4 and 5 at $0000; index 4 adds 8 to every unit",
       k,
       Then(Indexed({{0, 1}}), {.ppu = {4, 5, 2, 3, 0, 1, 2, 3}}, Indexed({{4, 1}, {3, 2}})),
       {.ppu = {36, 37, 34, 35, 32, 33, 42, 43}}},
      {"index 7: bit 1 horizontal, clear vertical; other indexes do nothing",
       k,
       Then(Indexed({{7, 2}}), {.mirror = 0}, Indexed({{7, 0}, {6, 7}, {8, 7}})),
       {.prg = {0, 1, 2, 3}, .ppu = {0, 1, 2, 3, 0, 1, 2, 3}, .mirror = 1}},
      {"the index stays for further data writes; other addresses do nothing",
       k,
       {Write(0x4100, 5), Write(0x4101, 1), Write(0x4102, 2), Write(0x4101, 2)},
       {.prg = {8, 9, 10, 11}}},
      {"no pattern ROM", {.mapper = 191, .prg_count = 8, .chr_count = 0},
       Indexed({{0, 3}, {4, 7}}),
       {.ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

TEST(LowRegisterBoards, Mapper193) {
  constexpr CartSpec k = {.mapper = 193, .prg_count = 8, .chr_count = 4};
  // $6000 drops the low two bits, so $0F starts four banks at 12. $6001 and $6002 start their
  // pairs at the value itself, even when it is odd: 9 gives 9, 10, and $1F gives 31 and then 32
  // mod 32 = 0. The battery row repeats writes that move banks in other rows and expects the
  // power-on layout.
  const BoardCase cases[] = {
      {"power-on: the last 32 KB", k, {}, {.prg = {12, 13, 14, 15}, .ppu = kRomChr0}},
      {"$6000 = $0F maps banks 12-15 at $0000; $6001/$6002 map pairs",
       k,
       {Write(0x6000, 0x0F), Write(0x6001, 9), Write(0x6002, 0x1F)},
       {.ppu = {12, 13, 14, 15, 9, 10, 31, 0}}},
      {"$6003 = 1 maps 32 KB page 1; $6004 does nothing",
       k,
       {Write(0x6003, 1), Write(0x6004, 2)},
       {.prg = {4, 5, 6, 7}, .ppu = kRomChr0}},
      {"one 16 KB unit: the last 32 KB wraps", {.mapper = 193, .prg_count = 1, .chr_count = 0},
       {Check({.prg = {0, 1, 0, 1}}), Write(0x6000, 0x0F)},
       {.ppu = kRamPages}},
      {"battery cartridge: the registers never respond",
       {.mapper = 193, .prg_count = 8, .chr_count = 4, .battery = true},
       {Write(0x6003, 1), Write(0x6000, 0x0F)},
       {.prg = {12, 13, 14, 15}, .ppu = kRomChr0}},
  };
  RunBoardCases(cases);
}

TEST(LowRegisterBoards, Mapper243) {
  // The pattern page is a sum of weighted registers: data 1 at index 2 adds 1, data 1 in r2 adds
  // 2, and data 3 at index 6 adds 12, so the first row reaches page 15, bank 120. With 64 KB the 2
  // and 12 are halved to page 7, bank 56. $0D AND 7 selects the program page and $0A AND 7 selects
  // index 2, which gives pattern page 1.
  const BoardCase cases[] = {
      {"128 KB of pattern ROM: r1 + r2 + r3 = 15",
       {.mapper = 243, .prg_count = 4, .chr_count = 16},
       Indexed({{2, 1}, {0, 1}, {6, 3}}),
       {.prg = {0, 1, 2, 3}, .ppu = ChrRun(120)}},
      {"64 KB of pattern ROM: (r2 + r3) / 2; r1 ignored",
       {.mapper = 243, .prg_count = 4, .chr_count = 8},
       Indexed({{2, 1}, {4, 1}, {6, 3}}),
       {.ppu = ChrRun(56)}},
      {"index 5: 32 KB page; only index AND 7 counts",
       {.mapper = 243, .prg_count = 8, .chr_count = 16},
       Indexed({{0x0D, 3}, {0x0A, 1}}),
       {.prg = {12, 13, 14, 15}, .ppu = ChrRun(8)}},
      {"index 7 also loads r2; 1 and 3 load nothing",
       {.mapper = 243, .prg_count = 8, .chr_count = 16},
       Indexed({{7, 1}, {1, 0}, {3, 0}}),
       {.ppu = ChrRun(16)}},
      {"no pattern ROM", {.mapper = 243, .prg_count = 8, .chr_count = 0},
       Indexed({{0, 1}, {6, 3}}),
       {.ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

TEST(LowRegisterBoards, Mapper246) {
  constexpr CartSpec k = {.mapper = 246, .prg_count = 16, .chr_count = 4};
  // A program register holds v in steps of four plus its own window number: $6001 = 1 gives bank 5
  // and $6000 = 2 gives bank 8. $6005 = 3 gives the 2 KB pair 6, 7, and the other pattern windows
  // stay on PPU RAM because power-on maps no pattern ROM. In the row without pattern ROM, $6003 =
  // 7 gives 31, the bank already at $E000.
  const BoardCase cases[] = {
      {"power-on: standard layout, pattern windows not set", k, {},
       {.prg = {0, 1, 30, 31}, .ppu = kRamPages}},
      {"$6001 = 1 maps bank 5 at $A000; $6005 = 3 maps banks 6 and 7 at $0800",
       k,
       {Write(0x6001, 1), Write(0x6005, 3), Write(0x6000, 2)},
       {.prg = {8, 5, 30, 31}, .ppu = {Page(0), Page(1), 6, 7, Page(4), Page(5), Page(6), Page(7)}}},
      {"$6008 and above are RAM", k, {Write(0x6008, 0xAB), Read(0x6008, 0xAB), Write(0x7FFF, 1)},
       {.prg = {0, 1, 30, 31}}},
      {"no pattern ROM", {.mapper = 246, .prg_count = 16, .chr_count = 0},
       {Write(0x6007, 3), Write(0x6003, 7)},
       {.prg = {0, 1, 30, 31}, .ppu = kRamPages}},
      {"battery cartridge: the registers never respond",
       {.mapper = 246, .prg_count = 16, .chr_count = 4, .battery = true},
       {Write(0x6001, 1), Write(0x6005, 3)},
       {.prg = {0, 1, 30, 31}, .ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

}  // namespace
