// Settings in the registry and the key configuration dialog.
#include <filesystem>
#include <fstream>

#include "tests/wm50/app_fixture.h"

namespace {

// Checks what LoadSettings and SaveSettings do to the global settings, and how the key
// configuration dialog edits KeyMap. The registry tests plant raw values or call SaveSettings, set
// the globals to something else, then load, so that what a load took and what it left alone both
// show. The dialog tests queue scripts first, because a script runs inside the call that opens its
// dialog, and check KeyMap once that call has returned. An assignment opens a capture dialog
// within the configuration dialog, so such tests queue a script for each.
void StoreDword(const char* keyPath, const char* name, u32 value) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, keyPath, 0, "", REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(key, name, 0, REG_DWORD, &value, sizeof value), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

// Stores a value of any length, so that a test can plant one that is not the four bytes of a u32.
void StoreBytes(const char* keyPath, const char* name, std::vector<u8> bytes) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, keyPath, 0, "", REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(key, name, 0, REG_BINARY, bytes.data(), u32(bytes.size())),
            ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

// Registry text split into the handheld's keys and the desktop's own
// (Software\Corvane and below), each block kept whole.
std::pair<std::string, std::string> SplitDesktopKeys(const std::string& text) {
  std::string handheld, desktop;
  // The closing bracket matters: without it the prefix would also match Software\Corvane2003, and
  // the handheld's blocks would land in the desktop's text.
  const std::string ours = "[HKEY_CURRENT_USER\\Software\\Corvane]";
  const std::string oursBelow = "[HKEY_CURRENT_USER\\Software\\Corvane\\";
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\n\n", pos);
    // The blank line stays with its block, so the joined blocks match the file byte for byte. A
    // last block without one runs to the end of the text.
    end = end == std::string::npos ? text.size() : end + 2;
    std::string block = text.substr(pos, end - pos);
    // rfind with position 0 can match only at the start of the block. The version line matches
    // neither prefix and so counts as the handheld's.
    bool isOurs = block.rfind(ours, 0) == 0 || block.rfind(oursBelow, 0) == 0;
    (isOurs ? desktop : handheld) += block;
    pos = end;
  }
  return {handheld, desktop};
}

class SettingsTest : public AppTest {
 protected:
  // The settings as the display open leaves them: default keys, then the
  // registry.
  void OpenWithDefaults() {
    // The window is made directly, without AppStartup, so no cartridge is needed to reach the code
    // that loads the settings.
    MainWindow = PlatformCreateWindow("Corvane", MainWindowProc);
    ASSERT_TRUE(OpenDisplayAndInput());
  }
};

TEST_F(SettingsTest, FirstRunUsesTheDefaultsAndTheFirstStopStoresAllTwelveValues) {
  // Set before the open and expected unchanged after it: with nothing stored, Sound keeps the
  // value it had.
  Sound = 1;
  OpenWithDefaults();
  EXPECT_EQ(FrameSkip, 0);
  EXPECT_EQ(Sound.load(), 1u);
  EXPECT_EQ(Clip, 0);
  // In KeyMap order: A, B, Select, Start, Up, Down, Left, Right, Exit. The final 0 means that Exit
  // has no key.
  const u32 defaults[9] = {0x58, 0x5A, 0xA1, 0x0D, 0x26, 0x28, 0x25, 0x27, 0};
  for (int j = 0; j < 9; j++) EXPECT_EQ(KeyMap[j], defaults[j]) << KeyNames[j];
  // Opening may read the registry but must not write it; the file first appears with the stop
  // below.
  ASSERT_FALSE(std::filesystem::exists(RegistryFilePath()));

  StopEmulation();
  std::ifstream in(RegistryFilePath());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The desktop's own values live under a key of their own, apart from these.
  auto [handheld, desktop] = SplitDesktopKeys(text);
  EXPECT_NE(desktop.find("[HKEY_CURRENT_USER\\Software\\Corvane\\Desktop]\n"), std::string::npos)
      << desktop;
  EXPECT_NE(desktop.find("\"Pad1 A\"=dword:00000101\n\"Pad1 B\"=dword:00000100\n"),
            std::string::npos)
      << desktop;
  // Comparing the whole text pins the order of keys and values and the eight lower-case hex
  // digits, as in 0x5A stored as 0000005a. It also pins the empty block for the parent key.
  EXPECT_EQ(handheld,
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_CURRENT_USER\\Software]\n\n"
            "[HKEY_CURRENT_USER\\Software\\Corvane2003]\n"
            "\"FrameSkip\"=dword:00000000\n\"Sound\"=dword:00000001\n\"Clip\"=dword:00000000\n\n"
            "[HKEY_CURRENT_USER\\Software\\Corvane2003\\Key]\n"
            "\"A\"=dword:00000058\n\"B\"=dword:0000005a\n\"Select\"=dword:000000a1\n"
            "\"Start\"=dword:0000000d\n\"Up\"=dword:00000026\n\"Down\"=dword:00000028\n"
            "\"Left\"=dword:00000025\n\"Right\"=dword:00000027\n\"Exit\"=dword:00000000\n\n");
}

TEST_F(SettingsTest, SavedSettingsComeBack) {
  FrameSkip = 5;
  Sound = 0;
  Clip = 1;
  // 0x101 and 0x102 do not fit in a byte: a save or load that narrowed the codes would bring them
  // back as 1 and 2.
  const u32 keys[9] = {'A', 'S', 0x101, 0x102, 0x26, 0x28, 0x25, 0x27, 'Q'};
  for (int j = 0; j < 9; j++) KeyMap[j] = keys[j];
  SaveSettings();
  // Each setting with a non-zero saved value is cleared and Sound goes from 0 to 1, so a load that
  // did nothing could not pass.
  FrameSkip = 0;
  Sound = 1;
  Clip = 0;
  for (auto& k : KeyMap) k = 0;
  LoadSettings();
  EXPECT_EQ(FrameSkip, 5);
  EXPECT_EQ(Sound.load(), 0u);
  EXPECT_EQ(Clip, 1);
  for (int j = 0; j < 9; j++) EXPECT_EQ(KeyMap[j], keys[j]) << KeyNames[j];
}

TEST_F(SettingsTest, StoredValuesAreTakenOnlyWhenUsable) {
  struct Case {
    const char* name;
    u32 stored;
    u16 frameSkip;
  } skips[] = {
      {"in range", 7, 7},
      {"low 16 bits in range", 65539, 3},
      {"above the menu's range", 8, 2},
      {"low 16 bits above the range", 0x1FFFF, 2},
  };
  for (const auto& c : skips) {
    SCOPED_TRACE(c.name);
    // Set again for each case, so a refused value shows as 2. The low 16 bits decide: 65539 is
    // 0x10003 and gives 3, while 0x1FFFF gives 0xFFFF, which is above 7 and is refused.
    FrameSkip = 2;
    StoreDword(kSettingsKey, "FrameSkip", c.stored);
    LoadSettings();
    EXPECT_EQ(FrameSkip, c.frameSkip);
  }

  // Clip takes the low 8 bits; Sound the whole word.
  StoreDword(kSettingsKey, "Clip", 0x101);
  // The low 16 bits of this value are all zero, so a load that narrowed Sound would turn it off.
  StoreDword(kSettingsKey, "Sound", 0x10000);
  LoadSettings();
  EXPECT_EQ(Clip, 1);
  EXPECT_EQ(Sound.load(), 0x10000u);

  // Key codes no key can have keep the default; 0 (no key) is taken.
  KeyMap[0] = 'X';
  KeyMap[1] = 'Z';
  KeyMap[2] = 0xA1;
  // Cut to 16 bits this would be 0, which is a usable value, so the check has to see the whole
  // word.
  StoreDword(kKeySettingsKey, "A", 0x10000);
  StoreDword(kKeySettingsKey, "B", 0);
  // The code is refused although 0x102 loads in the test above: codes over 0xFF are allowed, but
  // not this far.
  StoreDword(kKeySettingsKey, "Select", 0x200);
  LoadSettings();
  EXPECT_EQ(KeyMap[0], u32('X'));
  EXPECT_EQ(KeyMap[1], 0u);
  EXPECT_EQ(KeyMap[2], 0xA1u);
}

TEST_F(SettingsTest, ValuesOfAnotherSizeAreIgnoredWithoutSpoilingTheRest) {
  // The first four bytes alone would read as 1. FrameSkip staying at 4 shows that an oversized
  // value is dropped whole, not cut to fit.
  StoreBytes(kSettingsKey, "FrameSkip", {1, 0, 0, 0, 0, 0, 0, 0});
  StoreBytes(kSettingsKey, "Sound", {0, 0});
  StoreDword(kSettingsKey, "Clip", 1);
  StoreBytes(kKeySettingsKey, "A", {'Q', 0, 0, 0, 0});
  // Too short: copying the one byte over the low end of the old code would give 'W' instead of
  // 'Z'.
  StoreBytes(kKeySettingsKey, "B", {'W'});
  // Good values follow the bad ones under the same key, so a load that gave up at the first bad
  // size would miss them.
  StoreDword(kKeySettingsKey, "Select", 'E');
  StoreDword(kKeySettingsKey, "Exit", 'R');
  FrameSkip = 4;
  Sound = 1;
  KeyMap[0] = 'X';
  KeyMap[1] = 'Z';
  LoadSettings();
  EXPECT_EQ(FrameSkip, 4);
  EXPECT_EQ(Sound.load(), 1u);
  EXPECT_EQ(Clip, 1);
  EXPECT_EQ(KeyMap[0], u32('X'));
  EXPECT_EQ(KeyMap[1], u32('Z'));
  EXPECT_EQ(KeyMap[2], u32('E'));
  EXPECT_EQ(KeyMap[8], u32('R'));
}

// ---- Key configuration dialog ----------------------------------------------------------

class KeyDialogTest : public AppTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, so nothing it does to the settings can replace the keys set
    // below.
    AppTest::SetUp();
    const u32 keys[9] = {0x58, 0x5A, 0xA1, 0x0D, 0x26, 0x28, 0x25, 0x27, 0};
    for (int j = 0; j < 9; j++) KeyMap[j] = keys[j];
    for (int j = 0; j < 9; j++) before_[j] = KeyMap[j];
  }

  // Compares with the copy taken in SetUp, so it is of use only while a test has not changed
  // KeyMap itself.
  bool KeyMapUnchanged() const {
    for (int j = 0; j < 9; j++) {
      if (KeyMap[j] != before_[j]) return false;
    }
    return true;
  }

  u32 before_[9];
};

TEST_F(KeyDialogTest, RowsShowEachFunctionWithItsCode) {
  KeyMap[8] = 0x18B;
  std::vector<std::string> rows;
  std::uint32_t flags = 0;
  headless::QueueDialogScript(IDD_KEYCONFIG, [&](DialogHandle d) {
    // Flags and rows are read inside the script, while the dialog is open, and are checked after
    // it has closed.
    flags = headless::DialogInitFlags(d);
    for (int j = 0; j < 9; j++) rows.push_back(GetDlgItemText(d, IDC_KEYTEXT + j));
    headless::DialogCommand(d, IDCANCEL);
  });
  KeyConfigDialog(nullptr);
  EXPECT_EQ(flags, 13u);
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows[0], "A :\t0x58 (X)");
  EXPECT_EQ(rows[2], "Select :\t0xA1 (Right Shift)");
  EXPECT_EQ(rows[3], "Start :\t0xD (Return)");
  EXPECT_EQ(rows[8], "Exit :\t0x18B (Pad 2 Up)");
}

TEST_F(KeyDialogTest, OkStoresTheWorkingCopyAndCancelDropsIt) {
  // Cancel has to come first: an OK round would leave 'Q' in KeyMap, and the unchanged checks of
  // the next round would fail.
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    std::string assigned, deleted;
    // Queued ahead of time because the assign command below opens the capture dialog and needs its
    // answer at once.
    headless::QueueDialogScript(IDD_CAPTURE, [](DialogHandle) { headless::DialogKey('Q'); });
    headless::QueueDialogScript(IDD_KEYCONFIG, [&](DialogHandle d) {
      headless::DialogCommand(d, IDC_KEYASSIGN + 0);  // A: press Q
      headless::DialogCommand(d, IDC_KEYDELETE + 1);  // B: no key
      assigned = GetDlgItemText(d, IDC_KEYTEXT + 0);
      deleted = GetDlgItemText(d, IDC_KEYTEXT + 1);
      EXPECT_TRUE(KeyMapUnchanged());  // nothing reaches KeyMap before OK
      headless::DialogCommand(d, ok ? IDOK : IDCANCEL);
    });
    KeyConfigDialog(nullptr);
    EXPECT_EQ(assigned, "A :\t0x51 (Q)");
    EXPECT_EQ(deleted, "B :\t0x0");
    if (ok) {
      EXPECT_EQ(KeyMap[0], u32('Q'));
      EXPECT_EQ(KeyMap[1], 0u);
      for (int j = 2; j < 9; j++) EXPECT_EQ(KeyMap[j], before_[j]);
    } else {
      EXPECT_TRUE(KeyMapUnchanged());
    }
  }
}

TEST_F(KeyDialogTest, ACancelledCaptureLeavesTheRow) {
  std::string row;
  headless::QueueDialogScript(IDD_CAPTURE, [](DialogHandle d) { headless::DialogCommand(d, IDCANCEL); });
  headless::QueueDialogScript(IDD_KEYCONFIG, [&](DialogHandle d) {
    headless::DialogCommand(d, IDC_KEYASSIGN + 4);
    row = GetDlgItemText(d, IDC_KEYTEXT + 4);
    // OK rather than Cancel, so that a working copy altered by the cancelled capture would reach
    // KeyMap and be noticed.
    headless::DialogCommand(d, IDOK);
  });
  KeyConfigDialog(nullptr);
  EXPECT_EQ(row, "Up :\t0x26 (Up)");
  EXPECT_TRUE(KeyMapUnchanged());
  EXPECT_EQ(GXInputOpenCount(), 0);  // the capture closes the input it opened
}

TEST_F(KeyDialogTest, CaptureTakesTheKeyOnItsRelease) {
  u32 seenOnPress = 1;
  headless::QueueDialogScript(IDD_CAPTURE, [&](DialogHandle) {
    // A key held since before the dialog opened is not taken on its release.
    PlatformKeyEvent('K', false);
    PlatformKeyEvent(0x105, true);  // a controller button
    // Read between press and release: the input still being open shows that the press alone did
    // not end the capture.
    seenOnPress = GXInputOpenCount();
    PlatformKeyEvent(0x105, false);
  });
  // Had the stray release of 'K' been taken, the result would be 'K' and not the button.
  EXPECT_EQ(CaptureKey(nullptr), 0x105u);
  EXPECT_EQ(seenOnPress, 1u);
  EXPECT_EQ(headless::DialogsShown(IDD_CAPTURE), 1);
}

TEST_F(KeyDialogTest, TheSameKeyMayServeTwoFunctionsAndDrivesBothBits) {
  // One script serves one showing of the dialog, and two functions are assigned, so two are
  // queued.
  headless::QueueDialogScript(IDD_CAPTURE, [](DialogHandle) { headless::DialogKey('J'); });
  headless::QueueDialogScript(IDD_CAPTURE, [](DialogHandle) { headless::DialogKey('J'); });
  headless::QueueDialogScript(IDD_KEYCONFIG, [&](DialogHandle d) {
    headless::DialogCommand(d, IDC_KEYASSIGN + 0);
    headless::DialogCommand(d, IDC_KEYASSIGN + 7);
    headless::DialogCommand(d, IDOK);
  });
  KeyConfigDialog(nullptr);
  EXPECT_EQ(KeyMap[0], u32('J'));
  EXPECT_EQ(KeyMap[7], u32('J'));
  PlatformKeyEvent('J', true);
  u32 pad1 = 0, pad2 = 1, system = 1;
  AppSampleButtons(&pad1, &pad2, &system);
  // The function at index j drives bit j: A is bit 0 and Right is bit 7, so 0x01 | 0x80 = 0x81.
  EXPECT_EQ(pad1, 0x81u);
  PlatformKeyEvent('J', false);
}

TEST_F(KeyDialogTest, AKeyThatWorksAFunctionSaysWhichFunctionIsThenOff) {
  std::string opened, tab, plain, deleted;
  KeyMap[1] = 0x08;  // B on Backspace already
  headless::QueueDialogScript(IDD_CAPTURE, [](DialogHandle) { headless::DialogKey(0x09); });
  headless::QueueDialogScript(IDD_CAPTURE, [](DialogHandle) { headless::DialogKey('Q'); });
  headless::QueueDialogScript(IDD_KEYCONFIG, [&](DialogHandle d) {
    opened = GetDlgItemText(d, IDC_KEYNOTE);
    headless::DialogCommand(d, IDC_KEYASSIGN + 0);  // A: Tab
    tab = GetDlgItemText(d, IDC_KEYNOTE);
    headless::DialogCommand(d, IDC_KEYASSIGN + 0);  // A: Q instead
    plain = GetDlgItemText(d, IDC_KEYNOTE);
    headless::DialogCommand(d, IDC_KEYDELETE + 1);  // B: no key
    deleted = GetDlgItemText(d, IDC_KEYNOTE);
    headless::DialogCommand(d, IDOK);
  });
  KeyConfigDialog(nullptr);
  EXPECT_EQ(opened, "BackSpace ｷｰは巻き戻しのｷｰです。ｹﾞｰﾑのﾎﾞﾀﾝにすると巻き戻しは使えません");
  EXPECT_EQ(tab, "Tab ｷｰは早送りのｷｰです。ｹﾞｰﾑのﾎﾞﾀﾝにすると早送りは使えません");
  EXPECT_EQ(plain, opened);  // Backspace on B still speaks
  EXPECT_EQ(deleted, "");
  // Every key the window works is named; the game's own are not.
  for (u32 code : {0x74u, 0x76u, 0x08u, 0x09u, 0x7Au, 0x7Bu, u32('P'), 0x13u, u32('0'), 0x69u}) {
    EXPECT_NE(FunctionOfKey(code), nullptr) << code;
  }
  for (u32 code : {0x58u, 0x0Du, 0x1Bu, 0x25u, 0x100u}) EXPECT_EQ(FunctionOfKey(code), nullptr) << code;
}

TEST_F(KeyDialogTest, TheKeySettingsCommandAppliesTheDialogAndResumes) {
  std::string path = WriteLoopCart("game.nes");
  StartOn(path);
  headless::QueueDialogScript(IDD_CAPTURE, [](DialogHandle) { headless::DialogKey('M'); });
  headless::QueueDialogScript(IDD_KEYCONFIG, [&](DialogHandle d) {
    // Checked from inside the dialog, since by the time the command returns the emulation is
    // running again.
    EXPECT_EQ(CurrentEmulationState(), EmulationState::Paused);
    headless::DialogCommand(d, IDC_KEYASSIGN + 3);
    headless::DialogCommand(d, IDOK);
  });
  headless::OpenMenu(MainWindow, 1);
  headless::ChooseCommand(MainWindow, IDM_KEYCONFIG);
  EXPECT_EQ(headless::DialogsShown(IDD_KEYCONFIG), 1);
  EXPECT_EQ(KeyMap[3], u32('M'));
  EXPECT_EQ(CurrentEmulationState(), EmulationState::Running);
}

}  // namespace
