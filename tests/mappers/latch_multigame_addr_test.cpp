// Multi-game boards latched from the written address (200, 201, 202, 225,
// 227, 228, 229, 231, 235, 242, 255): the address fields, the fixed power-on
// windows that must wrap on small images, mapper 235's unmapped selections
// and mapper 255's nibble RAM.
#include <gtest/gtest.h>

#include "mappers/board_ram.h"
#include "tests/support/board_kit.h"

namespace {

// The constant exists for its initializer, which registers the address and size of mapper 235's
// fill page before the tests run. The 235 rows then expect kBoardMemoryTag for windows that show
// this page instead of a program bank.
[[maybe_unused]] const bool kFillPageRegistered =
    AllowBoardMemory(235, Mapper235FillPage().data(), Mapper235FillPage().size());



// The data byte is 0 throughout because only the address counts. On 200 the low three bits pick
// both banks and bit 3 the arrangement: $FFFA ends in binary 1010, so unit 2 and horizontal, even
// with a vertical header. On 201 bit 3 must be set or page 0 is mapped.
TEST(AddressLatchedMultiGame, Mappers200And201) {
  const BoardCase cases[] = {
      {"200: power-on first 16 KB twice", {.mapper = 200, .prg_count = 8, .chr_count = 8}, {},
       {.prg = {0, 1, 0, 1}, .ppu = kRomChr0}},
      {"200: $8005: 16 KB unit 5 twice, pattern page 5, vertical",
       {.mapper = 200, .prg_count = 8, .chr_count = 8},
       {Write(0x8005, 0)},
       {.prg = {10, 11, 10, 11}, .ppu = ChrRun(40), .mirror = 1}},
      {"200: $FFFA: unit 2, horizontal",
       {.mapper = 200, .prg_count = 8, .chr_count = 8, .vertical = true},
       {Write(0xFFFA, 0)},
       {.prg = {4, 5, 4, 5}, .ppu = ChrRun(16), .mirror = 0}},
      {"201: $8003 (bit 3 clear) maps page 0; $800B page 3",
       {.mapper = 201, .prg_count = 8, .chr_count = 4},
       {Write(0x8003, 0), Check({.prg = {0, 1, 2, 3}, .ppu = kRomChr0}), Write(0x800B, 0)},
       {.prg = {12, 13, 14, 15}, .ppu = ChrRun(24), .mirror = 0}},
  };
  RunBoardCases(cases);
}

// Here s is address bits 1-3 and bit 0 selects horizontal. $4016 ends in 6, so s = 3: unit 3 twice
// and pattern bank 3. $800C gives s = 6 and a full 32 KB, banks 12-15. Decoding must therefore
// start below $8000.
TEST(AddressLatchedMultiGame, Mapper202) {
  constexpr CartSpec k = {.mapper = 202, .prg_count = 8, .chr_count = 8};
  // Power-on asks for banks 12-15, which wrap mod 6 to 0-3 on 48 KB and mod 2 to 0, 1, 0, 1 on 16
  // KB.
  const BoardCase cases[] = {
      {"power-on: banks 12-15 of a 128 KB image", k, {}, {.prg = {12, 13, 14, 15}, .ppu = kRomChr0}},
      {"the controller strobe $4016 selects s = 3, 16 KB twice, vertical",
       k,
       {Write(0x4016, 0)},
       {.prg = {6, 7, 6, 7}, .ppu = ChrRun(24), .mirror = 1}},
      {"$800C: 32 KB from unit 6; $8001: unit 0 twice, horizontal",
       k,
       {Write(0x800C, 0), Check({.prg = {12, 13, 14, 15}, .ppu = ChrRun(48), .mirror = 1}),
        Write(0x8001, 0)},
       {.prg = {0, 1, 0, 1}, .ppu = kRomChr0, .mirror = 0}},
      {"the expansion area decodes the same", k, {Write(0x5006, 0)},
       {.prg = {6, 7, 6, 7}, .ppu = ChrRun(24)}},
      {"48 KB image: the power-on banks wrap", {.mapper = 202, .prg_count = 3, .chr_count = 1},
       {},
       {.prg = {0, 1, 2, 3}}},
      {"16 KB image without pattern ROM", {.mapper = 202, .prg_count = 1, .chr_count = 0},
       {Check({.prg = {0, 1, 0, 1}}), Write(0x800E, 0)},
       {.prg = {0, 1, 0, 1}, .ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

// Address bits from 6 up hold the 16 KB unit, the low bits the pattern page, bit 12 selects 16 KB
// mode and bit 13 horizontal. $A08A gives unit 2, which in 32 KB mode is page 1, and pattern page
// $0A = 10.
TEST(AddressLatchedMultiGame, Mapper225) {
  constexpr CartSpec k = {.mapper = 225, .prg_count = 8, .chr_count = 16};
  const BoardCase cases[] = {
      {"$D0C0: 16 KB unit 3 twice, pattern page 0, vertical",
       k,
       {Write(0xD0C0, 0)},
       {.prg = {6, 7, 6, 7}, .ppu = kRomChr0, .mirror = 1}},
      {"$A08A: 32 KB page 1, pattern page 10, horizontal",
       k,
       {Write(0xA08A, 0)},
       {.prg = {4, 5, 6, 7}, .ppu = ChrRun(80), .mirror = 0}},
  };
  RunBoardCases(cases);
}

// The unit comes from address bits 2-6, with bit 8 worth 32 more, and a block is eight units.
// $8362 gives 24 + 32 = 56, so banks 112 and 113; bit 9 then puts the last unit of that block, 63,
// at $C000. Bit 7 set skips this step, as $8288 shows although its bit 9 is set too.
TEST(AddressLatchedMultiGame, Mapper227) {
  const BoardCase cases[] = {
      {"$8008: unit 2 twice, then bit 7 clear puts the block's first 16 KB at $C000",
       {.mapper = 227, .prg_count = 16, .chr_count = 0},
       {Write(0x8008, 0)},
       {.prg = {4, 5, 0, 1}, .mirror = 1}},
      {"$8209: 32 KB page 1, then bit 9 puts the block's last 16 KB at $C000",
       {.mapper = 227, .prg_count = 16, .chr_count = 0},
       {Write(0x8209, 0)},
       {.prg = {4, 5, 14, 15}}},
      {"$8288: bit 7 set leaves $C000 as the 16 KB selection placed it",
       {.mapper = 227, .prg_count = 16, .chr_count = 0},
       {Write(0x8288, 0)},
       {.prg = {4, 5, 4, 5}}},
      {"$8362 on 1 MB: page $1C from address bit 8, last 16 KB of its block, horizontal",
       {.mapper = 227, .prg_count = 64, .chr_count = 0},
       {Write(0x8362, 0)},
       {.prg = {112, 113, 126, 127}, .mirror = 0}},
  };
  RunBoardCases(cases);
}

// t is address bits 11-12 and picks a 512 KB chip; bit 5 selects 16 KB mode. $8860 gives 32 + 1 =
// unit 33, banks 66 and 67. The pattern page joins the low address nibble to two data bits: $A005
// with 2 is 5 x 4 + 2 = 22, starting at 176.
TEST(AddressLatchedMultiGame, Mapper228) {
  const BoardCase cases[] = {
      {"$9020 (t = 2, q stays 0): 16 KB unit 0 twice",
       {.mapper = 228, .prg_count = 64, .chr_count = 8},
       {Write(0x9020, 0)},
       {.prg = {0, 1, 0, 1}, .ppu = kRomChr0, .mirror = 1}},
      {"$8860 (t = 1, bit 6): 16 KB unit $21 twice; data bits pick pattern page 3",
       {.mapper = 228, .prg_count = 64, .chr_count = 8},
       {Write(0x8860, 3)},
       {.prg = {66, 67, 66, 67}, .ppu = ChrRun(24)}},
      {"$9800 (t = 3): 32 KB page $20",
       {.mapper = 228, .prg_count = 96, .chr_count = 8},
       {Write(0x9800, 0)},
       {.prg = {128, 129, 130, 131}}},
      {"$A005 with data 2: pattern page 22, horizontal",
       {.mapper = 228, .prg_count = 8, .chr_count = 32},
       {Write(0xA005, 2)},
       {.prg = {0, 1, 2, 3}, .ppu = ChrRun(176), .mirror = 0}},
  };
  RunBoardCases(cases);
}

// The low five bits pick one unit for both memories, and bit 5 selects horizontal. $8021 holds 1
// there, which restores the power-on windows instead of mapping unit 1 twice.
TEST(AddressLatchedMultiGame, Mapper229) {
  const BoardCase cases[] = {
      {"$801F: unit 31 twice and pattern page 31; $8001 restores the first 32 KB and 8 KB",
       {.mapper = 229, .prg_count = 32, .chr_count = 32},
       {Write(0x801F, 0), Check({.prg = {62, 63, 62, 63}, .ppu = ChrRun(248), .mirror = 1}),
        Write(0x8021, 0)},
       {.prg = {0, 1, 2, 3}, .ppu = kRomChr0, .mirror = 0}},
      {"16 KB image without pattern ROM: the restore wraps and leaves PpuRam",
       {.mapper = 229, .prg_count = 1, .chr_count = 0},
       {Write(0x8003, 0), Write(0x8000, 0)},
       {.prg = {0, 1, 0, 1}, .ppu = kRamPages}},
  };
  RunBoardCases(cases);
}

// On 231 q comes from address bit 1 up, bit 5 selects 32 KB and bit 7 horizontal, so $8022 and
// $8082 share q = 1 but differ in size. On 242 bit 0 must be set for the write to count, and the
// page starts at bit 3: $F9 shifted right by 3 is 31.
TEST(AddressLatchedMultiGame, Mappers231And242) {
  const BoardCase cases[] = {
      {"231: $8022: 32 KB from q = 1, vertical",
       {.mapper = 231, .prg_count = 8, .chr_count = 1},
       {Write(0x8022, 0)},
       {.prg = {4, 5, 6, 7}, .mirror = 1}},
      {"231: $8082: bit 5 clear repeats the first 16 KB, horizontal",
       {.mapper = 231, .prg_count = 8, .chr_count = 1},
       {Write(0x8082, 0)},
       {.prg = {4, 5, 4, 5}, .mirror = 0}},
      {"242: $8008 does nothing; $8009 maps page 1",
       {.mapper = 242, .prg_count = 64, .chr_count = 0},
       {Write(0x8008, 0), Check({.prg = {0, 1, 2, 3}}), Write(0x8009, 0)},
       {.prg = {4, 5, 6, 7}, .mirror = 0}},
      {"242: $80F9 maps page 31", {.mapper = 242, .prg_count = 64, .chr_count = 0},
       {Write(0x80F9, 0)},
       {.prg = {124, 125, 126, 127}}},
  };
  RunBoardCases(cases);
}

// r is address bits 8-9, and the image size decides which values of r are mapped. On 2 MB $8205
// gives 5 OR $20 = 37, so the first bank is 37 x 4 = 148; on 3 MB $8305 gives 5 OR $40 = 69, so
// 276. On 128 KB, page 5 asks for banks 20-23, which wrap mod 16 to 4-7.
TEST(AddressLatchedMultiGame, Mapper235) {
  // With bit 11 set, page 5 splits into units 10 and 11, and bit 12 chooses between them: $8805
  // repeats banks 20 and 21, $9805 repeats 22 and 23.
  const BoardCase cases[] = {
      {"1 MB: a AND $300 != 0 reads $FF everywhere",
       {.mapper = 235, .prg_count = 64, .chr_count = 0},
       {Write(0x8100, 0), Read(0x8000, 0xFF), Read(0xFFFF, 0xFF)},
       {.prg = {kBoardMemoryTag, kBoardMemoryTag, kBoardMemoryTag, kBoardMemoryTag}}},
      {"1 MB: 32 KB page 5, then 16 KB units by bit 12",
       {.mapper = 235, .prg_count = 64, .chr_count = 0},
       {Write(0x8005, 0), Check({.prg = {20, 21, 22, 23}}), Write(0x8805, 0),
        Check({.prg = {20, 21, 20, 21}}), Write(0x9805, 0)},
       {.prg = {22, 23, 22, 23}}},
      {"name tables: bit 10 one screen, else bit 13",
       {.mapper = 235, .prg_count = 64, .chr_count = 0},
       {Write(0xA400, 0), Check({.mirror = 3}), Write(0xA000, 0), Check({.mirror = 0}),
        Write(0x8000, 0)},
       {.mirror = 1}},
      {"2 MB: r = $200 maps page 5 OR $20; r = $300 is unmapped",
       {.mapper = 235, .prg_count = 128, .chr_count = 0},
       {Write(0x8205, 0), Check({.prg = {148, 149, 150, 151}}), Write(0x8305, 0)},
       {.prg = {kBoardMemoryTag, kBoardMemoryTag, kBoardMemoryTag, kBoardMemoryTag}}},
      {"3 MB: r = $300 maps page 5 OR $40; r = $100 is unmapped",
       {.mapper = 235, .prg_count = 192, .chr_count = 0},
       {Write(0x8305, 0), Check({.prg = {276, 277, 278, 279}}), Write(0x8105, 0),
        Read(0xC000, 0xFF)},
       {.prg = {kBoardMemoryTag}}},
      {"other sizes: never unmapped, the page wraps",
       {.mapper = 235, .prg_count = 8, .chr_count = 0},
       {Write(0x8305, 0)},
       {.prg = {4, 5, 6, 7}}},
  };
  RunBoardCases(cases);
}

// Bit 14 adds 64 to the program unit and to the pattern page. $C0C5 gives unit 3 + 64 = 67, whose
// 32 KB page 33 starts at bank 132, and pattern page 5 + 64 = 69, which starts at 552.
TEST(AddressLatchedMultiGame, Mapper255) {
  // Only the low nibble is stored, so $37 reads back as 7, and $5805 and $5FFD reach the same cell
  // as $5801. Below $5800 nothing is stored: $57FD reads its own high address byte, and the $0C
  // written there must not disturb the cell.
  const BoardCase cases[] = {
      {"power-on: vertical", {.mapper = 255, .prg_count = 8, .chr_count = 8}, {},
       {.prg = {0, 1, 2, 3}, .ppu = kRomChr0, .mirror = 1}},
      {"nibble RAM at $5800-$5FFF, four cells by a AND 3",
       {.mapper = 255, .prg_count = 8, .chr_count = 8},
       {Write(0x5801, 0x37), Read(0x5801, 0x07), Read(0x5805, 0x07), Read(0x5FFD, 0x07),
        Read(0x5800, 0x00), Write(0x57FD, 0x0C), Read(0x5FFD, 0x07), Read(0x5000, 0x50),
        Read(0x57FD, 0x57)},
       {.prg = {0, 1, 2, 3}, .ppu = kRomChr0}},
      {"bit 14 selects the outer half for program and pattern",
       {.mapper = 255, .prg_count = 128, .chr_count = 128},
       {Write(0xC0C5, 0)},
       {.prg = {132, 133, 134, 135}, .ppu = ChrRun(552), .mirror = 1}},
      {"$B040: 16 KB unit 1 twice, horizontal",
       {.mapper = 255, .prg_count = 8, .chr_count = 8},
       {Write(0xB040, 0)},
       {.prg = {2, 3, 2, 3}, .ppu = kRomChr0, .mirror = 0}},
  };
  RunBoardCases(cases);
}

}  // namespace
