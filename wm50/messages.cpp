// The English texts of the program's Japanese ones, the language setting,
// and the menu and dialog resources in the language shown.
#include "platform/messages.h"

#include "wm50/app.h"

namespace {

// Every text the player sees, as the program writes it, with its English.
// A text with printf conversions keeps them, in order.
constexpr MessagePair kCatalogue[] = {
    // The menu bar and its menus.
    {"ﾌｧｲﾙ", "File"},
    {"ｵﾌﾟｼｮﾝ", "Options"},
    {"ﾚｼﾞｭｰﾑ", "Resume"},
    {"開く...", "Open..."},
    {"ｽﾃｰﾄｾｰﾌﾞ (F5)", "Save state (F5)"},
    {"ｽﾃｰﾄﾛｰﾄﾞ (F7)", "Load state (F7)"},
    {"ｽﾛｯﾄ (0-9)", "Slot (0-9)"},
    {"ﾊﾞｰｼﾞｮﾝ", "Version"},
    {"ﾌﾟﾛﾊﾟﾃｨ", "Properties"},
    {"ﾘｾｯﾄ", "Reset"},
    {"終了", "Exit"},
    {"ﾌﾚｰﾑｽｷｯﾌﾟ", "Frame skip"},
    {"ｷｰ設定", "Key settings"},
    {"ｻｳﾝﾄﾞ", "Sound"},
    {"画面ｸﾘｯﾌﾟ", "Screen clip"},
    {"言語", "Language"},
    {"ｿﾌﾄﾘｾｯﾄ", "Soft reset"},
    {"ｺﾏ送り (F6)", "Frame advance (F6)"},
    {"ｺﾏ送り", "frame advance"},
    {"音量", "Volume"},
    {"ﾎﾞﾀﾝを記録", "Record the buttons"},
    {"ｽﾌﾟﾗｲﾄ制限", "Sprite limit"},
    {kRecentFilesLabel, "Recent files"},
    {kTurboALabel, "Turbo A"},
    {kTurboBLabel, "Turbo B"},
    {"ｷｰ設定 (2P)", "Player 2 keys"},
    {"その他のｷｰ", "Turbo and function keys"},
    {kNoRecentFilesLabel, "(none)"},
    {"表示", "View"},
    {"携帯機の画面", "Handheld screen (240 x 320)"},
    {"ｹﾞｰﾑ機の画面全体", "Whole picture (256 x 240)"},
    {"8:7 ﾋﾟｸｾﾙ", "8:7 pixels"},
    {"なめらかに拡大", "Smooth scaling"},
    {"走査線", "Scanlines"},
    {"自動", "Automatic"},
    {"ﾁｰﾄ...", "Cheats..."},
    {"ﾁｰﾄ", "Cheats"},
    {"追加", "Add"},
    {kCheatInvalidText, "Not a code (six or eight letters)"},
    {kCheatListFullText, "The list is full"},
    // The dialogs, and the platform's buttons.
    {"削除", "Delete"},
    {"設定するｷｰを押してください", "Press the key to assign"},
    {"ｷｬﾝｾﾙ", "Cancel"},
    {"開く", "Open"},
    // Boxes.
    {kNotSupportedText, "This file is not supported"},
    {kCannotOpenText, "Cannot open the file"},
    {kSaveFailedText, "Could not write the save file\n%s"},
    {kStateSaveFailedText, "Could not save the state\n%s: %s"},
    {kStateLoadFailedText, "Could not load the state\n%s: %s"},
    {kKeyTakenText, "%s works %s: bound to a game button, its %s is off"},
    {"GXOpenDisplayエラー", "GXOpenDisplay error"},
    {"使用できない画面モードです", "This screen mode cannot be used"},
    {"GXOpenInputエラー", "GXOpenInput error"},
    // The functions of the keys, as the key dialog's note names them.
    {"ｽﾃｰﾄｾｰﾌﾞ", "saving a state"},
    {"ｽﾃｰﾄﾛｰﾄﾞ", "loading a state"},
    {"ｽﾛｯﾄ", "picking the slot"},
    {"巻き戻し", "rewind"},
    {"早送り", "fast-forward"},
    {"全画面", "full screen"},
    {"ｽｸﾘｰﾝｼｮｯﾄ", "the screenshot"},
    {"ﾎﾟｰｽﾞ", "pause"},
};

void LocaliseItems(std::vector<MenuItemResource>& items) {
  for (auto& item : items) {
    item.label = Tr(item.label);
    LocaliseItems(item.items);
  }
}

}  // namespace

std::atomic<u32> LanguageSetting{0};

std::span<const MessagePair> MessageCatalogue() { return kCatalogue; }

void ApplyLanguageSetting() {
  SetMessageCatalogue(kCatalogue, std::size(kCatalogue));
  switch (LanguageSetting.load()) {
    case kLanguageJapanese: SetLanguage(Language::Japanese); break;
    case kLanguageEnglish: SetLanguage(Language::English); break;
    default: SetLanguage(LanguageOfLocale()); break;
  }
}

MenuBarResource Localised(const MenuBarResource& resource) {
  MenuBarResource shown = resource;
  for (auto& button : shown.buttons) button.label = Tr(button.label);
  LocaliseItems(shown.menu);
  return shown;
}

DialogResource Localised(const DialogResource& resource) {
  DialogResource shown = resource;
  shown.caption = Tr(shown.caption);
  for (auto& control : shown.controls) control.text = Tr(control.text);
  return shown;
}
