// The Cheats dialog through the headless backend: codes added (a bad one
// refused with a note), switched off, deleted, kept beside the cartridge's
// save and worked by the machine from the cartridge's next start.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/cheats.h"
#include "cpu/cpu.h"
#include "tests/wm50/app_fixture.h"

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class CheatsDialogTest : public AppTest {
 protected:
  void TearDown() override {
    AppTest::TearDown();
    ClearCheats();
  }
  // cheat_target's work RAM bytes, read with the game paused.
  std::pair<int, int> Bytes() {
    PauseEmulation();
    std::pair<int, int> bytes{WorkRam[0x10], WorkRam[0x11]};
    ResumeEmulation();
    return bytes;
  }
  std::string Copy() {
    std::string path = dir_ + "/cheat_target.nes";
    WriteFile(path, ReadFileBytes(TestRom("cheat_target")));
    return path;
  }
};

TEST_F(CheatsDialogTest, CodesAddedSwitchedAndKeptPerCartridge) {
  const std::string cart = Copy();
  StartOn(cart);
  EXPECT_EQ(Bytes(), std::make_pair(0x11, 0x22));

  std::string note, row0, toggle1;
  headless::QueueDialogScript(IDD_CHEATS, [&](DialogHandle d) {
    SetDlgItemText(d, IDC_CHEATNEW, "GOSSIQ");  // no such letter
    headless::DialogCommand(d, IDC_CHEATADD);
    note = GetDlgItemText(d, IDC_CHEATNOTE);
    SetDlgItemText(d, IDC_CHEATNEW, " aaaaaa ");  // $8000 := $00
    headless::DialogCommand(d, IDC_CHEATADD);
    SetDlgItemText(d, IDC_CHEATNEW, "GOSSIP");
    headless::DialogCommand(d, IDC_CHEATADD);
    headless::DialogCommand(d, IDC_CHEATTOGGLE + 1);  // GOSSIP off
    row0 = GetDlgItemText(d, IDC_CHEATCODE + 0);
    toggle1 = GetDlgItemText(d, IDC_CHEATTOGGLE + 1);
    headless::DialogCommand(d, IDOK);
  });
  PauseEmulation();
  CheatsDialog(nullptr);
  ResumeEmulation();
  EXPECT_EQ(note, "ｺｰﾄﾞが正しくありません (6文字か8文字)");
  EXPECT_EQ(row0, "AAAAAA");
  EXPECT_EQ(toggle1, "OFF");
  WaitForFrames(2);
  EXPECT_EQ(Bytes(), std::make_pair(0x00, 0x22));
  EXPECT_EQ(ReadText(CheatFilePath(cart)), "AAAAAA on\nGOSSIP off\n");

  // The next start of the cartridge reads them again.
  StopEmulation();
  ClearCheats();
  ASSERT_TRUE(StartEmulation());
  WaitForFrames(2);
  EXPECT_EQ(CartridgeCheats(), (std::vector<CheatEntry>{{"AAAAAA", true}, {"GOSSIP", false}}));
  EXPECT_EQ(Bytes(), std::make_pair(0x00, 0x22));

  // Cancel changes nothing; deleting both removes the file.
  headless::QueueDialogScript(IDD_CHEATS, [&](DialogHandle d) {
    headless::DialogCommand(d, IDC_CHEATDELETE + 0);
    headless::DialogCommand(d, IDCANCEL);
  });
  PauseEmulation();
  CheatsDialog(nullptr);
  ResumeEmulation();
  EXPECT_EQ(CartridgeCheats().size(), 2u);
  headless::QueueDialogScript(IDD_CHEATS, [&](DialogHandle d) {
    headless::DialogCommand(d, IDC_CHEATDELETE + 0);
    row0 = GetDlgItemText(d, IDC_CHEATCODE + 0);
    headless::DialogCommand(d, IDC_CHEATDELETE + 0);
    headless::DialogCommand(d, IDOK);
  });
  PauseEmulation();
  CheatsDialog(nullptr);
  ResumeEmulation();
  EXPECT_EQ(row0, "GOSSIP");
  WaitForFrames(2);
  EXPECT_EQ(Bytes(), std::make_pair(0x11, 0x22));
  EXPECT_FALSE(std::filesystem::exists(CheatFilePath(cart)));
}

TEST(CheatFile, ReadsCodesAndSkipsLinesWithout) {
  EXPECT_EQ(ParseCheatFile("sxiopo on\n\n# notes\nGOSSIP off\r\nBADCODE on\nSLXPLOVS\n"),
            (std::vector<CheatEntry>{{"SXIOPO", true}, {"GOSSIP", false}, {"SLXPLOVS", true}}));
  const std::vector<CheatEntry> cheats = {{"SXIOPO", false}, {"SLXPLOVS", true}};
  EXPECT_EQ(ParseCheatFile(FormatCheatFile(cheats)), cheats);
}

TEST_F(CheatsDialogTest, EnglishLabels) {
  LanguageSetting = kLanguageEnglish;
  ApplyLanguageSetting();
  StartOn(Copy());
  std::string caption, add, note;
  headless::QueueDialogScript(IDD_CHEATS, [&](DialogHandle d) {
    caption = headless::DialogTemplate(d)->caption;
    for (const auto& c : headless::DialogTemplate(d)->controls) {
      if (c.id == IDC_CHEATADD) add = c.text;
    }
    SetDlgItemText(d, IDC_CHEATNEW, "ABC");
    headless::DialogCommand(d, IDC_CHEATADD);
    note = GetDlgItemText(d, IDC_CHEATNOTE);
    headless::DialogCommand(d, IDCANCEL);
  });
  PauseEmulation();
  CheatsDialog(nullptr);
  ResumeEmulation();
  EXPECT_EQ(caption, "Cheats");
  EXPECT_EQ(add, "Add");
  EXPECT_EQ(note, "Not a code (six or eight letters)");
}

}  // namespace
