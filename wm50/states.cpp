// Save states in ten slots per cartridge, rewind and fast-forward.
//
// Every machine state is taken or restored with the machine standing still
// between two frames: slot saves and loads run on the user-interface thread
// while the emulation thread is held in the button sampler (AtFrameBoundary);
// rewind's captures and steps run on the emulation thread in the sampler
// itself. Files are read and written on the user-interface thread, never
// while the machine is held.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "base/atomic_file.h"
#include "core/rewind.h"
#include "core/savefile.h"
#include "core/state.h"
#include "wm50/app.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> Slot{0};
// The note in the title and until when it stays (user-interface thread);
// NoteDeadline, read by the sampler, is 0 while no note waits to go.
std::string Note;
std::atomic<Clock::rep> NoteDeadline{0};
// What the sampler does this frame (emulation thread; read by the title).
std::atomic<PlayMode> Mode{PlayMode::Normal};

void ShowNote(const std::string& note) { ShowTitleNote(note); }

void StateBox(const char* format, const std::string& path, const std::string& reason) {
  // The game stands still while the player reads why.
  bool wasRunning = CurrentEmulationState() == EmulationState::Running;
  PauseEmulation();
  char text[1024];
  std::snprintf(text, sizeof text, format, path.c_str(), reason.c_str());
  MessageBox(MainWindow, text, kAppTitle, BoxIcon::Warning);
  if (wasRunning) ResumeEmulation();
}

// Whether new files can be made in the folder (it exists, and it is ours to
// write: not read-only, not another user's).
bool FolderTakesFiles(const std::string& folder) { return access(folder.c_str(), W_OK | X_OK) == 0; }

// NAME.srm, the battery save's name, without its "srm".
std::string SaveNameStem(const std::string& cartridge) {
  std::string save = SaveFilePath(cartridge.c_str());
  save.resize(save.size() - 3);
  return save;
}

std::string SlotSuffix(int slot) { return "st" + std::to_string(slot); }

}  // namespace

void ShowTitleNote(const std::string& note) {
  Note = note;
  NoteDeadline = (Clock::now() + kStateNoteTime).time_since_epoch().count();
  UpdateMainWindowTitle();
}

// ---- Where states are kept ---------------------------------------------------------
std::string StateFileBeside(const std::string& cartridge, int slot) {
  return SaveNameStem(cartridge) + SlotSuffix(slot);
}

std::string StateDataFolder() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
    return std::string(data) + "/corvane/states";
  }
  if (const char* home = std::getenv("HOME"); home && home[0]) {
    return std::string(home) + "/.local/share/corvane/states";
  }
  return "";
}

std::string StateFileInDataFolder(const std::string& cartridge, int slot) {
  std::string folder = StateDataFolder();
  if (folder.empty()) return "";
  std::string stem = SaveNameStem(cartridge);
  stem = NameOf(stem);  // "NAME."
  stem.pop_back();
  char hash[12];
  std::snprintf(hash, sizeof hash, "-%08x.", unsigned(ImageHash() & 0xFFFFFFFFu));
  return folder + "/" + stem + hash + SlotSuffix(slot);
}

std::string StateSavePath(int slot) {
  if (FolderTakesFiles(FolderOf(AppCartridgePath))) return StateFileBeside(AppCartridgePath, slot);
  return StateFileInDataFolder(AppCartridgePath, slot);
}

std::string SlotLabel(int slot) {
  std::string label = std::to_string(slot) + "  ";
  // Where a load would find it: where a save goes now, then the other place.
  std::string first = StateSavePath(slot);
  std::string beside = StateFileBeside(AppCartridgePath, slot);
  std::string second = first == beside ? StateFileInDataFolder(AppCartridgePath, slot) : beside;
  for (const std::string& path : {first, second}) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    std::tm local{};
    localtime_r(&st.st_mtime, &local);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    return label + when;
  }
  return label + "-";
}

// ---- Slots ---------------------------------------------------------------------------
int CurrentStateSlot() { return Slot.load(); }

void SelectStateSlot(int slot) {
  if (slot < 0 || slot >= kStateSlots) return;
  Slot = slot;
  ShowNote("slot " + std::to_string(slot));
}

void SaveStateToSlot() {
  if (CurrentEmulationState() == EmulationState::None) return;
  int slot = Slot.load();
  std::vector<u8> state(MachineStateCapacity());
  size_t length = 0;
  if (!AtFrameBoundary([&] { length = SaveMachineState(state); })) return;
  std::string path = StateSavePath(slot), error;
  if (path.empty()) {
    StateBox(Tr(kStateSaveFailedText), StateFileBeside(AppCartridgePath, slot),
             "the folder is read-only and neither XDG_DATA_HOME nor HOME is set");
    return;
  }
  if (length == 0) {
    StateBox(Tr(kStateSaveFailedText), path, "the machine state does not fit its buffer");
    return;
  }
  if ((path != StateFileBeside(AppCartridgePath, slot) && !MakeFolders(StateDataFolder(), error)) ||
      !WriteFileAtomically(path, state.data(), length, 0644, error)) {
    StateBox(Tr(kStateSaveFailedText), path, error);
    return;
  }
  ShowNote("state " + std::to_string(slot) + " saved");
}

void LoadStateFromSlot() {
  if (CurrentEmulationState() == EmulationState::None) return;
  int slot = Slot.load();
  std::string first = StateSavePath(slot);
  std::string beside = StateFileBeside(AppCartridgePath, slot);
  std::string second = first == beside ? StateFileInDataFolder(AppCartridgePath, slot) : beside;
  std::vector<u8> state;
  std::string path = first;
  // A state larger than any of this cartridge's is refused unread.
  size_t limit = MachineStateCapacity();
  int why = first.empty() ? ENOENT : ReadWholeFile(first, limit, state);
  if (why == ENOENT && !second.empty()) {
    path = second;
    why = ReadWholeFile(second, limit, state);
  }
  if (why == ENOENT) {
    ShowNote("state " + std::to_string(slot) + " is empty");
    return;
  }
  if (why != 0) {
    StateBox(Tr(kStateLoadFailedText), path, ReadFileReason(why));
    return;
  }
  bool refused = false;
  std::string refusal;
  bool ran = AtFrameBoundary([&] {
    if (RestoreMachineState(state) != 0) {
      refused = true;
      refusal = StateErrorText();
      return;
    }
    // Battery RAM is the state's now: the periodic save compares it with
    // what it stored and keeps it.
    if (HasBattery) SaveRamWritten = 1;
  });
  if (!ran) return;
  if (refused) {
    StateBox(Tr(kStateLoadFailedText), path, refusal);
    return;
  }
  RecordingBreak("state loaded");
  ShowNote("state " + std::to_string(slot) + " loaded");
}

bool KeyBoundToGame(u32 code) {
  if (!IsValidKeyCode(code)) return false;
  for (u32 k : KeyMap) {
    if (k == code) return true;
  }
  for (u32 k : KeyMap2) {
    if (k == code) return true;
  }
  for (const auto& player : TurboKeys) {
    for (u32 k : player) {
      if (k == code) return true;
    }
  }
  for (const auto& pad : PadBindings) {
    for (const auto& button : pad) {
      for (u32 k : button) {
        if (k == code) return true;
      }
    }
  }
  return false;
}

// ---- Rewind and fast-forward -----------------------------------------------------------
void StatesStart() {
  // Without the memory rewind stays empty: Backspace then does nothing.
  RewindReset(kRewindFrames, kRewindBudget);
  // A note of the cartridge before has nothing to say about this one.
  Note.clear();
  NoteDeadline = 0;
  Mode = PlayMode::Normal;
  SetSoundMuted(false);
}

void StatesStop() {
  RewindRelease();
  Mode = PlayMode::Normal;
  SetSoundMuted(false);
}

PlayMode StatesBeforeFrame() {
  auto held = [](u32 code) { return PlatformKeyHeld(code) && !KeyBoundToGame(code); };
  // A quit ends the loop at this boundary; a step back would restore a
  // system word without it.
  PlayMode mode = QuitFlag.load()          ? PlayMode::Normal
                  : held(FunctionKeys[kFnRewind])       ? PlayMode::Rewind
                  : held(FunctionKeys[kFnFastForward])  ? PlayMode::FastForward
                                           : PlayMode::Normal;
  if (mode == PlayMode::Rewind && RewindDepth() == 0) mode = PlayMode::Normal;
  bool changed = Mode.exchange(mode) != mode;
  SetSoundMuted(mode != PlayMode::Normal);
  if (Clock::rep deadline = NoteDeadline.load();
      deadline != 0 && Clock::now().time_since_epoch().count() >= deadline &&
      NoteDeadline.compare_exchange_strong(deadline, 0)) {
    changed = true;
  }
  if (changed && MainWindow) PostMessage(MainWindow, TitleChangeMessage, 0, 0);
  return mode;
}

void StatesAfterSample(PlayMode mode) {
  if (mode != PlayMode::Rewind) {
    RewindCapture();
    return;
  }
  // The newest state is the one of the frame before the picture shown last;
  // restored, that frame runs again (its pads with it) and shows that
  // picture: one frame back per frame shown. The oldest state is kept, so
  // that holding on shows it again and again instead of running on.
  if (RewindStepBack() != 0) return;
  if (RewindDepth() == 0) RewindCapture();
  if (HasBattery) SaveRamWritten = 1;
}

PlayMode CurrentPlayMode() { return Mode.load(); }

std::string StateTitleNote() {
  switch (Mode.load()) {
    case PlayMode::Rewind: return "rewinding";
    case PlayMode::FastForward: return "fast-forward";
    case PlayMode::Normal: break;
  }
  return Note;
}

void StateNoteCheck() {
  if (NoteDeadline.load() == 0) Note.clear();
}
