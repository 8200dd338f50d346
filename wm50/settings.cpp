// Settings kept in the registry, and the key configuration dialog.
#include <cstdio>

#include "core/frame.h"
#include "ppu/ppu.h"
#include "wm50/app.h"

// Moves the settings between global variables and three registry keys under HKEY_CURRENT_USER, and
// lets the player assign keys. Loading replaces a global only when its stored value can be read
// and passes its check, so a missing or damaged value leaves the current setting in force. The key
// dialog edits a private copy that reaches KeyMap on OK, and it opens a second modal dialog to
// catch each new key. Codes use 0 for "no key" throughout.
std::atomic<u32> Sound{1};
// The order is shared: an index here is also the index into KeyMap and the dialog's row, and the
// first eight serve the pad bindings too. The strings double as registry value names, so changing
// one orphans what was stored under it.
const char* const KeyNames[9] = {"A", "B", "Select", "Start", "Up", "Down", "Left", "Right", "Exit"};

namespace {

constexpr u16 kMaxFrameSkip = 7;
// The comparison is unsigned, so a negative side, stored as 0xFFFFFFFF for -1, fails this limit as
// well.
constexpr u32 kMaxWindowSide = 16384;

// A pad binding value: the first code in the low 16 bits, the second in the
// high 16 (0: none).
u32 PackBinding(const u32 (&codes)[kPadBindingsPerButton]) { return codes[0] | (codes[1] << 16); }

// The desktop's other key values: each a key code (0: none).
struct KeyValue {
  std::string name;
  u32* code;
};
std::vector<KeyValue> DesktopKeyValues() {
  std::vector<KeyValue> values;
  for (int j = 0; j < 8; j++) values.push_back({std::string("P2 ") + KeyNames[j], &KeyMap2[j]});
  values.push_back({"Turbo A", &TurboKeys[0][0]});
  values.push_back({"Turbo B", &TurboKeys[0][1]});
  values.push_back({"P2 Turbo A", &TurboKeys[1][0]});
  values.push_back({"P2 Turbo B", &TurboKeys[1][1]});
  for (int f = 0; f < kFunctionKeyCount; f++) values.push_back({kFunctionValueNames[f], &FunctionKeys[f]});
  return values;
}

std::string PadValueName(int pad, int button) {
  return "Pad" + std::to_string(pad + 1) + " " + KeyNames[button];
}

// One 4-byte value. The size starts at 4 for every query, and a value of
// any other size is not taken.
bool QueryDword(HKEY key, const char* name, u32* out) {
  u32 value = 0;
  std::uint32_t size = sizeof value;
  std::uint32_t type = 0;
  if (RegQueryValueEx(key, name, &type, &value, &size) != ERROR_SUCCESS) return false;
  // This comes before *out is written, so a failed query leaves the caller's variable as it was.
  if (size != sizeof value) return false;
  *out = value;
  return true;
}

// Taking the value as u32 stores each setting in four bytes whatever the global's own width, the
// only size QueryDword accepts.
void SetDword(HKEY key, const char* name, u32 value) {
  RegSetValueEx(key, name, 0, REG_DWORD, &value, sizeof value);
}

struct KeyDialogState {
  u32 working[9];
};

void ShowRow(DialogHandle dialog, int function, u32 code) {
  SetDlgItemText(dialog, IDC_KEYTEXT + function, KeyRowText(function, code).c_str());
}

// A key that also works a function of the program stays the game's once it
// is bound: the note says which function is then off ("" for none).
std::string KeyTakenNote(u32 code) {
  const char* function = FunctionOfKey(code);
  if (!function) return "";
  char text[256];
  std::snprintf(text, sizeof text, Tr(kKeyTakenText), KeyName(code).c_str(), Tr(function),
                Tr(function));
  return text;
}

// The note on the first row (from `first` on, then around) whose key works a
// function, so that the row just assigned speaks first.
void ShowKeyNote(DialogHandle dialog, const u32 (&working)[9], int first) {
  for (int n = 0; n < 9; n++) {
    std::string note = KeyTakenNote(working[(first + n) % 9]);
    if (!note.empty()) {
      SetDlgItemText(dialog, IDC_KEYNOTE, note.c_str());
      return;
    }
  }
  SetDlgItemText(dialog, IDC_KEYNOTE, "");
}

std::intptr_t KeyConfigProc(DialogHandle dialog, std::uint32_t message, std::uintptr_t wparam,
                            std::intptr_t) {
  auto* state = reinterpret_cast<KeyDialogState*>(GetDialogParam(dialog));
  switch (message) {
    case WM_INITDIALOG:
      SHInitDialog(dialog, SHIDIF_DONEBUTTON | SHIDIF_SIZEDLG | SHIDIF_SIPDOWN);
      for (int j = 0; j < 9; j++) {
        ShowRow(dialog, j, KeyMap[j]);
        state->working[j] = KeyMap[j];
      }
      ShowKeyNote(dialog, state->working, 0);
      return 1;
    case WM_COMMAND: {
      int id = int(wparam & 0xFFFF);
      if (id >= IDC_KEYASSIGN && id < IDC_KEYASSIGN + 9) {
        int j = id - IDC_KEYASSIGN;
        u32 code = CaptureKey(MainWindow);
        if (code != 0) {
          ShowRow(dialog, j, code);
          state->working[j] = code;
          ShowKeyNote(dialog, state->working, j);
        }
      } else if (id >= IDC_KEYDELETE && id < IDC_KEYDELETE + 9) {
        int j = id - IDC_KEYDELETE;
        ShowRow(dialog, j, 0);
        state->working[j] = 0;
        ShowKeyNote(dialog, state->working, j);
      } else if (id == IDOK) {
        for (int j = 0; j < 9; j++) KeyMap[j] = state->working[j];
        EndDialog(dialog, IDOK);
      } else if (id == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
      }
      return 1;
    }
    default:
      return 0;
  }
}

// The desktop's key dialogs: rows of a function and its key by name, a
// working copy written back on OK, as the key dialog does.
struct NamedKeysState {
  std::vector<std::pair<const char*, u32*>> rows;
  std::vector<u32> working;
};

void ShowNamedRow(DialogHandle dialog, const NamedKeysState& state, int j) {
  SetDlgItemText(dialog, IDC_KEYTEXT + j,
                 NamedKeyRowText(Tr(state.rows[size_t(j)].first), state.working[size_t(j)]).c_str());
}

void ShowNamedNote(DialogHandle dialog, const NamedKeysState& state, int first) {
  int n = int(state.rows.size());
  for (int k = 0; k < n; k++) {
    int j = (first + k) % n;
    // A function's own key is no conflict; a game button on a function's key is.
    u32 code = state.working[size_t(j)];
    const char* function = FunctionOfKey(code);
    bool own = false;
    for (int f = 0; f < kFunctionKeyCount; f++) {
      if (state.rows[size_t(j)].second == &FunctionKeys[f]) own = true;
    }
    if (function && !own) {
      SetDlgItemText(dialog, IDC_KEYNOTE, KeyTakenNote(code).c_str());
      return;
    }
  }
  SetDlgItemText(dialog, IDC_KEYNOTE, "");
}

std::intptr_t NamedKeysProc(DialogHandle dialog, std::uint32_t message, std::uintptr_t wparam,
                            std::intptr_t) {
  auto* state = reinterpret_cast<NamedKeysState*>(GetDialogParam(dialog));
  int n = int(state->rows.size());
  switch (message) {
    case WM_INITDIALOG:
      SHInitDialog(dialog, SHIDIF_DONEBUTTON | SHIDIF_SIZEDLG | SHIDIF_SIPDOWN);
      for (int j = 0; j < n; j++) ShowNamedRow(dialog, *state, j);
      ShowNamedNote(dialog, *state, 0);
      return 1;
    case WM_COMMAND: {
      int id = int(wparam & 0xFFFF);
      if (id >= IDC_KEYASSIGN && id < IDC_KEYASSIGN + n) {
        int j = id - IDC_KEYASSIGN;
        if (u32 code = CaptureKey(MainWindow); code != 0) {
          state->working[size_t(j)] = code;
          ShowNamedRow(dialog, *state, j);
          ShowNamedNote(dialog, *state, j);
        }
      } else if (id >= IDC_KEYDELETE && id < IDC_KEYDELETE + n) {
        int j = id - IDC_KEYDELETE;
        state->working[size_t(j)] = 0;
        ShowNamedRow(dialog, *state, j);
        ShowNamedNote(dialog, *state, j);
      } else if (id == IDOK) {
        for (int j = 0; j < n; j++) *state->rows[size_t(j)].second = state->working[size_t(j)];
        EndDialog(dialog, IDOK);
      } else if (id == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
      }
      return 1;
    }
    default:
      return 0;
  }
}

void NamedKeysDialog(WindowHandle owner, const DialogResource& resource,
                     std::vector<std::pair<const char*, u32*>> rows) {
  NamedKeysState state;
  state.rows = std::move(rows);
  for (const auto& row : state.rows) state.working.push_back(*row.second);
  DialogResource shown = Localised(resource);
  DialogBoxModal(owner, shown, NamedKeysProc, reinterpret_cast<std::intptr_t>(&state));
}

// Takes the key on its release, so the dialog closes only once that key is up. A code that
// IsValidKeyCode refuses leaves the dialog open, waiting for another; cancelling reports 0.
std::intptr_t CaptureProc(DialogHandle dialog, std::uint32_t message, std::uintptr_t wparam,
                          std::intptr_t) {
  auto* captured = reinterpret_cast<u32*>(GetDialogParam(dialog));
  switch (message) {
    case WM_KEYUP:
      if (!IsValidKeyCode(u32(wparam))) return 0;
      *captured = u32(wparam);
      EndDialog(dialog, IDOK);
      return 1;
    case WM_COMMAND:
      if ((wparam & 0xFFFF) == IDCANCEL) {
        *captured = 0;
        EndDialog(dialog, IDCANCEL);
      }
      return 1;
    default:
      return 0;
  }
}

}  // namespace

std::string NamedKeyRowText(const char* function, u32 code) {
  std::string name = KeyName(code);
  return std::string(function) + " :\t" + (name.empty() ? "-" : name);
}

void PlayerTwoKeysDialog(WindowHandle owner) {
  std::vector<std::pair<const char*, u32*>> rows;
  for (int j = 0; j < 8; j++) rows.push_back({KeyNames[j], &KeyMap2[j]});
  rows.push_back({kTurboALabel, &TurboKeys[1][0]});
  rows.push_back({kTurboBLabel, &TurboKeys[1][1]});
  NamedKeysDialog(owner, PlayerTwoKeysDialogResource, std::move(rows));
}

void MoreKeysDialog(WindowHandle owner) {
  std::vector<std::pair<const char*, u32*>> rows;
  rows.push_back({kTurboALabel, &TurboKeys[0][0]});
  rows.push_back({kTurboBLabel, &TurboKeys[0][1]});
  for (int f = 0; f < kFunctionKeyCount; f++) rows.push_back({kFunctionNames[f], &FunctionKeys[f]});
  NamedKeysDialog(owner, MoreKeysDialogResource, std::move(rows));
}

std::string KeyRowText(int function, u32 code) {
  char text[96];
  // Function 3 with code 0x41 gives "Start :", a tab and "0x41"; an unassigned row shows 0x0. The
  // function must be 0 to 8.
  std::snprintf(text, sizeof text, "%s :\t0x%X", KeyNames[function], code);
  std::string row = text;
  // The code alone means nothing to a player: its key's name follows.
  if (std::string name = KeyName(code); !name.empty()) row += " (" + name + ")";
  return row;
}

bool LoadWindowPlacement(WindowPlacement* placement) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kDesktopSettingsKey, 0, KEY_ALL_ACCESS, &key) !=
      ERROR_SUCCESS) {
    return false;
  }
  u32 x = 0, y = 0, width = 0, height = 0;
  bool found = QueryDword(key, "WindowX", &x) && QueryDword(key, "WindowY", &y) &&
               QueryDword(key, "WindowWidth", &width) && QueryDword(key, "WindowHeight", &height);
  RegCloseKey(key);
  // Sizes beyond any screen are damage, not a placement.
  if (!found || width == 0 || height == 0 || width > kMaxWindowSide || height > kMaxWindowSide) {
    return false;
  }
  *placement = WindowPlacement{int(std::int32_t(x)), int(std::int32_t(y)), int(width), int(height)};
  return true;
}

void LoadSettings() {
  HKEY key = nullptr;
  u32 value = 0;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    // Only frame-skip settings the menu offers are taken; the low 16 bits count.
    if (QueryDword(key, "FrameSkip", &value) && u16(value) <= kMaxFrameSkip) {
      FrameSkip = u16(value);
    }
    if (QueryDword(key, "Sound", &value)) Sound = value;
    if (QueryDword(key, "Clip", &value)) Clip = u8(value);
    RegCloseKey(key);
  }
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kKeySettingsKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    for (int j = 0; j < 9; j++) {
      // A code no key can have would never read as held: keep the one we have.
      if (QueryDword(key, KeyNames[j], &value) && (value == 0 || IsValidKeyCode(value))) {
        KeyMap[j] = value;
      }
    }
    RegCloseKey(key);
  }
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kDesktopSettingsKey, 0, KEY_ALL_ACCESS, &key) ==
      ERROR_SUCCESS) {
    if (QueryDword(key, "Language", &value) && value <= kLanguageEnglish) LanguageSetting = value;
    if (QueryDword(key, "View", &value) && value <= kViewConsole) View = value;
    if (QueryDword(key, "SpriteLimit", &value) && value <= 1) SpriteLimit = value != 0;
    if (QueryDword(key, "Volume", &value) && value <= 100) Volume = value;
    for (const auto& v : DesktopKeyValues()) {
      if (QueryDword(key, v.name.c_str(), &value) && (value == 0 || IsValidKeyCode(value))) {
        *v.code = value;
      }
    }
    if (QueryDword(key, "Aspect", &value) && value <= 1) WideAspect = value;
    if (QueryDword(key, "Smooth", &value) && value <= 1) Smooth = value;
    if (QueryDword(key, "Scanlines", &value) && value <= 1) Scanlines = value;
    for (int pad = 0; pad < 2; pad++) {
      for (int j = 0; j < 8; j++) {
        if (!QueryDword(key, PadValueName(pad, j).c_str(), &value)) continue;
        u32 first = value & 0xFFFF, second = value >> 16;
        if ((first == 0 || IsValidKeyCode(first)) && (second == 0 || IsValidKeyCode(second))) {
          PadBindings[pad][j][0] = first;
          PadBindings[pad][j][1] = second;
        }
      }
    }
    RegCloseKey(key);
  }
}

void SaveSettings() {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kSettingsKey, 0, "", REG_OPTION_NON_VOLATILE,
                     KEY_ALL_ACCESS, &key, nullptr) == ERROR_SUCCESS) {
    SetDword(key, "FrameSkip", FrameSkip);
    SetDword(key, "Sound", Sound.load());
    SetDword(key, "Clip", Clip);
    RegCloseKey(key);
  }
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kKeySettingsKey, 0, "", REG_OPTION_NON_VOLATILE,
                     KEY_ALL_ACCESS, &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  for (int j = 0; j < 9; j++) SetDword(key, KeyNames[j], KeyMap[j]);
  RegCloseKey(key);
  SaveDesktopSettings();
}

// The desktop's own values, under a key of their own, in one write.
void SaveDesktopSettings() {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kDesktopSettingsKey, 0, "", REG_OPTION_NON_VOLATILE,
                     KEY_ALL_ACCESS, &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  if (WindowPlacement placement; GetWindowPlacement(MainWindow, &placement)) {
    SetDword(key, "WindowX", u32(placement.x));
    SetDword(key, "WindowY", u32(placement.y));
    SetDword(key, "WindowWidth", u32(placement.width));
    SetDword(key, "WindowHeight", u32(placement.height));
  }
  for (int pad = 0; pad < 2; pad++) {
    for (int j = 0; j < 8; j++) {
      SetDword(key, PadValueName(pad, j).c_str(), PackBinding(PadBindings[pad][j]));
    }
  }
  SetDword(key, "Language", LanguageSetting.load());
  SetDword(key, "View", View.load());
  SetDword(key, "SpriteLimit", SpriteLimit ? 1 : 0);
  SetDword(key, "Volume", Volume.load());
  for (const auto& v : DesktopKeyValues()) SetDword(key, v.name.c_str(), *v.code);
  SetDword(key, "Aspect", WideAspect.load());
  SetDword(key, "Smooth", Smooth.load());
  SetDword(key, "Scanlines", Scanlines.load());
  RegCloseKey(key);
}

void LoadLanguageSetting() {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kDesktopSettingsKey, 0, KEY_ALL_ACCESS, &key) !=
      ERROR_SUCCESS) {
    return;
  }
  u32 value = 0;
  if (QueryDword(key, "Language", &value) && value <= kLanguageEnglish) LanguageSetting = value;
  RegCloseKey(key);
}

void KeyConfigDialog(WindowHandle owner) {
  KeyDialogState state{};
  DialogResource shown = Localised(KeyConfigDialogResource);
  DialogBoxModal(owner, shown, KeyConfigProc,
                 reinterpret_cast<std::intptr_t>(&state));
}

u32 CaptureKey(WindowHandle owner) {
  u32 captured = 0;
  GXOpenInput();
  DialogResource shown = Localised(CaptureDialogResource);
  DialogBoxModal(owner, shown, CaptureProc,
                 reinterpret_cast<std::intptr_t>(&captured));
  GXCloseInput();
  return captured;
}
