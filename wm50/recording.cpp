// Recording the first pad's buttons of a session as a button script of the
// headless runner ("FRAME BUTTONS" lines, frames counted from power-on), so
// that `corvane-headless --input FILE` plays the session again.
//
// A recording starts the cartridge afresh (frame 0 is its power-on) and is
// kept by the emulation thread while it runs: a line is added only when the
// buttons change. It ends when the player stops it, when the cartridge
// stops, or when the session leaves the line of frames a script can follow
// (a rewind, a state loaded): the file is then written on the user-interface
// thread.
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <mutex>

#include "base/atomic_file.h"
#include "core/host.h"
#include "ppu/ppu.h"
#include "wm50/app.h"

namespace {

struct Step {
  u32 frame;
  u32 buttons;  // pad bits; kRecordedReset for the reset button
};

std::mutex RecordMutex;     // guards everything below
bool Armed = false;         // recording from the next cartridge start
bool Active = false;        // the emulation thread records
std::vector<Step> Steps;
u32 Frame = 0;              // the next sample's frame number
u32 Last = ~0u;             // the buttons of the last line
std::string Path;           // where the recording goes
std::string EndReason;      // why it ended early ("" when stopped)
// Battery RAM at frame 0 (empty for a cartridge without): the run played
// again must start from it, so it is written beside the script.
std::vector<u8> StartBattery;

constexpr u32 kRecordedReset = 1u << 8;
constexpr const char* kButtonNames[8] = {"A", "B", "Select", "Start", "Up", "Down", "Left", "Right"};

std::string ButtonsText(u32 buttons) {
  std::string text;
  for (int b = 0; b < 8; b++) {
    if (buttons & (1u << b)) text += (text.empty() ? "" : "+") + std::string(kButtonNames[b]);
  }
  if (buttons & kRecordedReset) text += text.empty() ? "Reset" : "+Reset";
  return text.empty() ? "-" : text;
}

std::string RecordingPath() {
  std::string name = NameOf(AppCartridgePath);
  if (size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string folder = FolderOf(AppCartridgePath);
  if (access(folder.c_str(), W_OK | X_OK) != 0) folder = StateDataFolder();
  return folder + "/" + name + "-" + stamp + ".buttons.txt";
}

}  // namespace

std::string RecordingText(const std::vector<std::pair<u32, u32>>& steps, u32 frames,
                          const std::string& cartridge, const std::string& battery) {
  std::string text = "# Buttons of pad 1 recorded by Corvane from " + cartridge + "\n";
  text += "# corvane-headless --frames " + std::to_string(frames) +
          (battery.empty() ? std::string() : " --no-save --import-sav " + battery) +
          (SpriteLimit ? "" : " --no-sprite-limit") + " --input THIS_FILE CARTRIDGE\n";
  for (const auto& [frame, buttons] : steps) {
    text += std::to_string(frame) + " " + ButtonsText(buttons) + "\n";
  }
  return text;
}

bool IsRecording() {
  std::lock_guard lock(RecordMutex);
  return Active;
}

void StartRecording() {
  {
    std::lock_guard lock(RecordMutex);
    Armed = true;
    Active = false;
    Steps.clear();
    Steps.reserve(4096);
    Frame = 0;
    Last = ~0u;
    EndReason.clear();
    Path = RecordingPath();
  }
  // Frame 0 is the power-on: the cartridge starts afresh.
  StopEmulation();
  bool started = StartEmulation();
  std::lock_guard lock(RecordMutex);
  Armed = false;  // taken by the start, or nothing to record
  (void)started;
}

void RecordingSessionStarted() {
  std::lock_guard lock(RecordMutex);
  if (!Armed) return;
  Armed = false;
  Active = true;
  StartBattery.clear();
  if (HasBattery) StartBattery.assign(SaveRam, SaveRam + kSaveRamSize);
}

void RecordSample(u32 pad1, bool reset) {
  std::lock_guard lock(RecordMutex);
  if (!Active) return;
  u32 buttons = (pad1 & 0xFF) | (reset ? kRecordedReset : 0);
  if (buttons != Last) {
    Steps.push_back({Frame, buttons});
    Last = buttons;
  }
  Frame++;
}

void RecordingBreak(const char* reason) {
  {
    std::lock_guard lock(RecordMutex);
    if (!Active || !EndReason.empty()) return;
    EndReason = reason;
  }
  if (MainWindow) PostMessage(MainWindow, RecordingEndMessage, 0, 0);
}

bool FinishRecording(std::string* path, std::string* error) {
  std::string text, batteryPath;
  std::vector<u8> battery;
  {
    std::lock_guard lock(RecordMutex);
    if (!Active) return false;
    Active = false;
    std::vector<std::pair<u32, u32>> steps;
    for (const auto& s : Steps) steps.emplace_back(s.frame, s.buttons);
    *path = Path;
    battery.swap(StartBattery);
    if (!battery.empty()) {
      batteryPath = Path.substr(0, Path.size() - std::string(".buttons.txt").size()) + ".sav";
    }
    text = RecordingText(steps, Frame, NameOf(AppCartridgePath), NameOf(batteryPath));
    Steps.clear();
    Steps.shrink_to_fit();
  }
  std::string folder = FolderOf(*path);
  if (!MakeFolders(folder, *error)) return false;
  if (!batteryPath.empty() &&
      !WriteFileAtomically(batteryPath, battery.data(), battery.size(), 0644, *error)) {
    return false;
  }
  return WriteFileAtomically(*path, text.data(), text.size(), 0644, *error);
}

void StopRecordingAndSay() {
  std::string reason;
  {
    std::lock_guard lock(RecordMutex);
    reason = EndReason;
  }
  std::string path, error;
  // The thread stands still while the last frames are taken.
  bool wrote = false, finished = false;
  if (!AtFrameBoundary([&] {
        finished = true;
        wrote = FinishRecording(&path, &error);
      })) {
    wrote = FinishRecording(&path, &error);
    finished = !path.empty() || !error.empty();
  }
  if (!finished || (path.empty() && error.empty())) return;
  if (wrote) {
    ShowTitleNote((reason.empty() ? "recorded to " : "recording ended (" + reason + "): ") + path);
  } else {
    std::fprintf(stderr, "corvane: the recording was not written: %s\n", error.c_str());
    ShowTitleNote("recording not written: " + error);
  }
}
