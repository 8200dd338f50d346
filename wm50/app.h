// The desktop application: the shell around the machine (window, menu
// commands, the emulation thread and its pause protocol), the display and
// button hand-off, the settings with the key configuration dialog, and the
// sound output device. The machine reaches it through the HostOps table.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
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
  IDM_STATE_SAVE = 40041,    // File, below Open: save to the current slot (F5)
  IDM_STATE_LOAD = 40042,    // load from it (F7)
  IDM_STATE_SLOT_0 = 40050,  // 40050-40059: the slots "0" to "9" (the number keys)
  IDM_STATE_SLOT_LAST = 40059,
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
// Posted by the button sampler when rewind or fast-forward starts or ends,
// or a note in the title has been shown long enough: the title is redone.
constexpr std::uint32_t TitleChangeMessage = 0x0801;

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
// A state that cannot be written (the file, then the system's reason), and a
// state the machine refuses (the file, then the reason).
constexpr const char* kStateSaveFailedText = "ステートを保存できませんでした\n%s: %s";
constexpr const char* kStateLoadFailedText = "ステートを読み込めませんでした\n%s: %s";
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
// A note of the save states (" - state 3 saved") or of rewind and
// fast-forward (" - rewinding") goes after the name.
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
// Runs `work` on the user-interface thread while the emulation thread stands
// still at a frame boundary (halted in the button sampler): at once when the
// game is paused, else the thread is held there for just that long (no
// dimming, keys and sound go on). False, without running it, when no
// emulation thread runs.
bool AtFrameBoundary(const std::function<void()>& work);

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
// The frame clock's period at the last frame boundary: 0 when it did not
// wait (pacing off, or the sound device held the pace), a 60th of a second,
// or a tenth of that in fast-forward.
std::chrono::nanoseconds FrameClockPeriod();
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

// ---- Save states, rewind and fast-forward ------------------------------------------------
// Ten slots per cartridge. A state goes beside the battery save as NAME.st0
// to NAME.st9, or, when the cartridge's folder takes no new files (read-only,
// not ours, or gone), to $XDG_DATA_HOME/corvane/states (default
// ~/.local/share) as NAME-HASH.stN, HASH the image's (two cartridges of one
// name never share a slot there). Loading looks where a save would go now,
// then in the other place.
constexpr int kStateSlots = 10;
constexpr u32 kSaveStateKey = 0x74;    // F5
constexpr u32 kLoadStateKey = 0x76;    // F7
constexpr u32 kRewindKey = 0x08;       // Backspace, held
constexpr u32 kFastForwardKey = 0x09;  // Tab, held
// Fast-forward runs this many times as fast as the console: fast enough to
// skip a long scene in seconds, slow enough for the player to see where to
// let go, and the rewind ring then still holds the last three seconds.
constexpr int kFastForwardSpeed = 10;
// Rewind keeps the state of every frame of the last 30 seconds in a ring of
// differences of at most 64 MB.
constexpr size_t kRewindFrames = 1800;
constexpr size_t kRewindBudget = size_t(64) << 20;
// How long a note of the save states stays in the title.
constexpr std::chrono::milliseconds kStateNoteTime{3000};

int CurrentStateSlot();
// The number keys (either row): picks the slot and says so in the title.
void SelectStateSlot(int slot);
// F5 and F7 (and their menu items): the current slot, on the machine as it
// stands between two frames. A failure says why in a box; a state the
// machine refuses leaves the game as it was.
void SaveStateToSlot();
void LoadStateFromSlot();
// The two places of a slot's file for a cartridge path, and the folder of
// the second ("" when neither XDG_DATA_HOME nor HOME is set).
std::string StateFileBeside(const std::string& cartridge, int slot);
std::string StateFileInDataFolder(const std::string& cartridge, int slot);
std::string StateDataFolder();
// Where a save of the loaded cartridge's slot goes now.
std::string StateSavePath(int slot);
// A key the player bound to a game button in the key dialog (or to a pad
// binding) stays the game's: it then does not work its function here.
bool KeyBoundToGame(u32 code);
// A cartridge has started: an empty rewind ring for it, normal play.
void StatesStart();
// The emulation thread has ended: the ring is given back.
void StatesStop();
// The button sampler's part, at the frame boundary on the emulation thread.
// StatesBeforeFrame reads the hold keys (and mutes the sound while either
// works); StatesAfterSample, once the pads are sampled, either steps back
// one frame (the pads then are the ones that frame was played with) or
// takes the frame about to run into the ring.
enum class PlayMode { Normal, Rewind, FastForward };
PlayMode StatesBeforeFrame();
void StatesAfterSample(PlayMode mode);
PlayMode CurrentPlayMode();
// The note the title carries now ("" for none).
std::string StateTitleNote();
// TitleChangeMessage arrived: a note shown long enough goes.
void StateNoteCheck();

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
void AppSoundWrite(u32 count, const u8* samples);
void AppSoundClose();
bool OpenSoundDevice();
void CloseSoundDevice();
// Opens the device for the Sound setting; when it cannot open, says why in a
// box and switches Sound off.
bool SwitchSoundOn();
bool SoundDeviceIsOpen();
// Whether the open device holds the emulation to real time (not while muted).
bool SoundPacesEmulation();
// Muted (rewind, fast-forward), nothing is fed to the device and the
// producer never waits for it; the device holds the last level it played.
// Unmuted again, the device is first given a cushion of buffers at that
// level and the sound then fades in from it over one frame: no click.
// Emulation thread (or with it halted).
void SetSoundMuted(bool muted);
bool SoundMuted();
u32 SoundFrameSize();
// Wakes a producer waiting for a free buffer so that it re-checks whether it
// should give up (stop, pause, close).
void SoundInterruptWait();
