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

#include <span>

#include "core/machine.h"
#include "platform/messages.h"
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
  IDM_LANGUAGE_AUTO = 40060,  // Options → "言語": 40060-40062, the setting's values 0-2
  IDM_LANGUAGE_LAST = 40062,
  IDM_VIEW_HANDHELD = 40063,  // Options → "表示": the handheld's screen
  IDM_VIEW_CONSOLE = 40064,   // the console's whole picture
  IDM_WIDE_ASPECT = 40065,    // its pixels 8:7
  IDM_RECENT_0 = 40070,       // File → "最近のﾌｧｲﾙ": 40070-40079, newest first
  IDM_RECENT_LAST = 40079,
  IDD_KEYCONFIG = 105,
  IDD_CAPTURE = 107,
  IDD_KEYS_P2 = 108,    // the second player's keys and turbo buttons
  IDD_KEYS_MORE = 109,  // the first player's turbo buttons and the function keys
  IDM_KEYS_P2 = 40066,  // Options: their commands
  IDM_KEYS_MORE = 40067,
  IDM_SOFT_RESET = 40068,    // File, beside Reset: the console's reset button
  IDM_SPRITE_LIMIT = 40069,  // Options: eight sprites a line (desktop value "SpriteLimit")
  IDM_FRAME_ADVANCE = 40080,  // File: one frame on while paused (F6)
  IDM_VOLUME_0 = 40081,       // Options → "音量": 40081-40084, 100, 75, 50 and 25 per cent
  IDM_VOLUME_LAST = 40084,
  IDM_RECORD = 40085,  // File: start recording the buttons / stop and write them
  IDM_SMOOTH = 40086,     // Options → "表示": smoothing at sizes no whole multiple
  IDM_SCANLINES = 40087,  // and a scanline effect (desktop values "Smooth", "Scanlines")
  IDM_CHEATS = 40088,  // Options: the Game Genie codes of the cartridge
  IDD_CHEATS = 110,
  IDC_CHEATCODE = 1101,    // + row: the code
  IDC_CHEATTOGGLE = 1121,  // + row: "ON" / "OFF"
  IDC_CHEATDELETE = 1141,  // + row: "削除"
  IDC_CHEATNEW = 1161,     // the code to add (an entry)
  IDC_CHEATADD = 1162,     // "追加"
  IDC_CHEATNOTE = 1163,    // a code refused, or the list full
  IDC_KEYTEXT = 1001,    // + function: "%s :\t0x%X"
  IDC_KEYASSIGN = 1021,  // + function: "..."
  IDC_KEYDELETE = 1031,  // + function: "削除"
  IDC_KEYNOTE = 1041,    // a key that also works a function of the program
  IDOK = 1,
  IDCANCEL = 2,
};
// Posted by the button sampler while the Exit key is held.
constexpr std::uint32_t PauseRequestMessage = 0x0800;
// Posted by the button sampler when rewind or fast-forward starts or ends,
// or a note in the title has been shown long enough: the title is redone.
constexpr std::uint32_t TitleChangeMessage = 0x0801;
// Posted by the emulation thread when a recording had to end (a rewind, a
// state loaded): its file is written.
constexpr std::uint32_t RecordingEndMessage = 0x0802;

extern const MenuBarResource MenuBarResource102;
extern const DialogResource KeyConfigDialogResource;
extern const DialogResource CaptureDialogResource;
extern const DialogResource PlayerTwoKeysDialogResource;
extern const DialogResource MoreKeysDialogResource;
extern const DialogResource CheatsDialogResource;

constexpr const char* kAppTitle = "Corvane";
constexpr const char* kRecentFilesLabel = "最近のﾌｧｲﾙ";
constexpr const char* kTurboALabel = "ﾀｰﾎﾞ A";
constexpr const char* kTurboBLabel = "ﾀｰﾎﾞ B";
constexpr const char* kNoRecentFilesLabel = "(なし)";
constexpr size_t kRecentFiles = 10;
constexpr const char* kWindowClass = "Corvane Pocket PC 2003 Application";
constexpr const char* kNotSupportedText = "未対応のファイルです";
constexpr const char* kSaveFailedText = "セーブファイルを書き込めませんでした\n%s";
// The heading of a cartridge that cannot be opened or read at all (the
// handheld's text heads one that was read and is not supported).
constexpr const char* kCannotOpenText = "ﾌｧｲﾙを開けません";
// The key dialog's note on a key that also works a function of the program:
// the key's name, then the function twice.
constexpr const char* kKeyTakenText = "%s ｷｰは%sのｷｰです。ｹﾞｰﾑのﾎﾞﾀﾝにすると%sは使えません";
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

// ---- Archives ---------------------------------------------------------------------------
// A zip (its first .nes file) or a gzipped image is opened as the cartridge
// inside; its saves and states go beside the archive, named after it.
constexpr size_t kMaxArchivedImage = size_t(16) << 20;
// By the file's first bytes (a zip's or gzip's signature).
bool IsCartridgeArchive(const std::string& path);
// The image inside; false with the reason.
bool ReadCartridgeFromArchive(const std::string& path, std::vector<u8>& image, std::string& error);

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
// A second start of the program, handing `commandLine` to the first: the
// cartridge is read here too, so that this start ends with status 1 (and
// the reason on stderr) when it would not load; 0 otherwise.
int AppHandOver(const std::string& commandLine);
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
// While paused: the emulation thread runs one frame (its picture shown
// undimmed) and halts again before the next. False when not paused.
bool FrameAdvance();
// The console's reset button, pressed at the next button sample.
void RequestSoftReset();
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
// The second player's keys (A to Right; a key of the second controller takes
// the place of pad 2's standard binding for that button), and the turbo
// keys of both players (A, B): held, the button goes down and up every other
// two frames. Desktop values "P2 A" ... "P2 Right", "Turbo A", "Turbo B",
// "P2 Turbo A", "P2 Turbo B".
extern u32 KeyMap2[8];
extern u32 TurboKeys[2][2];
// A turbo button is down on frames whose number this gives true for.
constexpr bool TurboPhase(std::uint64_t frame) { return (frame / 2) % 2 == 0; }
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
// The folder screenshots go to: $XDG_PICTURES_DIR, else the pictures folder
// of the XDG user directories (user-dirs.dirs in $XDG_CONFIG_HOME, default
// ~/.config), else ~/Pictures, else the cartridge's folder (each only when it
// is a folder).
std::string ScreenshotFolder();
// The pictures folder named in a user-dirs.dirs text ("" for none), $HOME
// standing for `home`.
std::string PicturesFolderOfUserDirs(const std::string& text, const std::string& home);
// Writes the picture shown now (240 x 240) as a PNG named after the
// cartridge and the time; gives its path, or false with the reason.
bool SaveScreenshot(std::string* path, std::string* error);

// ---- Picture views -------------------------------------------------------------------------
// The handheld's 240 x 320 screen (the default), or the console's whole
// 256 x 240 picture in a window of its shape, with square or 8:7 pixels:
// the desktop values "View" (0 handheld, 1 console) and "Aspect" (0 square,
// 1 8:7).
enum : u32 { kViewHandheld = 0, kViewConsole = 1 };
extern std::atomic<u32> View;
extern std::atomic<u32> WideAspect;
extern std::atomic<u32> Smooth;     // 0 off (the default), 1 on
extern std::atomic<u32> Scanlines;  // 0 off (the default), 1 on
// Sets the display memory's layout and the window's shape for the view
// (with `resize`, the window takes the view's shape at twice its size).
// Only while the emulation thread is halted or not running.
void ApplyView(bool resize);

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
// The slot's menu label: its number, then when its state was saved
// ("3  2027-01-01 00:30:12"), or "3  -" for an empty slot.
std::string SlotLabel(int slot);
// A key the player bound to a game button in the key dialog (or to a pad
// binding) stays the game's: it then does not work its function here.
bool KeyBoundToGame(u32 code);
// The keys that work the program itself: by default F5, F7, Backspace, Tab,
// P, F12 and F11 (the player may bind others in Options → "その他のｷｰ"), and
// always the number keys of both rows and the Pause key. The function's
// name (the handheld's words, as the menus have them), or null for any
// other key.
constexpr u32 kFullscreenKey = 0x7A;  // F11
constexpr u32 kScreenshotKey = 0x7B;  // F12
constexpr u32 kPauseKey = 'P';
constexpr u32 kPauseKeyPause = 0x13;  // the Pause key
constexpr u32 kFrameAdvanceKey = 0x75;  // F6
enum FunctionKey : int {
  kFnSaveState, kFnLoadState, kFnRewind, kFnFastForward, kFnPause, kFnScreenshot,
  kFnFullscreen, kFnFrameAdvance, kFunctionKeyCount,
};
// The keys now, in FunctionKey's order (0: none); the defaults above.
extern u32 FunctionKeys[kFunctionKeyCount];
extern const u32 kDefaultFunctionKeys[kFunctionKeyCount];
// Each function's name, as the key dialogs and their notes show it, and its
// desktop value ("Key Save state" ...).
extern const char* const kFunctionNames[kFunctionKeyCount];
extern const char* const kFunctionValueNames[kFunctionKeyCount];
const char* FunctionOfKey(u32 code);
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
// Puts a note in the title for kStateNoteTime (a state saved, a screenshot
// written, no sound): said without stopping the game.
void ShowTitleNote(const std::string& note);
// The note the title carries now ("" for none).
std::string StateTitleNote();
// TitleChangeMessage arrived: a note shown long enough goes.
void StateNoteCheck();

// ---- Languages ---------------------------------------------------------------------------
// The texts are the handheld's Japanese; under a locale of another language
// (or when the player chose it) they are shown in English. The choice is the
// desktop value "Language": 0 the locale's (Options → "言語" → "自動"), 1
// Japanese, 2 English.
enum : u32 { kLanguageAuto = 0, kLanguageJapanese = 1, kLanguageEnglish = 2 };
extern std::atomic<u32> LanguageSetting;
std::span<const MessagePair> MessageCatalogue();
// Installs the catalogue and the language the setting (and the locale) gives.
void ApplyLanguageSetting();
// Reads the language setting alone (start-up, before the window is made).
void LoadLanguageSetting();
// A copy of a resource with its texts in the language shown.
MenuBarResource Localised(const MenuBarResource& resource);
DialogResource Localised(const DialogResource& resource);

// ---- Recording the buttons ----------------------------------------------------------------
// File → "ﾎﾞﾀﾝを記録" starts the cartridge afresh and records pad 1's buttons
// (and the reset button) as a button script of the headless runner; chosen
// again it stops and writes NAME-DATE-TIME.buttons.txt beside the cartridge
// (or in the states' data folder). A rewind or a loaded state ends it there.
bool IsRecording();
void StartRecording();
// The cartridge has started: an armed recording begins at this frame 0.
void RecordingSessionStarted();
// At each button sample (emulation thread).
void RecordSample(u32 pad1, bool reset);
// The session left the script's line of frames: the recording ends.
void RecordingBreak(const char* reason);
// Ends a recording and writes its file, saying where in the title.
void StopRecordingAndSay();
// The script's text for steps of (frame, buttons; bit 8 the reset button).
// `battery`: the file of battery RAM at frame 0 ("" for a cartridge without).
std::string RecordingText(const std::vector<std::pair<u32, u32>>& steps, u32 frames,
                          const std::string& cartridge, const std::string& battery);

// ---- Settings ----------------------------------------------------------------------------
extern std::atomic<u32> Sound;
extern const char* const KeyNames[9];
constexpr const char* kSettingsKey = "Software\\Corvane2003";
constexpr const char* kKeySettingsKey = "Software\\Corvane2003\\Key";
// The desktop's own values (window placement, controller bindings), apart
// from the handheld's.
// Values "WindowX", "WindowY", "WindowWidth", "WindowHeight", "Language", and "Pad1 A" to
// "Pad2 Right" (two key codes, the second in the high 16 bits).
constexpr const char* kDesktopSettingsKey = "Software\\Corvane\\Desktop";
void LoadSettings();
// SaveSettings ends with SaveDesktopSettings.
void SaveSettings();
void SaveDesktopSettings();
// The main window's stored placement; false when none is stored.
bool LoadWindowPlacement(WindowPlacement* placement);
void KeyConfigDialog(WindowHandle owner);
// The second player's keys, and the turbo and function keys: rows of a
// function and its key by name ("A :\tX"), changed as in the key dialog.
void PlayerTwoKeysDialog(WindowHandle owner);
void MoreKeysDialog(WindowHandle owner);
// "%s :\t%s": the function and its key's name ("-" for none).
std::string NamedKeyRowText(const char* function, u32 code);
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
// Opens the device for the Sound setting. When it cannot open, the game runs
// silent and the Sound setting stays as it is (the next start tries again);
// the reason is kept for the title, once until a device opens again.
bool SwitchSoundOn();
// The reason a device did not open, not yet shown ("" for none); taking it
// clears it.
std::string TakeSoundNote();
// A new run of the program: a device that fails is told of again.
void ForgetSoundFailure();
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
// The sound's volume in per cent (desktop value "Volume", 100 by default):
// every sample the device is given is scaled by it.
extern std::atomic<u32> Volume;
constexpr u32 kVolumeSteps[4] = {100, 75, 50, 25};
// Wakes a producer waiting for a free buffer so that it re-checks whether it
// should give up (stop, pause, close).
void SoundInterruptWait();

// ---- Game Genie codes -----------------------------------------------------------------------
// Options → "ﾁｰﾄ": the cartridge's codes, each on or off, kept beside its
// battery save as NAME.cht, one code a line followed by "on" or "off". The
// codes that are on work from the cartridge's start (and at once when the
// dialog's OK changes them).
constexpr int kCheatRows = 10;
constexpr const char* kCheatInvalidText = "ｺｰﾄﾞが正しくありません (6文字か8文字)";
constexpr const char* kCheatListFullText = "これ以上追加できません";
struct CheatEntry {
  std::string code;  // as decoded: upper case
  bool on = true;
  bool operator==(const CheatEntry&) const = default;
};
// The loaded cartridge's codes (user-interface thread).
std::vector<CheatEntry>& CartridgeCheats();
std::string CheatFilePath(const std::string& cartridge);
// The file's codes; lines that hold no valid code are skipped.
std::vector<CheatEntry> ParseCheatFile(const std::string& text);
std::string FormatCheatFile(const std::vector<CheatEntry>& cheats);
// A cartridge starts (its emulation thread not yet running): its codes are
// read and the ones on given to the machine.
void CheatsStart();
// The dialog; on OK the list is stored and the machine takes it. Only while
// the emulation thread is halted.
void CheatsDialog(WindowHandle owner);
