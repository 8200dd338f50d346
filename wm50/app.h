// The desktop application: the shell around the machine (window, menu
// commands, the emulation thread and its pause protocol), the display and
// button hand-off, the settings with the key configuration dialog, and the
// sound output device. The machine reaches it through the HostOps table.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "core/machine.h"
#include "platform/platform.h"

// ---- Resources ------------------------------------------------------------------------
enum : int {
  IDS_FILE = 40006,
  IDS_OPTIONS = 40027,
  IDS_RESUME = 40032,
  IDR_MENUBAR = 102,
  IDM_MAIN = 102,
  IDM_EXIT = 40007,
  IDM_RESET = 40008,
  IDM_RESUME = 40009,
  IDM_FRAMESKIP_0 = 40013,  // 40013-40020: items "0" "1" "2" "3" "4" "5" "8" "10"
  IDM_FRAMESKIP_LAST = 40020,
  IDM_FILE_BUTTON = 40021,
  IDM_SOUND = 40022,
  IDM_KEYCONFIG = 40023,
  IDM_OPTIONS_BUTTON = 40025,
  IDM_CLIP = 40028,
  IDM_VERSION = 40029,
  IDM_PROPERTIES = 40030,
  IDM_OPEN = 40040,  // File: "開く..." [Open], above the handheld's items
  IDD_KEYCONFIG = 105,
  IDD_CAPTURE = 107,
  IDC_KEYTEXT = 1001,    // + function: "%s :\t0x%X"
  IDC_KEYASSIGN = 1021,  // + function: "..."
  IDC_KEYDELETE = 1031,  // + function: "削除"
  IDOK = 1,
  IDCANCEL = 2,
};
// Posted by the button sampler while the Exit key is held.
constexpr std::uint32_t PauseRequestMessage = 0x0800;

extern const MenuBarResource MenuBarResource102;
extern const DialogResource KeyConfigDialogResource;
extern const DialogResource CaptureDialogResource;

constexpr const char* kAppTitle = "Corvane";
constexpr const char* kWindowClass = "Corvane Pocket PC 2003 Application";
constexpr const char* kNotSupportedText = "未対応のファイルです";
constexpr const char* kSaveFailedText = "セーブファイルを書き込めませんでした\n%s";
// Said once when the sound device cannot open: SDL's reason follows.
constexpr const char* kSoundFailedText = "サウンドを再生できません\n%s";
constexpr const char* kScreenshotText = "スクリーンショットを保存しました\n%s";
constexpr const char* kScreenshotFailedText = "スクリーンショットを保存できませんでした\n%s";
constexpr const char* kUsageText =
    "Usage: corvane [CARTRIDGE.nes]\n"
    "Runs an NES cartridge image; without one, a file chooser asks for it.\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "A cartridge whose name starts with '-' can be given as ./-name.\n";
constexpr const char* kVersionText =
    "Corvane v0.97J\nA portable NES emulator\n\nThe Corvane team";
// The cartridge path, terminator included, must fit this many bytes.
constexpr size_t kMaxCartridgePath = 4096;

// ---- Shell ----------------------------------------------------------------------------
extern std::atomic<u32> EmulationRunning;  // 1 running, 0 paused (or no thread)
extern std::string AppCartridgePath;
extern WindowHandle MainWindow;
extern MenuHandle MenuBar;

enum class EmulationState { None, Running, Paused };
EmulationState CurrentEmulationState();

// The application's entry: the whole command line (arguments joined by
// single spaces) is the cartridge path; --help and --version print and end,
// any other argument starting with "--" is refused ("--" itself ends the
// options).
int AppMain(int argc, char** argv);
// What AppMain does with its arguments before any window opens.
struct CommandLine {
  enum Action { Run, Help, Version, Refuse } action = Run;
  std::string path;     // Run: the cartridge path ("" for none)
  std::string refused;  // Refuse: the argument
};
CommandLine ParseCommandLine(int argc, char** argv);
// The exit status start-up asks for: 1 when the start-up cartridge failed to
// load, else 0.
int StartupExitStatus();
// Start-up in the first instance, from the command line on; false ends the
// application.
bool AppStartup(const std::string& commandLine);
// Installs the application's HostOps (and its error box).
void InstallAppHost();
bool CreateMainWindow();
std::intptr_t MainWindowProc(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                             std::intptr_t lparam);
bool ChooseCartridgeAndOpen();
// Opens another cartridge (File → Open, a dropped file, a second start): the
// Reset path with the new file. When it does not load, the one that ran
// before starts again.
void AppOpenCartridge(const std::string& path);
// "Corvane - NAME" with " (paused)" while paused; "Corvane" with no cartridge.
std::string MainWindowTitle();
void UpdateMainWindowTitle();
// The box text for a cartridge that did not load: the handheld's text, then
// the path and the loader's reason on a second line.
std::string LoadFailureText(const std::string& path);
bool StartEmulation();
void PauseEmulation();
void ResumeEmulation();
void StopEmulation();
// Called by the button sampler at every frame boundary: a paused emulation
// thread waits here until it is resumed or stopped.
void EmulationCheckpoint();
// True while a pause has been asked for and not yet lifted.
bool EmulationHaltPending();

void ShowInfoBox(const char* format, ...) __attribute__((format(printf, 1, 2)));
void AppErrorBox(const char* text);

// ---- Display and buttons ----------------------------------------------------------------
extern u32 KeyMap[9];  // A, B, Select, Start, Up, Down, Left, Right, Exit
// Game-controller bindings beside KeyMap: for each console pad and each of
// its eight buttons (KeyMap's order), up to two key codes (0: none). Pad 1
// follows the first controller, pad 2 the second. A KeyMap entry holding a
// controller code of the first controller (bound in the key dialog) takes
// the place of pad 1's binding for that button.
constexpr int kPadBindingsPerButton = 2;
extern u32 PadBindings[2][8][kPadBindingsPerButton];
// The standard layout: D-pad and left stick to the D-pad, south to B and
// east to A (the console pad's B-left, A-right), Back to Select, Start.
void SetDefaultPadBindings();
extern GXDisplayProperties DisplayProperties;
bool OpenDisplayAndInput();
// The host's PresentFrame and SampleButtons.
void AppPresentFrame();
void AppSampleButtons(u32* pad1, u32* pad2, u32* system);
// With pacing on, the emulation keeps 60 frames a second by a clock of its
// own whenever the sound device does not hold it to real time.
void SetFramePacing(bool on);
void RestartFrameClock();
extern std::atomic<std::uint64_t> FramesSampled;
// The folder screenshots go to: $XDG_PICTURES_DIR, else ~/Pictures, else the
// cartridge's folder (each only when it is a folder).
std::string ScreenshotFolder();
// Writes the picture shown now (240 x 240) as a PNG named after the
// cartridge and the time; gives its path, or false with the reason.
bool SaveScreenshot(std::string* path, std::string* error);

// ---- Battery saves while the game runs ------------------------------------------------------
// Battery RAM is stored once it has changed and then stayed unchanged for
// kBatteryQuietTime, at the latest kBatteryMaxDelay after the first change
// not yet stored, and whenever the emulation pauses.
constexpr std::chrono::milliseconds kBatteryQuietTime{2000};
constexpr std::chrono::milliseconds kBatteryMaxDelay{10000};
struct BatterySaveSchedule {
  using Clock = std::chrono::steady_clock;
  bool pending = false;
  Clock::time_point firstChange{}, lastChange{};
  void Changed(Clock::time_point now);
  bool Due(Clock::time_point now) const;
  void Stored() { pending = false; }
};
// A cartridge has started: nothing to store yet.
void BatterySaveStart();
// At a frame boundary on the emulation thread: notes a change, stores when due.
void BatterySaveAtFrame();
// With the emulation halted: stores a change not yet stored.
void BatterySaveIfChanged();
// How many stores the schedule has made since the cartridge started.
int BatterySavesMade();

// ---- Settings ----------------------------------------------------------------------------
extern std::atomic<u32> Sound;
extern const char* const KeyNames[9];
constexpr const char* kSettingsKey = "Software\\Corvane2003";
constexpr const char* kKeySettingsKey = "Software\\Corvane2003\\Key";
// The desktop's own values (window placement, controller bindings), apart
// from the handheld's.
// Values "WindowX", "WindowY", "WindowWidth", "WindowHeight", and "Pad1 A" to
// "Pad2 Right" (two key codes, the second in the high 16 bits).
constexpr const char* kDesktopSettingsKey = "Software\\Corvane\\Desktop";
void LoadSettings();
// SaveSettings ends with SaveDesktopSettings.
void SaveSettings();
void SaveDesktopSettings();
// The main window's stored placement; false when none is stored.
bool LoadWindowPlacement(WindowPlacement* placement);
void KeyConfigDialog(WindowHandle owner);
// The code of the key released in the capture dialog; 0 when cancelled.
u32 CaptureKey(WindowHandle owner);
// "%s :\t0x%X" for function j, the key's name after the code ("A :\t0x58 (X)").
std::string KeyRowText(int function, u32 code);

// ---- Sound output --------------------------------------------------------------------------
constexpr int kSoundBuffers = 8;
// The host's sound operations.
int AppSoundOpen(u32 samplesPerFrame, u32 rate);
void AppSoundWrite(u32 count, const u8* pulse1, const u8* pulse2, const u8* triangle,
                   const u8* noise, const u8* dmc);
void AppSoundClose();
bool OpenSoundDevice();
void CloseSoundDevice();
// Opens the device for the Sound setting; when it cannot open, says why in a
// box and switches Sound off.
bool SwitchSoundOn();
bool SoundDeviceIsOpen();
// Whether the open device holds the emulation to real time.
bool SoundPacesEmulation();
u32 SoundFrameSize();
// Wakes a producer waiting for a free buffer so that it re-checks whether it
// should give up (stop, pause, close).
void SoundInterruptWait();
