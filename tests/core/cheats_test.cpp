// Game Genie codes: the decoder against codes worked out by hand from the
// letter table and the bit layout, and the codes applied to a program of
// ours (tests/asm/cheat_target.s) as data reads and as instruction bytes.
#include "core/cheats.h"

#include <gtest/gtest.h>

#include <string>

#include "core/frame.h"
#include "core/host.h"
#include "core/machine.h"
#include "tests/support/cart.h"

namespace {

TEST(CheatDecoder, CodesGiveTheirAddressValueAndCompare) {
  struct Case {
    const char* text;
    CheatCode code;
  };
  const Case cases[] = {
      {"GOSSIP", {0xD1DD, 0x14, 0, false}},
      {"GOISIP", {0xD1DD, 0x14, 0, false}},  // the third letter's length bit is no address bit
      {"SXIOPO", {0x91D9, 0xAD, 0, false}},
      {"sxiopo", {0x91D9, 0xAD, 0, false}},
      {"AAAAAA", {0x8000, 0x00, 0, false}},
      {"NNNNNN", {0xFFFF, 0xFF, 0, false}},
      {"SLXPLOVS", {0x9123, 0xBD, 0xDE, true}},
      {"AAAAAAAA", {0x8000, 0x00, 0x00, true}},
      {"NNNNNNNN", {0xFFFF, 0xFF, 0xFF, true}},
      // Value bit 3 from the last letter, compare bit 3 from the sixth.
      {"AAAAAEAE", {0x8000, 0x08, 0x08, true}},
      {"AAAAAEAA", {0x8000, 0x00, 0x08, true}},
  };
  for (const Case& c : cases) {
    CheatCode code{};
    ASSERT_TRUE(DecodeCheat(c.text, &code)) << c.text;
    EXPECT_EQ(code, c.code) << c.text << ": $" << std::hex << code.address << " " << int(code.value) << " "
                            << int(code.compare);
  }
}

TEST(CheatDecoder, RefusesOtherLengthsAndLetters) {
  for (const char* text : {"", "GOSSI", "GOSSIPP", "GOSSIPPPP", "GOSSIB", "GOSS P", "GOSSI1", "SLXPLOVQ"}) {
    CheatCode code{};
    EXPECT_FALSE(DecodeCheat(text, &code)) << text;
  }
}

class CheatsOnProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    SetHost(nullptr);
    ASSERT_EQ(LoadCartridge(TestRom("cheat_target").c_str()), 0);
    RunFrame();
  }
  void TearDown() override { ClearCheats(); }
  // $10 (the data byte) and $11 (the operand) after the next frame.
  std::pair<int, int> Next() {
    RunFrame();
    return {WorkRam[0x10], WorkRam[0x11]};
  }
};

TEST_F(CheatsOnProgram, CodesChangeDataReadsAndInstructionBytes) {
  EXPECT_EQ(Next(), std::make_pair(0x11, 0x22));
  CheatCode data{}, operand{};
  ASSERT_TRUE(DecodeCheat("AAAAAA", &data));  // $8000 := $00
  operand = {0x800B, 0x5A, 0, false};
  const CheatCode both[] = {data, operand};
  SetActiveCheats(both);
  EXPECT_EQ(Next(), std::make_pair(0x00, 0x5A));
  const CheatCode only_operand[] = {operand};
  SetActiveCheats(only_operand);
  EXPECT_EQ(Next(), std::make_pair(0x11, 0x5A));
  ClearCheats();
  EXPECT_EQ(Next(), std::make_pair(0x11, 0x22));
}

TEST_F(CheatsOnProgram, EightLetterCodeOnlyWhenTheByteMatchesItsCompare) {
  const CheatCode matching[] = {{0x800B, 0x5A, 0x22, true}, {0x8000, 0x77, 0x11, true}};
  SetActiveCheats(matching);
  EXPECT_EQ(Next(), std::make_pair(0x77, 0x5A));
  const CheatCode other[] = {{0x800B, 0x5A, 0x23, true}, {0x8000, 0x77, 0x10, true}};
  SetActiveCheats(other);
  EXPECT_EQ(Next(), std::make_pair(0x11, 0x22));
}

TEST_F(CheatsOnProgram, LoadingACartridgeDropsTheCodes) {
  const CheatCode code[] = {{0x800B, 0x5A, 0, false}};
  SetActiveCheats(code);
  ASSERT_EQ(LoadCartridge(TestRom("cheat_target").c_str()), 0);
  RunFrame();
  EXPECT_EQ(Next(), std::make_pair(0x11, 0x22));
  EXPECT_EQ(CheatWindows, 0);
}

}  // namespace
