// The menu bar, menu 102 and the dialogs 105 and 107.
#include "wm50/app.h"

namespace {

// Builds the menu and dialog descriptions as data, in three constants that the shell and the key
// configuration code hand to the platform. Item, Separator and Sub make single menu entries, and
// MakeMenuBar nests them into the whole tree. Repeated entries get a base id plus an index, and
// their handlers subtract the base to find the index again.
MenuItemResource Item(int id, const char* label, bool checkable = false, bool radio = false) {
  MenuItemResource r;
  r.kind = MenuItemResource::Command;
  r.id = id;
  r.label = label;
  r.checkable = checkable;
  r.radio = radio;
  return r;
}

// The letter that picks an item from the keyboard, and a shortcut shown
// beside it.
MenuItemResource Keyed(MenuItemResource r, char mnemonic, const char* shortcut = "") {
  r.mnemonic = mnemonic;
  r.shortcut = shortcut;
  return r;
}

MenuItemResource Separator() {
  MenuItemResource r;
  r.kind = MenuItemResource::Separator;
  return r;
}

MenuItemResource Sub(const char* label, std::vector<MenuItemResource> items) {
  MenuItemResource r;
  r.kind = MenuItemResource::SubMenu;
  r.label = label;
  r.items = std::move(items);
  return r;
}

MenuBarResource MakeMenuBar() {
  MenuBarResource bar;
  bar.id = IDR_MENUBAR;
  bar.menuId = IDM_MAIN;
  bar.buttons = {
      {IDS_FILE, "ﾌｧｲﾙ", true, IDM_FILE_BUTTON, 0, 'F'},
      {IDS_OPTIONS, "ｵﾌﾟｼｮﾝ", true, IDM_OPTIONS_BUTTON, 1, 'O'},
      {IDS_RESUME, "ﾚｼﾞｭｰﾑ", false, IDM_RESUME, -1, 'R'},
  };
  const char* skipLabels[] = {"0", "1", "2", "3", "4", "5", "8", "10"};
  std::vector<MenuItemResource> skips;
  for (int i = 0; i < 8; i++) skips.push_back(Item(IDM_FRAMESKIP_0 + i, skipLabels[i], true, true));
  // The save-state slots, one per number key.
  std::vector<MenuItemResource> slots;
  for (int i = 0; i < kStateSlots; i++) {
    slots.push_back(Item(IDM_STATE_SLOT_0 + i, std::to_string(i).c_str(), true, true));
  }
  bar.menu = {
      // The recent files' sub-menu is filled when the menu bar is made.
      Sub("ﾌｧｲﾙ", {Keyed(Item(IDM_OPEN, "開く..."), 'O', "<Control>o"),
                  Keyed(Sub(kRecentFilesLabel, {}), 'F'),
                  Keyed(Item(IDM_STATE_SAVE, "ｽﾃｰﾄｾｰﾌﾞ (F5)"), 'S'),
                  Keyed(Item(IDM_STATE_LOAD, "ｽﾃｰﾄﾛｰﾄﾞ (F7)"), 'L'),
                  Keyed(Sub("ｽﾛｯﾄ (0-9)", slots), 'T'),
                  Keyed(Item(IDM_FRAME_ADVANCE, "ｺﾏ送り (F6)"), 'A'),
                  Keyed(Item(IDM_RECORD, "ﾎﾞﾀﾝを記録", true), 'B'), Separator(),
                  Keyed(Item(IDM_VERSION, "ﾊﾞｰｼﾞｮﾝ"), 'V'),
                  Keyed(Item(IDM_PROPERTIES, "ﾌﾟﾛﾊﾟﾃｨ"), 'P'), Separator(),
                  Keyed(Item(IDM_RESET, "ﾘｾｯﾄ"), 'R', "<Control>r"),
                  Keyed(Item(IDM_SOFT_RESET, "ｿﾌﾄﾘｾｯﾄ"), 'E'),
                  Keyed(Item(IDM_EXIT, "終了"), 'X', "<Control>q")}),
      Sub("ｵﾌﾟｼｮﾝ", {Keyed(Sub("ﾌﾚｰﾑｽｷｯﾌﾟ", skips), 'F'), Keyed(Item(IDM_KEYCONFIG, "ｷｰ設定"), 'K'),
                     Keyed(Item(IDM_KEYS_P2, "ｷｰ設定 (2P)"), '2'),
                     Keyed(Item(IDM_KEYS_MORE, "その他のｷｰ"), 'T'), Separator(), Keyed(Item(IDM_SOUND, "ｻｳﾝﾄﾞ", true), 'S'),
                     Keyed(Item(IDM_CLIP, "画面ｸﾘｯﾌﾟ", true), 'C'),
                     Keyed(Item(IDM_SPRITE_LIMIT, "ｽﾌﾟﾗｲﾄ制限", true), 'P'),
                     Keyed(Item(IDM_CHEATS, "ﾁｰﾄ..."), 'H'),
                     Keyed(Sub("音量", {Item(IDM_VOLUME_0, "100%", true, true),
                                        Item(IDM_VOLUME_0 + 1, "75%", true, true),
                                        Item(IDM_VOLUME_0 + 2, "50%", true, true),
                                        Item(IDM_VOLUME_0 + 3, "25%", true, true)}),
                           'U'),
                     Keyed(Sub("表示", {Item(IDM_VIEW_HANDHELD, "携帯機の画面", true, true),
                                  Item(IDM_VIEW_CONSOLE, "ｹﾞｰﾑ機の画面全体", true, true),
                                  Separator(), Item(IDM_WIDE_ASPECT, "8:7 ﾋﾟｸｾﾙ", true),
                                  Item(IDM_SMOOTH, "なめらかに拡大", true),
                                  Item(IDM_SCANLINES, "走査線", true)}),
                           'V'),
                     Separator(),
                     Keyed(Sub("言語", {Item(IDM_LANGUAGE_AUTO, "自動", true, true),
                                  Item(IDM_LANGUAGE_AUTO + 1, "日本語", true, true),
                                  Item(IDM_LANGUAGE_AUTO + 2, "English", true, true)}),
                           'L')}),
      Item(IDM_RESUME, "ﾚｼﾞｭｰﾑ"),
  };
  return bar;
}

DialogResource MakeKeyConfigDialog() {
  DialogResource d;
  d.id = IDD_KEYCONFIG;
  d.caption = "ｷｰ設定";
  d.cx = 138;
  d.cy = 179;
  d.fontSize = 9;
  d.font = "ＭＳ Ｐゴシック";
  for (int j = 0; j < 9; j++) {
    d.controls.push_back({DialogControlResource::Text, IDC_KEYTEXT + j, "", 6, 11 + 18 * j, 43, 8});
    d.controls.push_back(
        {DialogControlResource::PushButton, IDC_KEYASSIGN + j, "...", 52, 7 + 18 * j, 25, 14});
    d.controls.push_back(
        {DialogControlResource::PushButton, IDC_KEYDELETE + j, "削除", 83, 7 + 18 * j, 25, 14});
  }
  // Below the rows: what a key bound here no longer does.
  d.controls.push_back({DialogControlResource::Text, IDC_KEYNOTE, "", 6, 167, 126, 12});
  return d;
}

// The desktop's key dialogs: the key dialog's rows (text, "...", "削除"),
// one per function, and the note below them.
DialogResource MakeNamedKeysDialog(int id, const char* caption, int rows) {
  DialogResource d;
  d.id = id;
  d.caption = caption;
  d.cx = 160;
  d.cy = 18 * rows + 26;
  d.fontSize = 9;
  d.font = "ＭＳ Ｐゴシック";
  for (int j = 0; j < rows; j++) {
    d.controls.push_back({DialogControlResource::Text, IDC_KEYTEXT + j, "", 6, 11 + 18 * j, 65, 8});
    d.controls.push_back(
        {DialogControlResource::PushButton, IDC_KEYASSIGN + j, "...", 74, 7 + 18 * j, 25, 14});
    d.controls.push_back(
        {DialogControlResource::PushButton, IDC_KEYDELETE + j, "削除", 105, 7 + 18 * j, 25, 14});
  }
  d.controls.push_back({DialogControlResource::Text, IDC_KEYNOTE, "", 6, 18 * rows + 9, 148, 14});
  return d;
}

// The Game Genie codes: a row per code (the code, on or off, delete), then
// the entry for a new code with its button and a note.
DialogResource MakeCheatsDialog() {
  DialogResource d;
  d.id = IDD_CHEATS;
  d.caption = "ﾁｰﾄ";
  d.cx = 160;
  d.cy = 18 * kCheatRows + 48;
  d.fontSize = 9;
  d.font = "ＭＳ Ｐゴシック";
  for (int j = 0; j < kCheatRows; j++) {
    d.controls.push_back({DialogControlResource::Text, IDC_CHEATCODE + j, "", 6, 11 + 18 * j, 65, 8});
    d.controls.push_back(
        {DialogControlResource::PushButton, IDC_CHEATTOGGLE + j, "", 74, 7 + 18 * j, 25, 14});
    d.controls.push_back(
        {DialogControlResource::PushButton, IDC_CHEATDELETE + j, "", 105, 7 + 18 * j, 25, 14});
  }
  const int y = 18 * kCheatRows + 9;
  d.controls.push_back({DialogControlResource::Edit, IDC_CHEATNEW, "", 6, y, 65, 14});
  d.controls.push_back({DialogControlResource::PushButton, IDC_CHEATADD, "追加", 74, y, 56, 14});
  d.controls.push_back({DialogControlResource::Text, IDC_CHEATNOTE, "", 6, y + 18, 148, 14});
  return d;
}

DialogResource MakeCaptureDialog() {
  DialogResource d;
  d.id = IDD_CAPTURE;
  d.cx = 111;
  d.cy = 52;
  d.fontSize = 9;
  d.font = "ＭＳ Ｐゴシック";
  d.controls.push_back({DialogControlResource::Text, -1, "設定するｷｰを押してください", 13, 23, 83, 8});
  return d;
}

}  // namespace

const MenuBarResource MenuBarResource102 = MakeMenuBar();
const DialogResource KeyConfigDialogResource = MakeKeyConfigDialog();
const DialogResource CaptureDialogResource = MakeCaptureDialog();
const DialogResource CheatsDialogResource = MakeCheatsDialog();
const DialogResource PlayerTwoKeysDialogResource = MakeNamedKeysDialog(IDD_KEYS_P2, "ｷｰ設定 (2P)", 10);
const DialogResource MoreKeysDialogResource =
    MakeNamedKeysDialog(IDD_KEYS_MORE, "その他のｷｰ", 2 + kFunctionKeyCount);
