// The desktop application: the shell around the machine (window, menu
// commands, the emulation thread and its pause protocol), the display and
// button hand-off, the settings with the key configuration dialog, and the
// sound output device. The machine reaches it through the HostOps table.
#pragma once

#include <atomic>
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
// single spaces) is the cartridge path.
int AppMain(int argc, char** argv);
// Start-up in the first instance, from the command line on; false ends the
// application.
bool AppStartup(const std::string& commandLine);
// Installs the application's HostOps (and its error box).
void InstallAppHost();
bool CreateMainWindow();
std::intptr_t MainWindowProc(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                             std::intptr_t lparam);
bool ChooseCartridgeAndOpen();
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

// ---- Settings ----------------------------------------------------------------------------
extern std::atomic<u32> Sound;
extern const char* const KeyNames[9];
constexpr const char* kSettingsKey = "Software\\Corvane2003";
constexpr const char* kKeySettingsKey = "Software\\Corvane2003\\Key";
void LoadSettings();
void SaveSettings();
void KeyConfigDialog(WindowHandle owner);
// The code of the key released in the capture dialog; 0 when cancelled.
u32 CaptureKey(WindowHandle owner);
// "%s :\t0x%X" for function j.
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
bool SoundDeviceIsOpen();
// Whether the open device holds the emulation to real time.
bool SoundPacesEmulation();
u32 SoundFrameSize();
// Wakes a producer waiting for a free buffer so that it re-checks whether it
// should give up (stop, pause, close).
void SoundInterruptWait();
