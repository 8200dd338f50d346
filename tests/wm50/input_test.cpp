// The second player's keys, turbo buttons and the function keys the player
// binds: their dialogs, the pads they drive, and the settings that keep them.
#include <fstream>

#include "tests/wm50/app_fixture.h"

namespace {

class InputTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    for (auto& k : KeyMap2) k = 0;
    for (auto& p : TurboKeys) p[0] = p[1] = 0;
    for (int f = 0; f < kFunctionKeyCount; f++) FunctionKeys[f] = kDefaultFunctionKeys[f];
    SetDefaultPadBindings();
  }
  void TearDown() override {
    for (int f = 0; f < kFunctionKeyCount; f++) FunctionKeys[f] = kDefaultFunctionKeys[f];
    for (auto& k : KeyMap2) k = 0;
    for (auto& p : TurboKeys) p[0] = p[1] = 0;
    AppTest::TearDown();
  }
};

u32 Sample(int pad) {
  u32 pads[2] = {0, 0}, system = 0;
  AppSampleButtons(&pads[0], &pads[1], &system);
  return pads[pad];
}

TEST_F(InputTest, ThePlayerTwoDialogBindsPadTwoKeysControllerButtonsAndTurbo) {
  std::vector<std::string> rows;
  headless::QueueDialogScript(IDD_CAPTURE, [](DialogHandle) { headless::DialogKey('I'); });
  headless::QueueDialogScript(IDD_CAPTURE, [](DialogHandle) {
    headless::DialogKey(ControllerButtonCode(1, kPadWest));  // the second pad's west button
  });
  headless::QueueDialogScript(IDD_CAPTURE, [](DialogHandle) { headless::DialogKey('K'); });
  headless::QueueDialogScript(IDD_KEYS_P2, [&](DialogHandle d) {
    headless::DialogCommand(d, IDC_KEYASSIGN + 4);  // Up: I
    headless::DialogCommand(d, IDC_KEYASSIGN + 0);  // A: the west button
    headless::DialogCommand(d, IDC_KEYASSIGN + 8);  // Turbo A: K
    for (int j = 0; j < 10; j++) rows.push_back(GetDlgItemText(d, IDC_KEYTEXT + j));
    headless::DialogCommand(d, IDOK);
  });
  PlayerTwoKeysDialog(nullptr);
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[0], "A :\tPad 2 West");
  EXPECT_EQ(rows[4], "Up :\tI");
  EXPECT_EQ(rows[1], "B :\t-");
  EXPECT_EQ(rows[8], "ﾀｰﾎﾞ A :\tK");
  EXPECT_EQ(KeyMap2[4], u32('I'));
  EXPECT_EQ(TurboKeys[1][0], u32('K'));

  // Pad 2 follows them; pad 1 does not. (The capture's presses go first.)
  PlatformReleaseAllKeys();
  PlatformKeyEvent('I', true);
  EXPECT_EQ(Sample(1), 0x10u);
  EXPECT_EQ(Sample(0), 0u);
  PlatformKeyEvent('I', false);
  // The west button is pad 2's A now, in the place of its east button.
  PlatformKeyEvent(ControllerButtonCode(1, kPadWest), true);
  EXPECT_EQ(Sample(1), 0x01u);
  PlatformKeyEvent(ControllerButtonCode(1, kPadWest), false);
  PlatformKeyEvent(ControllerButtonCode(1, kPadEast), true);
  EXPECT_EQ(Sample(1), 0u);
  PlatformKeyEvent(ControllerButtonCode(1, kPadEast), false);
  Sample(1);  // the press mark goes
  // Turbo A held: A goes down and up every other two frames.
  PlatformKeyEvent('K', true);
  std::string pattern;
  for (int i = 0; i < 8; i++) {
    bool phase = TurboPhase(FramesSampled.load());
    u32 bits = Sample(1);
    EXPECT_EQ(bits, phase ? 1u : 0u) << i;
    pattern += bits ? '1' : '0';
  }
  PlatformKeyEvent('K', false);
  EXPECT_TRUE(pattern == "11001100" || pattern == "10011001" || pattern == "00110011" ||
              pattern == "01100110")
      << pattern;
}

TEST_F(InputTest, FunctionKeysAreTheOnesThePlayerBinds) {
  std::string row, note;
  headless::QueueDialogScript(IDD_CAPTURE, [](DialogHandle) { headless::DialogKey(0x72); });  // F3
  headless::QueueDialogScript(IDD_CAPTURE, [](DialogHandle) { headless::DialogKey('Z'); });
  headless::QueueDialogScript(IDD_KEYS_MORE, [&](DialogHandle d) {
    headless::DialogCommand(d, IDC_KEYASSIGN + 2 + kFnSaveState);  // save state: F3
    row = GetDlgItemText(d, IDC_KEYTEXT + 2 + kFnSaveState);
    headless::DialogCommand(d, IDC_KEYASSIGN + 0);  // turbo A: Z, which is B's
    note = GetDlgItemText(d, IDC_KEYNOTE);
    headless::DialogCommand(d, IDOK);
  });
  MoreKeysDialog(nullptr);
  EXPECT_EQ(row, "ｽﾃｰﾄｾｰﾌﾞ :\tF3");
  EXPECT_EQ(note, "");  // Z works no function
  EXPECT_EQ(FunctionKeys[kFnSaveState], 0x72u);
  EXPECT_EQ(TurboKeys[0][0], u32('Z'));
  EXPECT_STREQ(FunctionOfKey(0x72), "ｽﾃｰﾄｾｰﾌﾞ");
  EXPECT_EQ(FunctionOfKey(kSaveStateKey), nullptr);

  std::string cart = WriteLoopCart("game.nes");
  StartOn(cart);
  headless::SendMessage(MainWindow, WM_KEYDOWN, kSaveStateKey, 0);  // F5: nothing now
  EXPECT_EQ(headless::WindowTitle(MainWindow), "Corvane - game.nes");
  headless::SendMessage(MainWindow, WM_KEYDOWN, 0x72, 0);
  EXPECT_EQ(headless::WindowTitle(MainWindow),
            "Corvane - game.nes - state " + std::to_string(CurrentStateSlot()) + " saved");
  // Kept with the desktop's values, and read back.
  headless::OpenMenu(MainWindow, 0);
  headless::ChooseCommand(MainWindow, IDM_EXIT);
  headless::PumpMessages();
  std::ifstream in(RegistryFilePath());
  std::string registry((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* line : {"\"Key Save state\"=dword:00000072", "\"Turbo A\"=dword:0000005a",
                           "\"P2 A\"=dword:00000000", "\"Key Rewind\"=dword:00000008"}) {
    EXPECT_NE(registry.find(line), std::string::npos) << line;
  }
  FunctionKeys[kFnSaveState] = kSaveStateKey;
  TurboKeys[0][0] = 0;
  LoadSettings();
  EXPECT_EQ(FunctionKeys[kFnSaveState], 0x72u);
  EXPECT_EQ(TurboKeys[0][0], u32('Z'));
}

}  // namespace
