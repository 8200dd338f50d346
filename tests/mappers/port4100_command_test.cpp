// Mappers 109, 110, 134 and 135: the $4100 command / $4101 data port, the
// exact decode of 109/110 against the & $4101 decode of 134/135, and the
// pattern and program banks each command loads.
#include <gtest/gtest.h>

#include "tests/support/board_kit.h"

namespace {

// Exercises four boards that share a two-step port: one write selects a command and a later data
// write loads what that command names. Port builds such a pair, Steps joins pairs and checks into
// one sequence, and a table row runs its sequence on a cartridge and compares the windows or
// mirroring. The command has to come before its data and stays selected for further data writes.
// Mapper 134 also keeps its registers across a cartridge load, so its rows can inherit values from
// earlier ones.
const std::vector<int> kChr0 = {0, 1, 2, 3, 4, 5, 6, 7};

// The default of eight covers a full 8 KB pattern page in 1 KB banks; program rows pass 4 for one
// 32 KB page. The numbers are not reduced by ROM size, so rows whose windows wrap list their banks
// by hand.
std::vector<int> Banks(int first, int count = 8) {
  std::vector<int> banks;
  for (int i = 0; i < count; i++) banks.push_back(first + i);
  return banks;
}

// Command c, then data v.
std::vector<BoardStep> Port(u8 c, u8 v, u16 command = 0x4100, u16 data = 0x4101) {
  // Passing other addresses sends the same pair through mirrors of the port, which is how the &
  // $4101 rows test the looser decode.
  return {Write(command, c), Write(data, v)};
}

// Each part is itself a list of steps, so a lone Check has to sit in its own braces between two
// Port calls.
std::vector<BoardStep> Steps(std::initializer_list<std::vector<BoardStep>> parts) {
  std::vector<BoardStep> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

constexpr CartSpec k109 = {.mapper = 109, .prg_count = 8, .chr_count = 4};  // CB 32

TEST(PortBoard, Mapper109) {
  // The first four pattern windows draw on several registers. r6 = 2 adds 8 to window 2 alone,
  // turning r2 = 3 into 11, while r6 = 7 adds it to windows 1, 2 and 3; r4 adds 16 to window 3, so
  // 4 becomes 20. Command 5 takes three data bits as its start: $FF begins at 7, and 7, 8, 9, 10
  // mod 6 give 1, 2, 3, 4. In the address row $4300 must leave command 5 selected, or the 4 sent
  // to $4101 would not move the program.
  const BoardCase cases[] = {
      {"power-on: first 32 KB; $0000 from registers 0, $1000 the last 4 KB",
       k109,
       {},
       {.prg = {0, 1, 2, 3}, .ppu = {0, 0, 0, 0, 28, 29, 30, 31}}},
      {"command 5, data 3: 8 KB banks 3-6",
       k109,
       Port(5, 3),
       {.prg = {3, 4, 5, 6}}},
      {"command 5 moves a 32 KB window in 8 KB steps, each window reduced",
       {.mapper = 109, .prg_count = 3, .chr_count = 1},
       Port(5, 0xFF),
       {.prg = {1, 2, 3, 4}}},
      {"r6 = 7, then r1 = 2: bank 10 at $0400; $1000 keeps the last 4 KB",
       k109,
       Steps({Port(6, 7), Port(1, 2)}),
       {.ppu = {0, 10, 8, 8, 28, 29, 30, 31}}},
      {"r6 bits feed bit 3 of windows 1, 2, 3; r4 bit 4 of window 3",
       k109,
       Steps({Port(0, 1), Port(1, 2), Port(2, 3), Port(3, 4), Port(6, 2), Port(4, 0xFF)}),
       {.ppu = {1, 2, 11, 20, 28, 29, 30, 31}}},
      {"command 7: bit 0 set horizontal, clear vertical",
       k109,
       Steps({Port(7, 1), {Check({.mirror = 0})}, Port(7, 0)}),
       {.mirror = 1}},
      {"the whole command byte counts: $0D does nothing",
       k109,
       Port(0x0D, 3),
       {.prg = {0, 1, 2, 3}, .ppu = {0, 0, 0, 0, 28, 29, 30, 31}}},
      {"exact addresses: $4102, $4900, $4301 are no data port, $4300 no command port",
       k109,
       Steps({Port(5, 2),
              {Write(0x4102, 3), Write(0x4900, 3), Write(0x4301, 3), Check({.prg = {2, 3, 4, 5}}),
               Write(0x4300, 0), Write(0x4101, 4)}}),
       {.prg = {4, 5, 6, 7}, .ppu = {0, 0, 0, 0, 28, 29, 30, 31}}},
      {"pattern registers wrap on the smallest pattern ROM",
       {.mapper = 109, .prg_count = 2, .chr_count = 1},
       Steps({Port(0, 13), Port(4, 1)}),
       {.ppu = {5, 0, 0, 0, 4, 5, 6, 7}}},
      {"no pattern ROM: registers stored, nothing mapped",
       {.mapper = 109, .prg_count = 1, .chr_count = 0},
       Steps({Port(0, 3), Port(6, 7), Port(5, 1)}),
       {.prg = {1, 0, 1, 0}, .ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

constexpr CartSpec k110 = {.mapper = 110, .prg_count = 16, .chr_count = 16};

TEST(PortBoard, Mapper110) {
  // Several commands build one 8 KB pattern page number. After command 2 loads 1, command 4 ORs in
  // 2 for page 3, which starts at bank 24. Command 0 keeps bit 0 of 3 for page 1, then command 6
  // with data 2 ORs in 8 for page 9, bank 72. $FA AND 7 is 2, so that write acts as command 2 and
  // page 5 starts at bank 40.
  const BoardCase cases[] = {
      {"power-on", k110, {}, {.prg = {0, 1, 2, 3}, .ppu = kChr0}},
      {"command 2 then command 4 ORs in 2v: 8 KB bank 3",
       k110,
       Steps({Port(2, 1), Port(4, 1)}),
       {.ppu = Banks(24)}},
      {"command 6 ORs in 4v; command 0 keeps bit 0 only",
       k110,
       Steps({Port(0, 3), {Check({.ppu = Banks(8)})}, Port(6, 2)}),
       {.ppu = Banks(72)}},
      {"only the low three command bits count; 1, 3, 7 do nothing",
       k110,
       Steps({Port(0xFA, 5), Port(1, 9), Port(3, 9), Port(7, 9)}),
       {.prg = {0, 1, 2, 3}, .ppu = Banks(40)}},
      {"command 5: 32 KB bank v, each window reduced",
       {.mapper = 110, .prg_count = 3, .chr_count = 1},
       Port(5, 1),
       {.prg = {4, 5, 0, 1}}},
      {"pattern bank wraps mod CB (odd pattern ROM)",
       {.mapper = 110, .prg_count = 2, .chr_count = 3},
       Port(2, 4),
       {.ppu = Banks(8)}},
      {"no pattern ROM: pattern commands ignored",
       {.mapper = 110, .prg_count = 2, .chr_count = 0},
       Steps({Port(2, 3), Port(4, 1)}),
       {.ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

constexpr CartSpec k134 = {.mapper = 134, .prg_count = 16, .chr_count = 32};

TEST(PortBoard, Mapper134) {
  // Rows that build a pattern bank begin with command 0, because registers left by an earlier
  // cartridge would otherwise leak in. It selects program page 0 and pattern page 3. Commands 4
  // and 6 supply three high and two low bits: $FD gives 5 and $FE gives 2, so page 22 starts at
  // bank 176. $4800 AND $4101 is $4000, so that last pair misses the port and program page 3
  // stays.
  const BoardCase cases[] = {
      {"power-on: first 32 KB, first 8 KB of pattern ROM",
       k134,
       {},
       {.prg = {0, 1, 2, 3}, .ppu = kChr0}},
      {"command 0: first 32 KB and 8 KB pattern bank 3; a $4016 strobe re-applies them",
       k134,
       Steps({Port(0, 0x55), Port(5, 1), {Check({.prg = Banks(4, 4)})}, Port(0, 0),
              {Write(0x4016, 1), Write(0x4016, 0)}}),
       {.prg = {0, 1, 2, 3}, .ppu = Banks(24)}},
      {"commands 4 and 6 build the 5-bit pattern bank",
       k134,
       Steps({Port(0, 0), Port(4, 0xFD), Port(6, 0xFE)}),
       // ((5 << 2) | 2) = 22.
       {.ppu = Banks(176)}},
      {"decode & $4101: $4300 acts as $4100, $5F01 as $4101; $4000-page addresses do not",
       k134,
       Steps({Port(0, 0), Port(5, 3, 0x4300, 0x5F01), {Check({.prg = Banks(12, 4)})},
              Port(5, 4, 0x4800, 0x4801)}),
       {.prg = Banks(12, 4)}},
      {"command 7: bit 0 set horizontal, clear vertical",
       k134,
       Steps({Port(7, 0), {Check({.mirror = 1})}, Port(7, 1)}),
       {.mirror = 0}},
      {"32 KB bank wraps window by window (odd size)",
       {.mapper = 134, .prg_count = 3, .chr_count = 1},
       Steps({Port(5, 1)}),
       {.prg = {4, 5, 0, 1}}},
      {"no pattern ROM: strobes and pattern commands map nothing",
       {.mapper = 134, .prg_count = 2, .chr_count = 0},
       Steps({Port(0, 0), Port(4, 7), {Write(0x4016, 1), Write(0x4016, 0)}}),
       {.ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

// The two runs must stay in this order, since the second expects the values the first stored.
// $4016 is neither the command nor the data port, so its write loads nothing new: program page 2
// and pattern page 3 can only come from the registers kept across the load.
TEST(PortBoard, Mapper134KeepsRegistersAcrossLoads) {
  RunBoardCase({"set 32 KB bank 2", k134, Steps({Port(0, 0), Port(5, 2)}), {.prg = Banks(8, 4)}});
  // Init maps the first banks; the first expansion write brings the kept ones back.
  RunBoardCase({"after reload",
                k134,
                {Check({.prg = {0, 1, 2, 3}, .ppu = kChr0}), Write(0x4016, 0)},
                {.prg = Banks(8, 4), .ppu = Banks(24)}});
}

constexpr CartSpec k135 = {.mapper = 135, .prg_count = 16, .chr_count = 16};  // CB 128

TEST(PortBoard, Mapper135) {
  // A 2 KB window shows bank 16 x r4 + 2 x r + (window AND 1), where r is the low three bits of
  // the window's own register. r0 = $0F counts as 7 and gives 14, or 1 KB banks 28 and 29; r3 = 3
  // gives 7, banks 14 and 15. With r4 = 1 and the others 0 the windows hold 16, 17, 16, 17. On the
  // smallest ROM r4 = 7 starts at 1 KB bank 224, which wraps to 0.
  const BoardCase cases[] = {
      {"power-on: first 32 KB, 2 KB banks 0, 1, 0, 1",
       k135,
       {},
       {.prg = {0, 1, 2, 3}, .ppu = {0, 1, 2, 3, 0, 1, 2, 3}}},
      {"command 5: 7 selects the first 32 KB, 9 bank 2",
       k135,
       Steps({Port(5, 3), Port(5, 7), {Check({.prg = {0, 1, 2, 3}})}, Port(5, 9)}),
       {.prg = Banks(8, 4)}},
      {"command 7: (v >> 1) & 3 -> 2, 0, 1, 2",
       k135,
       Steps({Port(7, 0), {Check({.mirror = 2})}, Port(7, 2), {Check({.mirror = 0})}, Port(7, 4),
              {Check({.mirror = 1})}, Port(7, 6)}),
       {.mirror = 2}},
      {"r4 = 1: banks 32, 33 at $0000 and 34, 35 at $0800",
       k135,
       Port(4, 1),
       {.ppu = {32, 33, 34, 35, 32, 33, 34, 35}}},
      {"registers 0-3, three bits each; command 6 does nothing",
       k135,
       Steps({Port(0, 0x0F), Port(1, 1), Port(2, 2), Port(3, 3), Port(4, 0), Port(6, 5)}),
       // 2 KB banks 14, 3, 4, 7.
       {.prg = {0, 1, 2, 3}, .ppu = {28, 29, 6, 7, 8, 9, 14, 15}}},
      {"decode & $4101: $5100 / $5101 reach the port",
       k135,
       Port(4, 1, 0x5100, 0x5101),
       {.ppu = {32, 33, 34, 35, 32, 33, 34, 35}}},
      {"pattern banks wrap on the smallest pattern ROM",
       {.mapper = 135, .prg_count = 1, .chr_count = 1},
       Steps({Port(4, 7), Port(5, 1)}),
       {.prg = {0, 1, 0, 1}, .ppu = {0, 1, 2, 3, 0, 1, 2, 3}}},
      {"no pattern ROM at load and after pattern commands",
       {.mapper = 135, .prg_count = 2, .chr_count = 0},
       Steps({{Check({.ppu = kRamPages})}, Port(0, 3), Port(4, 1)}),
       {.ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

}  // namespace
