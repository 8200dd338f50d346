// The application shell: start-up, the main window and its commands, the
// message boxes, and the emulation thread with its start, pause, resume and
// stop. A pause halts the emulation thread at a frame boundary (in the button
// sampler), so every command runs while the machine stands still between two
// frames and never while the thread holds anything the commands touch.
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <thread>

#include "apu/apu.h"
#include "base/atomic_file.h"
#include "core/frame.h"
#include "core/host.h"
#include "core/savefile.h"
#include "core/session.h"
#include "ppu/ppu.h"
#include "wm50/app.h"

std::atomic<u32> EmulationRunning{0};
std::string AppCartridgePath;
WindowHandle MainWindow = nullptr;
MenuHandle MenuBar = nullptr;

namespace {

std::thread EmulationThread;
std::mutex GateMutex;
std::condition_variable GateChanged;
bool HaltRequested = false;  // under GateMutex
bool Halted = false;         // under GateMutex
bool ThreadDone = false;     // under GateMutex
int StepFrames = 0;          // under GateMutex: frames a halted thread may run
std::atomic<bool> HaltPending{false};
// The first load failed: the window goes without saving anything.
bool StartupFailed = false;
// The start-up cartridge did not load: the program ends with an error.
bool StartupLoadFailed = false;
// A cartridge started at start-up: from then on leaving stores everything.
bool StartupDone = false;

void EmulationThreadBody() {
  RunSession();
  std::lock_guard lock(GateMutex);
  ThreadDone = true;
  GateChanged.notify_all();
}

void ReleaseGate() {
  {
    std::lock_guard lock(GateMutex);
    HaltRequested = false;
    HaltPending = false;
  }
  GateChanged.notify_all();
}

void WarningBox(const char* text) { MessageBox(MainWindow, text, kAppTitle, BoxIcon::Warning); }

// The recent files the menu lists now, by their items' order.
std::vector<std::string> RecentShown;

// The menu bar in the language shown, with the recent files; made again
// when the language or the recent files change.
void MakeMenuBar(WindowHandle window) {
  MenuBarResource bar = MenuBarResource102;
  RecentShown = PlatformRecentFiles(kRecentFiles);
  for (auto& menu : bar.menu) {
    for (auto& item : menu.items) {
      if (item.kind != MenuItemResource::SubMenu || item.label != kRecentFilesLabel) continue;
      for (size_t i = 0; i < RecentShown.size(); i++) {
        MenuItemResource recent;
        recent.id = IDM_RECENT_0 + int(i);
        // The file's name; the number picks it from the keyboard.
        recent.label = std::to_string((i + 1) % 10) + "  " + NameOf(RecentShown[i]);
        recent.mnemonic = char('0' + (i + 1) % 10);
        item.items.push_back(recent);
      }
      if (RecentShown.empty()) {
        MenuItemResource none;
        none.label = kNoRecentFilesLabel;
        none.enabled = false;
        item.items.push_back(none);
      }
    }
  }
  MenuBar = SHCreateMenuBar(window, Localised(bar));
}

void RemakeMenuBar() {
  if (!MenuBar || !MainWindow) return;
  DestroyMenuBar(MenuBar);
  MakeMenuBar(MainWindow);
}

std::vector<FileFilter> CartridgeFilters() {
  // First the cartridges together with the archives they come in.
  return {{"NES files and archives (*.nes, *.zip, *.gz)", "*.nes;*.zip;*.gz"},
          {"NES files (*.nes)", "*.nes"},
          {"All files (*.*)", "*.*"}};
}

void ShowProperties() {
  ShowInfoBox("Mapper\t%d\nPRG ROM\t%dKB\nCHR ROM\t%dKB\nMirroring\t%s\nSRAM\t\t%s\n4 Screen\t%s\n"
              "Trainer\t\t%s",
              int(MapperNumber), 16 * int(CartHeader.prg_count), 8 * int(CartHeader.chr_count),
              (CartHeader.flags6 & 1) ? "V" : "H", (CartHeader.flags6 & 2) ? "Yes" : "No",
              (CartHeader.flags6 & 8) ? "Yes" : "No", (CartHeader.flags6 & 4) ? "Yes" : "No");
}

void OnCommand(int id) {
  switch (id) {
    case IDM_EXIT:
      StopEmulation();
      PostMessage(MainWindow, WM_CLOSE, 0, 0);
      break;
    case IDM_RESET:
      StopEmulation();
      StartEmulation();
      break;
    case IDM_RESUME:
      ResumeEmulation();
      break;
    case IDM_FRAME_ADVANCE:
      // Chosen from the menu, which paused the game: one frame on, still paused.
      FrameAdvance();
      break;
    case IDM_SOFT_RESET:
      // The console's reset button at the next frame boundary, as the
      // runner's button scripts press it; nothing is reloaded.
      RequestSoftReset();
      ResumeEmulation();
      break;
    case IDM_RECORD:
      if (IsRecording()) {
        StopRecordingAndSay();
        ResumeEmulation();
      } else if (CurrentEmulationState() != EmulationState::None) {
        StartRecording();
      }
      break;
    case IDM_SPRITE_LIMIT:
      PauseEmulation();
      SpriteLimit = !SpriteLimit;
      ResumeEmulation();
      break;
    case IDM_STATE_SAVE:
      SaveStateToSlot();
      ResumeEmulation();
      break;
    case IDM_STATE_LOAD:
      LoadStateFromSlot();
      ResumeEmulation();
      break;
    case IDM_OPEN: {
      PauseEmulation();
      std::string chosen = AppCartridgePath;
      if (GetOpenFileName(MainWindow, CartridgeFilters(), &chosen)) {
        AppOpenCartridge(chosen);
      } else {
        ResumeEmulation();
      }
      break;
    }
    case IDM_SOUND:
      // Commands that change what the emulation thread reads make sure it
      // is halted (a menu opening has normally halted it already).
      PauseEmulation();
      Sound = Sound.load() == 0 ? 1 : 0;
      if (Sound.load()) {
        if (!SwitchSoundOn()) {
          if (std::string note = TakeSoundNote(); !note.empty()) ShowTitleNote(note);
        }
      } else {
        CloseSoundDevice();
      }
      ResumeEmulation();
      break;
    case IDM_KEYCONFIG:
      PauseEmulation();
      KeyConfigDialog(MainWindow);
      ResumeEmulation();
      break;
    case IDM_KEYS_P2:
      PauseEmulation();
      PlayerTwoKeysDialog(MainWindow);
      ResumeEmulation();
      break;
    case IDM_CHEATS:
      PauseEmulation();
      CheatsDialog(MainWindow);
      ResumeEmulation();
      break;
    case IDM_KEYS_MORE:
      PauseEmulation();
      MoreKeysDialog(MainWindow);
      ResumeEmulation();
      break;
    case IDM_CLIP:
      PauseEmulation();
      Clip = Clip == 0 ? 1 : 0;
      ResumeEmulation();
      break;
    case IDM_VERSION:
      ShowInfoBox("%s", kVersionText);
      ResumeEmulation();
      break;
    case IDM_PROPERTIES:
      if (!EmulationThread.joinable()) break;
      ShowProperties();
      ResumeEmulation();
      break;
    default:
      if (id >= IDM_FRAMESKIP_0 && id <= IDM_FRAMESKIP_LAST) {
        PauseEmulation();
        FrameSkipCount = 0;
        FrameSkip = u16(id - IDM_FRAMESKIP_0);  // the position: "8" and "10" give 6 and 7
        ResumeEmulation();
      } else if (id == IDM_SMOOTH || id == IDM_SCANLINES) {
        std::atomic<u32>& setting = id == IDM_SMOOTH ? Smooth : Scanlines;
        setting = setting.load() ? 0 : 1;
        ApplyView(false);
        ResumeEmulation();
      } else if (id == IDM_VIEW_HANDHELD || id == IDM_VIEW_CONSOLE || id == IDM_WIDE_ASPECT) {
        PauseEmulation();
        if (id == IDM_WIDE_ASPECT) {
          WideAspect = WideAspect.load() ? 0 : 1;
        } else {
          View = id == IDM_VIEW_CONSOLE ? kViewConsole : kViewHandheld;
        }
        ApplyView(true);
        ResumeEmulation();
      } else if (id >= IDM_LANGUAGE_AUTO && id <= IDM_LANGUAGE_LAST) {
        PauseEmulation();
        LanguageSetting = u32(id - IDM_LANGUAGE_AUTO);
        ApplyLanguageSetting();
        RemakeMenuBar();
        ResumeEmulation();
      } else if (id >= IDM_VOLUME_0 && id <= IDM_VOLUME_LAST) {
        Volume = kVolumeSteps[id - IDM_VOLUME_0];
        ResumeEmulation();
      } else if (id >= IDM_RECENT_0 && id <= IDM_RECENT_LAST) {
        size_t n = size_t(id - IDM_RECENT_0);
        if (n < RecentShown.size()) {
          PauseEmulation();
          std::string path = RecentShown[n];
          AppOpenCartridge(path);
        }
      } else if (id >= IDM_STATE_SLOT_0 && id <= IDM_STATE_SLOT_LAST) {
        SelectStateSlot(id - IDM_STATE_SLOT_0);
        ResumeEmulation();
      }
      break;
  }
}

void InitMenuPopup(MenuHandle menu) {
  for (int id = IDM_FRAMESKIP_0; id <= IDM_FRAMESKIP_LAST; id++) CheckMenuItem(menu, id, false);
  if (FrameSkip <= IDM_FRAMESKIP_LAST - IDM_FRAMESKIP_0) {
    CheckMenuItem(menu, IDM_FRAMESKIP_0 + FrameSkip, true);
  }
  for (int slot = 0; slot < kStateSlots; slot++) {
    CheckMenuItem(menu, IDM_STATE_SLOT_0 + slot, slot == CurrentStateSlot());
    if (CurrentEmulationState() != EmulationState::None) {
      SetMenuItemText(menu, IDM_STATE_SLOT_0 + slot, SlotLabel(slot));
    }
  }
  for (int v = 0; v <= IDM_VOLUME_LAST - IDM_VOLUME_0; v++) {
    CheckMenuItem(menu, IDM_VOLUME_0 + v, Volume.load() == kVolumeSteps[v]);
  }
  for (u32 value = kLanguageAuto; value <= kLanguageEnglish; value++) {
    CheckMenuItem(menu, IDM_LANGUAGE_AUTO + int(value), LanguageSetting.load() == value);
  }
  CheckMenuItem(menu, IDM_VIEW_HANDHELD, View.load() == kViewHandheld);
  CheckMenuItem(menu, IDM_VIEW_CONSOLE, View.load() == kViewConsole);
  CheckMenuItem(menu, IDM_WIDE_ASPECT, WideAspect.load() != 0);
  CheckMenuItem(menu, IDM_SMOOTH, Smooth.load() != 0);
  CheckMenuItem(menu, IDM_SCANLINES, Scanlines.load() != 0);
  CheckMenuItem(menu, IDM_SOUND, Sound.load() != 0);
  CheckMenuItem(menu, IDM_CLIP, Clip != 0);
  CheckMenuItem(menu, IDM_SPRITE_LIMIT, SpriteLimit);
  CheckMenuItem(menu, IDM_RECORD, IsRecording());
  PauseEmulation();
}

bool PathFits(const std::string& path) { return path.size() < kMaxCartridgePath; }

// The picture is written while the game goes on; the title says where it
// went (or why not) for a few seconds.
void TakeScreenshot() {
  std::string path, error;
  if (SaveScreenshot(&path, &error)) {
    ShowTitleNote("screenshot " + path);
  } else {
    std::fprintf(stderr, "corvane: screenshot not saved: %s\n", error.c_str());
    ShowTitleNote("screenshot not saved: " + error);
  }
}

// The number keys of either row pick a save-state slot.
int SlotOfKey(std::uint32_t code) {
  if (code >= '0' && code <= '9') return int(code - '0');
  if (code >= 0x60 && code <= 0x69) return int(code - 0x60);  // the keypad's
  return -1;
}

// The key that last paused or resumed, until it is let go: its auto-repeats
// (which come as fresh presses once the pause has let every key go) do not
// switch the pause back.
std::uint32_t PauseKeyDown = 0;

bool IsPauseKey(std::uint32_t code) {
  return code == kPauseKeyPause || (code != 0 && code == FunctionKeys[kFnPause]);
}

// Keys that work the window itself: F11 full-screen, F12 screenshot, F5 and
// F7 save and load a state, the number keys pick its slot, P and Pause pause
// and resume, and Escape resumes a paused game. Auto-repeats do nothing. The
// state keys work paused or running; a key the player bound to a game button
// is the game's while the game runs.
void OnKeyDown(std::uint32_t code, std::intptr_t flags) {
  if (flags & kKeyWasDown) return;
  EmulationState state = CurrentEmulationState();
  // Shortcuts with Ctrl or Alt come before the game's keys: Ctrl+O opens,
  // Ctrl+R resets, Ctrl+Q leaves, Alt+Enter switches full-screen. Their
  // commands arrive as from the menu.
  bool ctrl = PlatformKeyHeld(0xA2) || PlatformKeyHeld(0xA3);
  bool alt = PlatformKeyHeld(0xA4) || PlatformKeyHeld(0xA5);
  if (ctrl && !alt) {
    int command = code == 'O' ? IDM_OPEN : code == 'R' ? IDM_RESET : code == 'Q' ? IDM_EXIT : 0;
    if (command) {
      PostMessage(MainWindow, WM_COMMAND, std::uintptr_t(command), 0);
      return;
    }
  }
  if (alt && !ctrl && code == 0x0D) {
    SetFullscreen(MainWindow, !IsFullscreen(MainWindow));
    return;
  }
  if (IsPauseKey(code) || code == 0x1B) {
    if (PauseKeyDown == code) return;
    if (state == EmulationState::Paused) {
      if (code != 0x1B) PauseKeyDown = code;
      ResumeEmulation();
    } else if (state == EmulationState::Running && code != 0x1B && !KeyBoundToGame(code)) {
      PauseKeyDown = code;
      PauseEmulation();
    }
    return;
  }
  if (!FunctionOfKey(code) || KeyBoundToGame(code)) return;
  if (SlotOfKey(code) >= 0) {
    if (state != EmulationState::None) SelectStateSlot(SlotOfKey(code));
    return;
  }
  if (code == FunctionKeys[kFnFullscreen]) {
    SetFullscreen(MainWindow, !IsFullscreen(MainWindow));
  } else if (state == EmulationState::None) {
    return;
  } else if (code == FunctionKeys[kFnSaveState]) {
    SaveStateToSlot();
  } else if (code == FunctionKeys[kFnLoadState]) {
    LoadStateFromSlot();
  } else if (code == FunctionKeys[kFnScreenshot]) {
    TakeScreenshot();
  } else if (code == FunctionKeys[kFnFrameAdvance]) {
    FrameAdvance();
  }
}

// The machine's own error box ("Mapper #12 is unsupported.") is held while
// a cartridge loads: the load's one box says it with the file's name.
bool HoldLoadErrors = false;
std::vector<std::string> HeldLoadErrors;

bool CannotBeRead(LoadError error) {
  return error == LoadError::FileNotFound || error == LoadError::CannotOpen ||
         error == LoadError::NotRegularFile || error == LoadError::ReadFailed;
}

// Why the last archive opened could not give a cartridge ("" when it did,
// or the file was no archive).
std::string ArchiveError;

// Loads the cartridge at path into a session (an archive's from memory).
int OpenCartridgeSession(const std::string& path) {
  ArchiveError.clear();
  if (!IsCartridgeArchive(path)) return OpenSession(path.c_str(), SaveFileUse::Kept);
  std::vector<u8> image;
  if (!ReadCartridgeFromArchive(path, image, ArchiveError)) return -1;
  return OpenSessionFromMemoryFor(image.data(), image.size(), path.c_str(), SaveFileUse::Kept);
}

// Loads the cartridge path into a session; the machine's error boxes of a
// failed load are folded into the load's own box.
int OpenSessionQuietly() {
  HoldLoadErrors = true;
  HeldLoadErrors.clear();
  int result = OpenCartridgeSession(AppCartridgePath);
  HoldLoadErrors = false;
  if (result == 0) {
    for (const auto& text : HeldLoadErrors) AppErrorBox(text.c_str());
  }
  HeldLoadErrors.clear();
  return result;
}

}  // namespace

std::string LoadFailureText(const std::string& path) {
  if (!ArchiveError.empty()) return std::string(Tr(kNotSupportedText)) + "\n" + path + ": " + ArchiveError;
  std::string reason = LastLoadError == LoadError::UnsupportedBoard
                           ? "unsupported board " + std::to_string(int(MapperNumber))
                           : LastLoadErrorText();
  const char* heading = Tr(CannotBeRead(LastLoadError) ? kCannotOpenText : kNotSupportedText);
  return std::string(heading) + "\n" + path + ": " + reason;
}

const char* const kFunctionNames[kFunctionKeyCount] = {
    "ｽﾃｰﾄｾｰﾌﾞ", "ｽﾃｰﾄﾛｰﾄﾞ", "巻き戻し", "早送り", "ﾎﾟｰｽﾞ", "ｽｸﾘｰﾝｼｮｯﾄ", "全画面", "ｺﾏ送り",
};
const char* const kFunctionValueNames[kFunctionKeyCount] = {
    "Key Save state", "Key Load state",  "Key Rewind",      "Key Fast-forward",
    "Key Pause",      "Key Screenshot", "Key Full screen", "Key Frame advance",
};

const char* FunctionOfKey(u32 code) {
  if (!IsValidKeyCode(code)) return nullptr;
  if (SlotOfKey(code) >= 0) return "ｽﾛｯﾄ";
  if (code == kPauseKeyPause) return kFunctionNames[kFnPause];
  for (int f = 0; f < kFunctionKeyCount; f++) {
    if (FunctionKeys[f] == code) return kFunctionNames[f];
  }
  return nullptr;
}

int AppHandOver(const std::string& commandLine) {
  if (commandLine.empty()) return 0;
  if (!PathFits(commandLine)) {
    std::fprintf(stderr, "corvane: the path is too long\n");
    return 1;
  }
  // Loaded as the first instance will load it, on a host of its own: nothing
  // runs or sounds in this process, and no box is shown here (the first
  // instance shows the load's box when it is handed the file).
  static const HostOps quiet = {nullptr, nullptr, nullptr, nullptr, nullptr, +[](const char*) {}};
  SetHost(&quiet);
  std::string reason;
  int result = -1;
  if (IsCartridgeArchive(commandLine)) {
    std::vector<u8> image;
    if (ReadCartridgeFromArchive(commandLine, image, reason)) {
      result = LoadCartridgeFromMemory(image.data(), image.size());
    }
  } else {
    result = LoadCartridge(commandLine.c_str());
  }
  if (result != 0 && reason.empty()) {
    reason = LastLoadError == LoadError::UnsupportedBoard
                 ? "unsupported board " + std::to_string(int(MapperNumber))
                 : LastLoadErrorText();
  }
  ReleaseImage();
  InstallAppHost();
  if (result == 0) return 0;
  std::fprintf(stderr, "corvane: %s: %s\n", commandLine.c_str(), reason.c_str());
  return 1;
}

std::string MainWindowTitle() {
  if (CurrentEmulationState() == EmulationState::None || AppCartridgePath.empty()) {
    return kAppTitle;
  }
  std::string name = NameOf(AppCartridgePath);
  std::string title = std::string(kAppTitle) + " - " + name;
  if (std::string note = StateTitleNote(); !note.empty()) title += " - " + note;
  if (CurrentEmulationState() == EmulationState::Paused) title += " (paused)";
  return title;
}

void UpdateMainWindowTitle() {
  if (MainWindow) SetWindowText(MainWindow, MainWindowTitle().c_str());
}

int StartupExitStatus() { return StartupLoadFailed ? 1 : 0; }

void AppOpenCartridge(const std::string& path) {
  if (!PathFits(path)) {
    WarningBox(Tr(kNotSupportedText));
    ResumeEmulation();
    return;
  }
  std::string previous = AppCartridgePath;
  StopEmulation();
  AppCartridgePath = path;
  if (StartEmulation()) return;
  // The new file did not load (its box has said why): the cartridge that ran
  // before starts again, its battery RAM just stored by the stop.
  if (!previous.empty() && previous != path) {
    AppCartridgePath = previous;
    StartEmulation();
  }
  UpdateMainWindowTitle();
}

EmulationState CurrentEmulationState() {
  if (!EmulationThread.joinable()) return EmulationState::None;
  return EmulationRunning.load() ? EmulationState::Running : EmulationState::Paused;
}

void AppErrorBox(const char* text) {
  if (HoldLoadErrors) {
    HeldLoadErrors.push_back(text);
    return;
  }
  MessageBox(MainWindow, text, kAppTitle, BoxIcon::Error);
}

void ShowInfoBox(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  MessageBox(MainWindow, text, kAppTitle, BoxIcon::Information);
}

void InstallAppHost() {
  static const HostOps ops = {AppPresentFrame, AppSampleButtons, AppSoundOpen,
                              AppSoundWrite,   AppSoundClose,    AppErrorBox};
  SetHost(&ops);
}

// ---- Emulation thread ----------------------------------------------------------------
bool StartEmulation() {
  if (EmulationThread.joinable()) return false;
  if (!PathFits(AppCartridgePath) || OpenSessionQuietly() != 0) {
    // No thread will close what the load may have opened; and the load may
    // have reset settings that the next save must not store.
    CloseSoundDevice();
    LoadSettings();
    WarningBox(PathFits(AppCartridgePath) ? LoadFailureText(AppCartridgePath).c_str()
                                          : Tr(kNotSupportedText));
    return false;
  }
  // A save that cannot be read is left alone and this run's progress is not
  // stored over it: the player is told which file and why, once per load.
  if (!SaveFileNotice.empty()) WarningBox(SaveFileNotice.c_str());
  LoadSettings();
  BatterySaveStart();
  StatesStart();
  CheatsStart();
  std::string soundNote = TakeSoundNote();
  {
    std::lock_guard lock(GateMutex);
    HaltRequested = false;
    Halted = false;
    ThreadDone = false;
    HaltPending = false;
  }
  QuitFlag = 0;
  EmulationRunning = 1;
  RestartFrameClock();
  RecordingSessionStarted();
  EmulationThread = std::thread(EmulationThreadBody);
  if (!soundNote.empty()) ShowTitleNote(soundNote);
  // Opened: first in the recent files, and in the menu.
  PlatformAddRecentFile(AppCartridgePath);
  RemakeMenuBar();
  UpdateMainWindowTitle();
  return true;
}

void PauseEmulation() {
  if (!EmulationThread.joinable() || EmulationRunning.load() != 1) return;
  EmulationRunning = 0;
  {
    std::unique_lock lock(GateMutex);
    HaltRequested = true;
    HaltPending = true;
  }
  // A producer waiting for a sound buffer gives up that frame and halts.
  SoundInterruptWait();
  {
    std::unique_lock lock(GateMutex);
    GateChanged.wait(lock, [] { return Halted || ThreadDone; });
  }
  GXSuspend();
  GXCloseInput();
  // The key-ups of keys held now may never reach the window (a menu takes
  // them): nothing counts as held until the resume reads the keys again.
  PlatformReleaseAllKeys();
  BatterySaveIfChanged();
  UpdateMainWindowTitle();
}

void ResumeEmulation() {
  // Nothing to resume without a thread; nothing to do while it runs.
  if (!EmulationThread.joinable() || EmulationRunning.load() != 0) return;
  GXOpenInput();
  GXResume();
  PlatformResyncKeys();
  EmulationRunning = 1;
  RestartFrameClock();
  ReleaseGate();
  UpdateMainWindowTitle();
}

void StopEmulation() {
  // A recording ends with its cartridge.
  if (IsRecording()) StopRecordingAndSay();
  if (EmulationThread.joinable()) {
    if (EmulationRunning.load() == 0) {
      GXOpenInput();
      GXResume();
    }
    QuitFlag = 1;
    ReleaseGate();
    SoundInterruptWait();
    EmulationThread.join();
    QuitFlag = 0;
    EmulationRunning = 0;
    StatesStop();
  }
  if (CloseSession() != 0) {
    // The notice names the file and the system's reason.
    std::string path = SaveFileNotice.empty() ? SaveFilePath(AppCartridgePath.c_str()) : SaveFileNotice;
    ShowErrorBox(Tr(kSaveFailedText), path.c_str());
  }
  SaveSettings();
  UpdateMainWindowTitle();
}

void EmulationCheckpoint() {
  if (!HaltPending.load()) return;
  std::unique_lock lock(GateMutex);
  if (!HaltRequested) return;
  Halted = true;
  GateChanged.notify_all();
  GateChanged.wait(lock, [] { return !HaltRequested || StepFrames > 0; });
  // A frame advance runs one frame and halts here again.
  if (StepFrames > 0) StepFrames--;
  Halted = false;
}

bool EmulationHaltPending() { return HaltPending.load(); }

bool FrameAdvance() {
  if (CurrentEmulationState() != EmulationState::Paused) return false;
  // Shown as it is, not dimmed, while the player steps through.
  GXResume();
  std::unique_lock lock(GateMutex);
  if (!Halted) return false;
  StepFrames = 1;
  GateChanged.notify_all();
  // Back at the next boundary (or the thread has ended).
  GateChanged.wait(lock, [] { return (StepFrames == 0 && Halted) || ThreadDone; });
  lock.unlock();
  UpdateMainWindowTitle();
  return true;
}

bool AtFrameBoundary(const std::function<void()>& work) {
  if (!EmulationThread.joinable()) return false;
  // Paused: the thread stands in the sampler already.
  if (EmulationRunning.load() == 0) {
    work();
    return true;
  }
  // The pause's own halt, without its other work. A producer waiting for a
  // sound buffer is not woken: it gets its buffer within a frame and then
  // comes to the sampler, so no sound is dropped.
  std::unique_lock lock(GateMutex);
  HaltRequested = true;
  HaltPending = true;
  GateChanged.wait(lock, [] { return Halted || ThreadDone; });
  bool halted = Halted;
  if (halted) {
    lock.unlock();
    work();
    lock.lock();
  }
  HaltRequested = false;
  HaltPending = false;
  lock.unlock();
  GateChanged.notify_all();
  return halted;
}

// ---- Window ----------------------------------------------------------------------------
std::intptr_t MainWindowProc(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                             std::intptr_t lparam) {
  switch (message) {
    case WM_CREATE:
      MakeMenuBar(window);
      return 0;
    case WM_COMMAND:
      OnCommand(int(wparam & 0xFFFF));
      return 0;
    case WM_INITMENUPOPUP:
      InitMenuPopup(reinterpret_cast<MenuHandle>(wparam));
      return 0;
    case WM_KEYDOWN:
      OnKeyDown(std::uint32_t(wparam), lparam);
      return 0;
    case WM_KEYUP:
      if (PauseKeyDown == std::uint32_t(wparam)) PauseKeyDown = 0;
      return 0;
    case WM_DROPFILES:
      if (lparam) {
        PauseEmulation();
        AppOpenCartridge(reinterpret_cast<const char*>(lparam));
      }
      return 0;
    case RecordingEndMessage:
      StopRecordingAndSay();
      return 0;
    case TitleChangeMessage:
      StateNoteCheck();
      UpdateMainWindowTitle();
      return 0;
    case WM_KILLFOCUS:
      PauseKeyDown = 0;  // its key-up goes elsewhere
      PauseEmulation();
      return 0;
    case WM_LBUTTONDOWN:
    case PauseRequestMessage:
      PauseEmulation();
      return 0;
    case WM_CLOSE:
      StopEmulation();
      DestroyMenuBar(MenuBar);
      MenuBar = nullptr;
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      GXCloseDisplay();
      GXCloseInput();
      if (!StartupFailed) SaveSettings();
      if (MainWindow == window) MainWindow = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      return 0;
  }
}

// Whether the window took a stored placement (its size then is the view's
// already).
bool PlacementLoaded = false;

bool CreateMainWindow() {
  MainWindow = PlatformCreateWindow(kAppTitle, MainWindowProc);
  if (!MainWindow) return false;
  WindowPlacement placement;
  PlacementLoaded = LoadWindowPlacement(&placement);
  if (PlacementLoaded) SetWindowPlacement(MainWindow, placement);
  return true;
}

bool ChooseCartridgeAndOpen() {
  if (AppCartridgePath.empty()) {
    std::string chosen;
    if (!GetOpenFileName(MainWindow, CartridgeFilters(), &chosen)) {
      return false;
    }
    if (!PathFits(chosen)) {
      WarningBox(Tr(kNotSupportedText));
      return false;
    }
    AppCartridgePath = chosen;
  }
  return OpenDisplayAndInput();
}

bool AppStartup(const std::string& commandLine) {
  StartupFailed = false;
  StartupLoadFailed = false;
  StartupDone = false;
  AppCartridgePath.clear();
  ForgetSoundFailure();
  // The language first: every text from here on is in it.
  LoadLanguageSetting();
  ApplyLanguageSetting();
  if (!commandLine.empty()) {
    if (!PathFits(commandLine)) {
      WarningBox(Tr(kNotSupportedText));
      StartupLoadFailed = true;
      return false;
    }
    AppCartridgePath = commandLine;
  }
  if (!CreateMainWindow()) return false;
  bool opened = ChooseCartridgeAndOpen();
  // The settings are read: the picture in the view they name.
  if (opened) ApplyView(!PlacementLoaded);
  if (!opened || !StartEmulation()) {
    StartupFailed = true;
    StartupLoadFailed = opened;
    GXCloseDisplay();
    GXCloseInput();
    DestroyMenuBar(MenuBar);
    MenuBar = nullptr;
    DestroyWindow(MainWindow);
    return false;
  }
  StartupDone = true;
  return true;
}

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine result;
  int first = 1;
  if (argc > 1) {
    std::string arg = argv[1];
    if (arg == "--") {
      first = 2;
    } else if (arg == "--help") {
      result.action = CommandLine::Help;
      return result;
    } else if (arg == "--version") {
      result.action = CommandLine::Version;
      return result;
    } else if (arg.rfind("--", 0) == 0) {
      result.action = CommandLine::Refuse;
      result.refused = arg;
      return result;
    }
  }
  for (int i = first; i < argc; i++) {
    if (i > first) result.path += ' ';
    result.path += argv[i];
  }
  return result;
}

int AppMain(int argc, char** argv) {
  CommandLine options = ParseCommandLine(argc, argv);
  switch (options.action) {
    case CommandLine::Help:
      std::fputs(kUsageText, stdout);
      return 0;
    case CommandLine::Version:
      std::printf("%s\n", kVersionText);
      return 0;
    case CommandLine::Refuse:
      std::fprintf(stderr, "corvane: unknown option %s\n%s", options.refused.c_str(), kUsageText);
      return 2;
    case CommandLine::Run:
      break;
  }
  // The toolkit sees no argument: the path is ours alone, whatever it looks like.
  int toolkitArgc = 1;
  char** toolkitArgv = argv;
  if (!PlatformUseDesktop(&toolkitArgc, &toolkitArgv)) {
    std::fprintf(stderr, "corvane: cannot open the display\n");
    return 1;
  }
  InstallAppHost();
  SetFramePacing(true);
  // The session ended under us: the Exit path's stores, without the window.
  PlatformSetDisplayLostHandler(+[] {
    if (MainWindow && StartupDone) StopEmulation();
  });
  int code = PlatformRunApplication(options.path, AppStartup, AppHandOver);
  if (code == 0) code = StartupExitStatus();
  // The loop can only end with the emulation still running if the window
  // went without its close; stop it the usual way then.
  if (CurrentEmulationState() != EmulationState::None) StopEmulation();
  CloseSoundDevice();
  SetHost(nullptr);
  return code;
}
