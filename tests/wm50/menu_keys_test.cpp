// Opening what players have from the menu and the keyboard: the recent
// files, the shortcuts and the menus' mnemonics.
#include <functional>
#include <set>

#include "tests/wm50/app_fixture.h"

namespace {

using MenuKeysTest = AppTest;
using State = EmulationState;

TEST(MnemonicLabelTest, TheLetterIsMarkedInTheLabelOrAfterIt) {
  const struct {
    const char* label;
    char mnemonic;
    const char* shown;
  } cases[] = {
      {"File", 'F', "_File"},           {"Exit", 'X', "E_xit"},
      {"Screen clip", 'C', "S_creen clip"}, {"ﾌｧｲﾙ", 'F', "ﾌｧｲﾙ(_F)"},
      {"8", 0, "8"},                    {"a_b", 0, "a__b"},
      {"snake_case", 'c', "snake___case"},
  };
  for (const auto& c : cases) EXPECT_EQ(MnemonicLabel(c.label, c.mnemonic), c.shown) << c.label;
}

TEST_F(MenuKeysTest, RecentFilesAreListedNewestFirstAndOpenFromTheMenu) {
  std::string first = WriteLoopCart("first.nes");
  std::string second = WriteLoopCart("second.nes");
  StartOn(first);
  WindowHandle w = MainWindow;
  EXPECT_EQ(headless::CommandLabel(w, IDM_RECENT_0), "1  first.nes");
  headless::SendMessage(w, WM_DROPFILES, 0, reinterpret_cast<std::intptr_t>(second.c_str()));
  EXPECT_EQ(headless::CommandLabel(w, IDM_RECENT_0), "1  second.nes");
  EXPECT_EQ(headless::CommandLabel(w, IDM_RECENT_0 + 1), "2  first.nes");
  EXPECT_EQ(headless::CommandLabel(w, IDM_RECENT_0 + 2), "");
  EXPECT_EQ(PlatformRecentFiles(10), (std::vector<std::string>{second, first}));
  headless::OpenMenu(w, 0);
  headless::ChooseCommand(w, IDM_RECENT_0 + 1);
  EXPECT_EQ(AppCartridgePath, first);
  EXPECT_EQ(CurrentEmulationState(), State::Running);
  EXPECT_EQ(headless::CommandLabel(w, IDM_RECENT_0), "1  first.nes");
  // A file that does not load is not listed.
  std::string missing = dir_ + "/missing.nes";
  headless::SendMessage(w, WM_DROPFILES, 0, reinterpret_cast<std::intptr_t>(missing.c_str()));
  EXPECT_EQ(PlatformRecentFiles(10), (std::vector<std::string>{first, second}));
}

TEST_F(MenuKeysTest, CtrlAndAltShortcutsWorkTheirCommands) {
  std::string cart = WriteLoopCart("game.nes");
  KeyMap[3] = 0x0D;  // Start on Return: Alt+Return still switches full-screen
  KeyMap[0] = 'O';   // and a game key under Ctrl is the shortcut's
  StartOn(cart);
  WindowHandle w = MainWindow;
  auto press = [&](u32 modifier, u32 key) {
    PlatformKeyEvent(modifier, true);
    headless::SendMessage(w, WM_KEYDOWN, key, 0);
    PlatformKeyEvent(modifier, false);
    headless::PumpMessages();
  };
  press(0xA4, 0x0D);  // Alt+Enter
  EXPECT_TRUE(IsFullscreen(w));
  press(0xA5, 0x0D);
  EXPECT_FALSE(IsFullscreen(w));
  headless::SetOpenFileAnswer(std::nullopt);
  press(0xA2, 'O');  // Ctrl+O: the chooser
  EXPECT_EQ(headless::OpenFileDialogsShown(), 1);
  EXPECT_EQ(CurrentEmulationState(), State::Running);  // cancelled: the game goes on
  std::uint64_t before = FramesSampled.load();
  WaitForFrames(5);
  press(0xA3, 'R');  // Ctrl+R: Reset, a fresh start of the cartridge
  EXPECT_EQ(CurrentEmulationState(), State::Running);
  EXPECT_GT(FramesSampled.load(), before);
  // Without Ctrl, O is the game's and R nothing.
  headless::SendMessage(w, WM_KEYDOWN, 'O', 0);
  headless::PumpMessages();
  EXPECT_EQ(headless::OpenFileDialogsShown(), 1);
  press(0xA2, 'Q');  // Ctrl+Q: Exit
  EXPECT_TRUE(headless::QuitPosted());
  EXPECT_EQ(CurrentEmulationState(), State::None);
}

TEST(MenuResourceTest, TheMainCommandsHaveMnemonicsAndShortcuts) {
  std::vector<const MenuItemResource*> items;
  std::function<void(const std::vector<MenuItemResource>&)> walk =
      [&](const std::vector<MenuItemResource>& list) {
        for (const auto& i : list) {
          items.push_back(&i);
          walk(i.items);
        }
      };
  walk(MenuBarResource102.menu);
  auto find = [&](int id) -> const MenuItemResource* {
    for (auto* i : items) {
      if (i->kind == MenuItemResource::Command && i->id == id) return i;
    }
    return nullptr;
  };
  const std::pair<int, const char*> shortcuts[] = {
      {IDM_OPEN, "<Control>o"}, {IDM_RESET, "<Control>r"}, {IDM_EXIT, "<Control>q"}};
  for (const auto& [id, shortcut] : shortcuts) {
    ASSERT_NE(find(id), nullptr) << id;
    EXPECT_EQ(find(id)->shortcut, shortcut);
  }
  for (const auto& b : MenuBarResource102.buttons) EXPECT_NE(b.mnemonic, 0) << b.label;
  // Within each menu, no two items share a mnemonic.
  std::function<void(const std::vector<MenuItemResource>&)> unique =
      [&](const std::vector<MenuItemResource>& list) {
        std::set<char> seen;
        for (const auto& i : list) {
          if (i.mnemonic) {
            EXPECT_TRUE(seen.insert(i.mnemonic).second) << i.label;
          }
          unique(i.items);
        }
      };
  unique(MenuBarResource102.menu);
}

}  // namespace
