// The texts in the player's language: the locale's choice, the catalogue,
// the menus, dialogs and boxes in English, and the setting that overrides
// the locale.
#include <fstream>
#include <regex>
#include <set>

#include "tests/wm50/app_fixture.h"

namespace {

using MessagesTest = AppTest;

TEST(LanguageOfLocaleTest, JapaneseLocalesOnlyAreJapanese) {
  constexpr auto J = Language::Japanese, E = Language::English;
  struct Case {
    const char *language, *lcAll, *lcMessages, *lang;
    Language want;
  } cases[] = {
      {nullptr, nullptr, nullptr, "ja_JP.UTF-8", J},
      {nullptr, nullptr, nullptr, "ja", J},
      {nullptr, nullptr, nullptr, "ja_JP.eucJP@euro", J},
      {nullptr, nullptr, nullptr, "de_DE.UTF-8", E},
      {nullptr, nullptr, nullptr, nullptr, E},
      {nullptr, nullptr, nullptr, "C.UTF-8", E},
      {nullptr, nullptr, nullptr, "jv_ID", E},          // Javanese, not ja
      {nullptr, "en_GB.UTF-8", nullptr, "ja_JP.UTF-8", E},  // LC_ALL first
      {nullptr, "", "ja_JP.UTF-8", "en_US.UTF-8", J},       // an empty one is unset
      {"ja:en", nullptr, nullptr, "de_DE.UTF-8", J},        // LANGUAGE's first entry
      {"en:ja", nullptr, nullptr, "ja_JP.UTF-8", E},
      {"ja", "C", nullptr, nullptr, E},                     // ignored under C
      {"ja", "POSIX", nullptr, nullptr, E},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LanguageOfLocaleNames(c.language, c.lcAll, c.lcMessages, c.lang), c.want)
        << (c.language ? c.language : "-") << " " << (c.lcAll ? c.lcAll : "-") << " "
        << (c.lcMessages ? c.lcMessages : "-") << " " << (c.lang ? c.lang : "-");
  }
}

std::vector<std::string> Conversions(const std::string& format) {
  static const std::regex conversion("%[-+ #0]*[0-9*]*(\\.[0-9*]+)?[hlLzjt]*[diouxXcspfgeE%]");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(format.begin(), format.end(), conversion);
       it != std::sregex_iterator(); ++it) {
    out.push_back(it->str());
  }
  return out;
}

bool IsAscii(const std::string& text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

void CollectLabels(const std::vector<MenuItemResource>& items, std::vector<std::string>& out) {
  for (const auto& item : items) {
    out.push_back(item.label);
    CollectLabels(item.items, out);
  }
}

TEST(MessageCatalogueTest, EveryJapaneseTextHasEnglishWithTheSameConversions) {
  std::set<std::string> sources;
  for (const auto& pair : MessageCatalogue()) {
    SCOPED_TRACE(pair.source);
    EXPECT_TRUE(sources.insert(pair.source).second) << "twice in the catalogue";
    EXPECT_EQ(Conversions(pair.source), Conversions(pair.english));
    EXPECT_TRUE(IsAscii(pair.english)) << pair.english;
  }
  // Every label of the menus and the dialogs, and the platform's buttons.
  std::vector<std::string> labels = {"ｷｬﾝｾﾙ", "開く"};
  for (const auto& b : MenuBarResource102.buttons) labels.push_back(b.label);
  CollectLabels(MenuBarResource102.menu, labels);
  for (const DialogResource* d : {&KeyConfigDialogResource, &CaptureDialogResource,
                                 &PlayerTwoKeysDialogResource, &MoreKeysDialogResource}) {
    labels.push_back(d->caption);
    for (const auto& c : d->controls) labels.push_back(c.text);
  }
  for (const auto& label : labels) {
    if (IsAscii(label) || label == "日本語") continue;  // digits, "English", the language's own name
    EXPECT_TRUE(sources.count(label)) << "no English for " << label;
  }
}

TEST_F(MessagesTest, AnEnglishLocaleShowsEnglishMenusDialogsAndBoxes) {
  setenv("LC_ALL", "en_GB.UTF-8", 1);
  std::string missing = dir_ + "/missing.nes";
  EXPECT_FALSE(AppStartup(missing));
  ASSERT_EQ(headless::Boxes().size(), 1u);
  EXPECT_EQ(headless::Boxes()[0].text, "Cannot open the file\n" + missing + ": file not found");

  UseHeadlessBackend();
  StartOn(WriteLoopCart("game.nes"));
  WindowHandle w = MainWindow;
  auto buttons = headless::MenuBarButtons(w);
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_EQ(buttons[0].label, "File");
  EXPECT_EQ(buttons[1].label, "Options");
  EXPECT_EQ(buttons[2].label, "Resume");
  const std::pair<int, const char*> labels[] = {
      {IDM_OPEN, "Open..."},        {IDM_STATE_SAVE, "Save state (F5)"},
      {IDM_EXIT, "Exit"},           {IDM_KEYCONFIG, "Key settings"},
      {IDM_CLIP, "Screen clip"},    {IDM_LANGUAGE_AUTO, "Automatic"},
      {IDM_LANGUAGE_AUTO + 1, "日本語"}, {40019, "8"},
  };
  for (const auto& [id, label] : labels) EXPECT_EQ(headless::CommandLabel(w, id), label) << id;

  std::string caption, del, note;
  headless::QueueDialogScript(IDD_CAPTURE, [](DialogHandle) { headless::DialogKey(0x09); });
  headless::QueueDialogScript(IDD_KEYCONFIG, [&](DialogHandle d) {
    caption = headless::DialogTemplate(d)->caption;
    del = GetDlgItemText(d, IDC_KEYDELETE + 0);
    headless::DialogCommand(d, IDC_KEYASSIGN + 0);
    note = GetDlgItemText(d, IDC_KEYNOTE);
    headless::DialogCommand(d, IDCANCEL);
  });
  headless::OpenMenu(w, 1);
  headless::ChooseCommand(w, IDM_KEYCONFIG);
  EXPECT_EQ(caption, "Key settings");
  EXPECT_EQ(del, "Delete");
  EXPECT_EQ(note, "Tab works fast-forward: bound to a game button, its fast-forward is off");
}

TEST_F(MessagesTest, TheLanguageSettingOverridesTheLocaleAndIsKept) {
  std::string cart = WriteLoopCart("game.nes");
  StartOn(cart);
  WindowHandle w = MainWindow;
  EXPECT_EQ(headless::MenuBarButtons(w)[0].label, "ﾌｧｲﾙ");
  headless::OpenMenu(w, 1);
  EXPECT_TRUE(headless::IsChecked(w, IDM_LANGUAGE_AUTO));
  headless::ChooseCommand(w, IDM_LANGUAGE_AUTO + 2);  // English
  // The menu bar is made again in English, and the game goes on.
  EXPECT_EQ(headless::MenuBarButtons(w)[0].label, "File");
  EXPECT_EQ(headless::CommandLabel(w, IDM_EXIT), "Exit");
  EXPECT_EQ(CurrentEmulationState(), EmulationState::Running);
  headless::OpenMenu(w, 1);
  EXPECT_TRUE(headless::IsChecked(w, IDM_LANGUAGE_AUTO + 2));
  EXPECT_FALSE(headless::IsChecked(w, IDM_LANGUAGE_AUTO));
  headless::ChooseCommand(w, IDM_EXIT);
  headless::PumpMessages();
  std::ifstream in(RegistryFilePath());
  std::string registry((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(registry.find("\"Language\"=dword:00000002"), std::string::npos) << registry;

  // The next start, still under the Japanese locale, is in English.
  UseHeadlessBackend();
  LanguageSetting = kLanguageAuto;
  StartOn(cart);
  EXPECT_EQ(headless::MenuBarButtons(MainWindow)[0].label, "File");
  // Back to the locale's.
  headless::OpenMenu(MainWindow, 1);
  headless::ChooseCommand(MainWindow, IDM_LANGUAGE_AUTO);
  EXPECT_EQ(headless::MenuBarButtons(MainWindow)[0].label, "ﾌｧｲﾙ");
}

}  // namespace
