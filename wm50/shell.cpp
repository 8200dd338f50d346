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
#include "core/frame.h"
#include "core/host.h"
#include "core/savefile.h"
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
std::atomic<bool> HaltPending{false};
// The first load failed: the window goes without saving anything.
bool StartupFailed = false;

void EmulationThreadBody() {
  EmulationMain();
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
    case IDM_SOUND:
      // Commands that change what the emulation thread reads make sure it
      // is halted (a menu opening has normally halted it already).
      PauseEmulation();
      Sound = Sound.load() == 0 ? 1 : 0;
      if (Sound.load()) {
        OpenSoundDevice();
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
      }
      break;
  }
}

void InitMenuPopup(MenuHandle menu) {
  for (int id = IDM_FRAMESKIP_0; id <= IDM_FRAMESKIP_LAST; id++) CheckMenuItem(menu, id, false);
  if (FrameSkip <= IDM_FRAMESKIP_LAST - IDM_FRAMESKIP_0) {
    CheckMenuItem(menu, IDM_FRAMESKIP_0 + FrameSkip, true);
  }
  CheckMenuItem(menu, IDM_SOUND, Sound.load() != 0);
  CheckMenuItem(menu, IDM_CLIP, Clip != 0);
  PauseEmulation();
}

bool PathFits(const std::string& path) { return path.size() < kMaxCartridgePath; }

}  // namespace

EmulationState CurrentEmulationState() {
  if (!EmulationThread.joinable()) return EmulationState::None;
  return EmulationRunning.load() ? EmulationState::Running : EmulationState::Paused;
}

void AppErrorBox(const char* text) { MessageBox(MainWindow, text, kAppTitle, BoxIcon::Error); }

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
  if (!PathFits(AppCartridgePath) || LoadCartridge(AppCartridgePath.c_str()) != 0) {
    // No thread will close what the load may have opened; and the load may
    // have reset settings that the next save must not store.
    CloseSoundDevice();
    LoadSettings();
    WarningBox(kNotSupportedText);
    return false;
  }
  LoadSaveRam();
  // A save that cannot be read is left alone and this run's progress is not
  // stored over it: the player is told which file and why, once per load.
  if (!SaveFileNotice.empty()) WarningBox(SaveFileNotice.c_str());
  LoadSettings();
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
  EmulationThread = std::thread(EmulationThreadBody);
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
}

void ResumeEmulation() {
  // Nothing to resume without a thread; nothing to do while it runs.
  if (!EmulationThread.joinable() || EmulationRunning.load() != 0) return;
  GXOpenInput();
  GXResume();
  EmulationRunning = 1;
  RestartFrameClock();
  ReleaseGate();
}

void StopEmulation() {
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
  }
  if (StoreSaveRam() != 0) {
    // The notice names the file and the system's reason.
    std::string path = SaveFileNotice.empty() ? SaveFilePath(AppCartridgePath.c_str()) : SaveFileNotice;
    ShowErrorBox(kSaveFailedText, path.c_str());
  }
  SaveSettings();
}

void EmulationCheckpoint() {
  if (!HaltPending.load()) return;
  std::unique_lock lock(GateMutex);
  if (!HaltRequested) return;
  Halted = true;
  GateChanged.notify_all();
  GateChanged.wait(lock, [] { return !HaltRequested; });
  Halted = false;
}

bool EmulationHaltPending() { return HaltPending.load(); }

// ---- Window ----------------------------------------------------------------------------
std::intptr_t MainWindowProc(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                             std::intptr_t) {
  switch (message) {
    case WM_CREATE:
      MenuBar = SHCreateMenuBar(window, MenuBarResource102);
      return 0;
    case WM_COMMAND:
      OnCommand(int(wparam & 0xFFFF));
      return 0;
    case WM_INITMENUPOPUP:
      InitMenuPopup(reinterpret_cast<MenuHandle>(wparam));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_KILLFOCUS:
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

bool CreateMainWindow() {
  MainWindow = PlatformCreateWindow(kAppTitle, MainWindowProc);
  return MainWindow != nullptr;
}

bool ChooseCartridgeAndOpen() {
  if (AppCartridgePath.empty()) {
    std::string chosen;
    if (!GetOpenFileName(MainWindow,
                         {{"NES files (*.nes)", "*.nes"}, {"All files (*.*)", "*.*"}}, &chosen)) {
      return false;
    }
    if (!PathFits(chosen)) {
      WarningBox(kNotSupportedText);
      return false;
    }
    AppCartridgePath = chosen;
  }
  return OpenDisplayAndInput();
}

bool AppStartup(const std::string& commandLine) {
  StartupFailed = false;
  AppCartridgePath.clear();
  if (!commandLine.empty()) {
    if (!PathFits(commandLine)) {
      WarningBox(kNotSupportedText);
      return false;
    }
    AppCartridgePath = commandLine;
  }
  if (!CreateMainWindow()) return false;
  if (!ChooseCartridgeAndOpen() || !StartEmulation()) {
    StartupFailed = true;
    GXCloseDisplay();
    GXCloseInput();
    DestroyMenuBar(MenuBar);
    MenuBar = nullptr;
    DestroyWindow(MainWindow);
    return false;
  }
  return true;
}

int AppMain(int argc, char** argv) {
  if (!PlatformUseDesktop(&argc, &argv)) {
    std::fprintf(stderr, "corvane: cannot open the display\n");
    return 1;
  }
  std::string commandLine;
  for (int i = 1; i < argc; i++) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  InstallAppHost();
  SetFramePacing(true);
  int code = PlatformRunApplication(commandLine, AppStartup);
  // The loop can only end with the emulation still running if the window
  // went without its close; stop it the usual way then.
  if (CurrentEmulationState() != EmulationState::None) StopEmulation();
  CloseSoundDevice();
  SetHost(nullptr);
  return code;
}
