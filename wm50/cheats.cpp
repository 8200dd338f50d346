// The desktop's Game Genie codes: the cartridge's list, its file beside the
// battery save, and the Cheats dialog.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <unistd.h>

#include "base/atomic_file.h"
#include "core/cheats.h"
#include "core/savefile.h"
#include "wm50/app.h"

namespace {

std::vector<CheatEntry> Cheats;

// The codes that are on, to the machine.
void GiveCheatsToMachine(const std::vector<CheatEntry>& cheats) {
  std::vector<CheatCode> codes;
  for (const CheatEntry& e : cheats) {
    CheatCode code{};
    if (e.on && DecodeCheat(e.code, &code)) codes.push_back(code);
  }
  SetActiveCheats(codes);
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return text;
}

std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

struct CheatsDialogState {
  std::vector<CheatEntry> working;
};

void ShowCheatRows(DialogHandle dialog, const CheatsDialogState& state) {
  for (int j = 0; j < kCheatRows; j++) {
    const bool used = size_t(j) < state.working.size();
    SetDlgItemText(dialog, IDC_CHEATCODE + j, used ? state.working[size_t(j)].code.c_str() : "");
    SetDlgItemText(dialog, IDC_CHEATTOGGLE + j, used ? (state.working[size_t(j)].on ? "ON" : "OFF") : "");
    SetDlgItemText(dialog, IDC_CHEATDELETE + j, used ? Tr("削除") : "");
  }
}

std::intptr_t CheatsProc(DialogHandle dialog, std::uint32_t message, std::uintptr_t wparam, std::intptr_t) {
  auto* state = reinterpret_cast<CheatsDialogState*>(GetDialogParam(dialog));
  switch (message) {
    case WM_INITDIALOG:
      SHInitDialog(dialog, SHIDIF_DONEBUTTON | SHIDIF_SIZEDLG | SHIDIF_SIPDOWN);
      ShowCheatRows(dialog, *state);
      return 1;
    case WM_COMMAND: {
      const int id = int(wparam & 0xFFFF);
      const int rows = int(state->working.size());
      if (id >= IDC_CHEATTOGGLE && id < IDC_CHEATTOGGLE + rows) {
        CheatEntry& e = state->working[size_t(id - IDC_CHEATTOGGLE)];
        e.on = !e.on;
        ShowCheatRows(dialog, *state);
      } else if (id >= IDC_CHEATDELETE && id < IDC_CHEATDELETE + rows) {
        state->working.erase(state->working.begin() + (id - IDC_CHEATDELETE));
        ShowCheatRows(dialog, *state);
      } else if (id == IDC_CHEATADD) {
        const std::string code = Upper(Trimmed(GetDlgItemText(dialog, IDC_CHEATNEW)));
        CheatCode decoded{};
        if (!DecodeCheat(code, &decoded)) {
          SetDlgItemText(dialog, IDC_CHEATNOTE, Tr(kCheatInvalidText));
        } else if (rows >= kCheatRows) {
          SetDlgItemText(dialog, IDC_CHEATNOTE, Tr(kCheatListFullText));
        } else {
          state->working.push_back({code, true});
          SetDlgItemText(dialog, IDC_CHEATNEW, "");
          SetDlgItemText(dialog, IDC_CHEATNOTE, "");
          ShowCheatRows(dialog, *state);
        }
      } else if (id == IDOK || id == IDCANCEL) {
        EndDialog(dialog, id);
      }
      return 1;
    }
    default:
      return 0;
  }
}

}  // namespace

std::vector<CheatEntry>& CartridgeCheats() { return Cheats; }

std::string CheatFilePath(const std::string& cartridge) {
  std::string path = SaveFilePath(cartridge.c_str());  // NAME.srm
  path.resize(path.size() - 3);
  return path + "cht";
}

std::vector<CheatEntry> ParseCheatFile(const std::string& text) {
  std::vector<CheatEntry> cheats;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line) && cheats.size() < size_t(kCheatRows)) {
    std::istringstream words(line);
    std::string code, state;
    words >> code >> state;
    code = Upper(code);
    CheatCode decoded{};
    if (!DecodeCheat(code, &decoded)) continue;
    cheats.push_back({code, state != "off"});
  }
  return cheats;
}

std::string FormatCheatFile(const std::vector<CheatEntry>& cheats) {
  std::string text;
  for (const CheatEntry& e : cheats) text += e.code + (e.on ? " on\n" : " off\n");
  return text;
}

void CheatsStart() {
  Cheats.clear();
  if (!AppCartridgePath.empty()) {
    std::ifstream in(CheatFilePath(AppCartridgePath), std::ios::binary);
    if (in) {
      std::ostringstream text;
      text << in.rdbuf();
      Cheats = ParseCheatFile(text.str());
    }
  }
  GiveCheatsToMachine(Cheats);
}

void CheatsDialog(WindowHandle owner) {
  CheatsDialogState state{Cheats};
  DialogResource shown = Localised(CheatsDialogResource);
  if (DialogBoxModal(owner, shown, CheatsProc, reinterpret_cast<std::intptr_t>(&state)) != IDOK) return;
  if (state.working == Cheats) return;
  Cheats = state.working;
  GiveCheatsToMachine(Cheats);
  if (AppCartridgePath.empty()) return;
  const std::string path = CheatFilePath(AppCartridgePath);
  if (Cheats.empty()) {
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
      ShowTitleNote(path + ": " + std::strerror(errno));
    }
    return;
  }
  const std::string text = FormatCheatFile(Cheats);
  std::string error;
  if (!WriteFileAtomically(path, text.data(), text.size(), 0644, error)) {
    char message[1024];
    std::snprintf(message, sizeof message, Tr(kSaveFailedText), (path + ": " + error).c_str());
    MessageBox(MainWindow, message, kAppTitle, BoxIcon::Warning);
  }
}
