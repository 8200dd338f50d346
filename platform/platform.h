// The platform layer: the handheld services the application is written
// against (windows and messages, menus, dialogs, message boxes, the file
// chooser, display memory, key state, the registry and the wave output),
// provided on this system by a GTK 3 / SDL2 backend for the desktop and by a
// headless backend for tests.
//
// Handles are opaque pointers. Strings are UTF-8. Functions that mirror a
// handheld call keep its name and its way of reporting results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PlatformWindow;
struct PlatformMenu;
struct PlatformDialog;
using WindowHandle = PlatformWindow*;
using MenuHandle = PlatformMenu*;
using DialogHandle = PlatformDialog*;

// ---- Window messages ----------------------------------------------------------
enum : std::uint32_t {
  WM_CREATE = 0x0001,
  WM_DESTROY = 0x0002,
  WM_KILLFOCUS = 0x0008,
  WM_CLOSE = 0x0010,
  WM_KEYDOWN = 0x0100,
  WM_KEYUP = 0x0101,
  WM_INITDIALOG = 0x0110,
  WM_COMMAND = 0x0111,
  WM_INITMENUPOPUP = 0x0117,
  WM_LBUTTONDOWN = 0x0201,
  // A cartridge file to open (lparam: its path as const char*, valid during
  // the call): dropped on the window, or handed over by a second start.
  WM_DROPFILES = 0x0233,
};
// WM_KEYDOWN to a window: wparam the key code, lparam bit 30 set when the key
// was already down (an auto-repeat).
constexpr std::intptr_t kKeyWasDown = std::intptr_t(1) << 30;

// Every message a window or dialog procedure handles: the procedure returns
// what the message's sender expects (0 for the main window's messages).
using WindowProc = std::intptr_t (*)(WindowHandle window, std::uint32_t message,
                                     std::uintptr_t wparam, std::intptr_t lparam);
using DialogProc = std::intptr_t (*)(DialogHandle dialog, std::uint32_t message,
                                     std::uintptr_t wparam, std::intptr_t lparam);

// ---- Resources --------------------------------------------------------------------
struct MenuItemResource {
  enum Kind { Command, Separator, SubMenu } kind = Command;
  int id = 0;                // command id (Command)
  std::string label;         // Command and SubMenu
  bool checkable = false;    // shows a check mark that CheckMenuItem sets
  bool radio = false;        // drawn as one of a group of choices
  char mnemonic = 0;         // the letter that picks it from the keyboard (0: none)
  std::string shortcut;      // shown beside it: "<Control>o" (GTK's accelerator form)
  bool enabled = true;
  std::vector<MenuItemResource> items;  // SubMenu
};
// A label with its mnemonic marked the toolkit's way: "_File" when the
// letter is in the label (the first, in either case), else "ﾌｧｲﾙ(_F)";
// underscores of the label itself are doubled.
std::string MnemonicLabel(const std::string& label, char mnemonic);

// A menu bar button: a drop-down showing a sub-menu of the menu resource, or a
// plain button sending a command.
struct MenuBarButton {
  int stringId = 0;
  std::string label;
  bool dropDown = false;
  int command = 0;        // plain button: the command; drop-down: the button's own id
  int subMenuIndex = -1;  // drop-down: which sub-menu of the menu resource
  char mnemonic = 0;
};

struct MenuBarResource {
  int id = 0;
  int menuId = 0;
  std::vector<MenuBarButton> buttons;
  std::vector<MenuItemResource> menu;  // top level of the menu resource
};

struct DialogControlResource {
  // Edit: a line of text the player types (GetDlgItemText reads it).
  enum Kind { Text, PushButton, Edit } kind = Text;
  int id = 0;
  std::string text;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
};

struct DialogResource {
  int id = 0;
  std::string caption;  // empty: no caption
  int cx = 0, cy = 0;   // dialog units
  int fontSize = 0;
  std::string font;
  std::vector<DialogControlResource> controls;
};

// ---- Application and windows ----------------------------------------------------
// Runs the application's message loop. `startup` runs once, in the first
// instance, with the whole command line; returning false ends the
// application. A second start of the application runs `handOver` with its
// command line, hands the command line to the first (which brings its window
// to the front), and ends with handOver's result. Returns the exit code.
using StartupProc = bool (*)(const std::string&);
using HandOverProc = int (*)(const std::string&);
int PlatformRunApplication(const std::string& commandLine, StartupProc startup,
                           HandOverProc handOver);

// A top-level window; `proc` receives WM_CREATE before this returns.
WindowHandle PlatformCreateWindow(const char* title, WindowProc proc);
void DestroyWindow(WindowHandle window);
void SetForegroundWindow(WindowHandle window);
void SetWindowText(WindowHandle window, const char* text);
// The window's size and position while neither full-screen nor maximised
// (outer position, inner size in pixels). SetWindowPlacement moves and sizes
// it; a placement that lies off every screen keeps the window where it is.
struct WindowPlacement {
  int x = 0, y = 0, width = 0, height = 0;
};
bool GetWindowPlacement(WindowHandle window, WindowPlacement* placement);
void SetWindowPlacement(WindowHandle window, const WindowPlacement& placement);
// Full-screen: the menu bar stays, the picture is scaled by the largest whole
// number that fits and centred on black.
void SetFullscreen(WindowHandle window, bool on);
bool IsFullscreen(WindowHandle window);
// Queues a message for the window's procedure; callable from any thread.
void PostMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                 std::intptr_t lparam);
// Ends the message loop once the current message is done.
void PostQuitMessage(int exitCode);
// True on the thread that runs the message loop (and the procedures).
bool IsUiThread();

// The menu bar of a window, made from a menu-bar resource; null on failure.
MenuHandle SHCreateMenuBar(WindowHandle parent, const MenuBarResource& resource);
void DestroyMenuBar(MenuHandle menuBar);
// Sets or clears the check mark of command `id` anywhere below `menu`.
void CheckMenuItem(MenuHandle menu, int id, bool checked);
// Gives command `id` anywhere below `menu` a new label.
void SetMenuItemText(MenuHandle menu, int id, const std::string& label);

enum class BoxIcon { Error, Information, Warning };
// A modal message box over `owner` (may be null). From a thread other than
// the user-interface thread the box is queued and shown without waiting.
void MessageBox(WindowHandle owner, const char* text, const char* title, BoxIcon icon);

struct FileFilter {
  std::string name;     // "NES files (*.nes)"
  std::string pattern;  // "*.nes", or several: "*.nes;*.zip"
};
// The file-open dialog; false when the user cancels. A path given in *path
// on entry chooses the folder it starts in (else the current folder).
// Patterns match file names without regard to case.
bool GetOpenFileName(WindowHandle owner, const std::vector<FileFilter>& filters,
                     std::string* path);

// ---- Recent files -----------------------------------------------------------------
// The desktop's list of recently used files (GTK's recent manager), this
// program's entries only, newest first; files gone are left out.
void PlatformAddRecentFile(const std::string& path);
std::vector<std::string> PlatformRecentFiles(size_t limit);

// ---- Dialogs ------------------------------------------------------------------------
// A modal dialog from a resource over `owner`. The procedure receives
// WM_INITDIALOG, WM_COMMAND (low 16 bits of wparam: the control id; 1 = OK,
// 2 = Cancel), and WM_KEYDOWN/WM_KEYUP (wparam: key code; a key-up is only
// delivered for a key pressed while the dialog was open). Returns the value
// given to EndDialog.
std::intptr_t DialogBoxModal(WindowHandle owner, const DialogResource& resource, DialogProc proc,
                             std::intptr_t param);
std::intptr_t GetDialogParam(DialogHandle dialog);
void EndDialog(DialogHandle dialog, std::intptr_t result);
void SetDlgItemText(DialogHandle dialog, int id, const char* text);
std::string GetDlgItemText(DialogHandle dialog, int id);
// Flags of SHInitDialog.
enum : std::uint32_t {
  SHIDIF_DONEBUTTON = 0x0001,
  SHIDIF_SIZEDLG = 0x0004,
  SHIDIF_SIPDOWN = 0x0008,
};
// Gives the dialog a Done (OK) and a Cancel button and/or the full size.
void SHInitDialog(DialogHandle dialog, std::uint32_t flags);

// ---- Display memory (GX-like) ---------------------------------------------------
struct GXDisplayProperties {
  std::uint32_t cxWidth;
  std::uint32_t cyHeight;
  std::int32_t cbxPitch;
  std::int32_t cbyPitch;
  std::uint32_t cBPP;
  std::uint32_t ffFormat;
};
enum : std::uint32_t {
  kfLandscape = 0x08,
  kfPalette = 0x10,
  kfDirect = 0x20,
  kfDirect555 = 0x40,
  kfDirect565 = 0x80,
};
enum : std::uint32_t { GX_FULLSCREEN = 0x01, GX_NORMALKEYS = 0x02 };

struct GXKeyList {
  short vkUp, vkDown, vkLeft, vkRight, vkA, vkB, vkC, vkStart;
};

// All return 1 for success and 0 for failure, as the handheld's do.
int GXOpenDisplay(WindowHandle window, std::uint32_t flags);
int GXCloseDisplay();
GXDisplayProperties GXGetDisplayProperties();
// The display memory to draw a frame into, or null (display closed). Only
// one thread draws.
void* GXBeginDraw();
int GXEndDraw();
// While suspended (the emulation paused) the last frame is shown dimmed.
int GXSuspend();
int GXResume();
bool GXIsSuspended();
int GXOpenInput();
int GXCloseInput();
GXKeyList GXGetDefaultKeys(int options);
constexpr int GX_NORMALKEYS_PORTRAIT = 2;

// What the display memory holds: the handheld's 240 x 320 screen (the
// default), or the console's whole 256 x 240 picture. Both are 5-6-5, row by
// row, two bytes a pixel; the memory holds either. Changing it clears the
// memory; it is changed only while nothing draws.
enum class DisplayLayout { Handheld, Console };
void GXSetLayout(DisplayLayout layout);
DisplayLayout GXGetLayout();
int GXLayoutWidth();
int GXLayoutHeight();

// Whether display / input are open, and the last finished frame (the
// layout's pixels of 5-6-5, row by row).
bool GXDisplayIsOpen();
int GXInputOpenCount();
std::vector<std::uint16_t> GXLastFrame();

// How a window shows the display memory. The handheld's screen is scaled by
// a whole number (full-screen: its picture alone, below the menu bar). The
// console's picture is scaled by a whole number too, each pixel 8/7 as wide
// as it is high when `wideAspect` is set; full-screen it fills the screen
// without the menu bar. With `resize` the window takes the shape at twice
// the picture's size.
void SetWindowLayout(WindowHandle window, DisplayLayout layout, bool wideAspect, bool resize);
// Picture effects, off by default: with `smooth` the picture fills the window
// (its shape kept) at sizes that are no whole multiple, filtered; with
// `scanlines` the lower part of every picture line is darkened.
void SetWindowPictureStyle(WindowHandle window, bool smooth, bool scanlines);

// ---- Keys ---------------------------------------------------------------------------
// Key codes: the keyboard's virtual-key codes 0x01-0xFF (arrows 0x25-0x28,
// letters and digits their upper-case ASCII code, Return 0x0D, Shift_L 0xA0,
// Shift_R 0xA1, F1-F12 0x70-0x7B), game-controller buttons and stick
// directions 0x100-0x1FF: the first controller connected at 0x100, the
// second at 0x180.
constexpr int kMaxKeyCode = 0x1FF;
constexpr int kControllerButtonBase = 0x100;  // + the controller's button number
constexpr int kControllerAxisBase = 0x140;    // + 2 x axis + (1 for the positive side)
constexpr int kControllerSlots = 2;
constexpr int kControllerSlotSpan = 0x80;     // the second controller's codes are this far up
inline bool IsValidKeyCode(std::uint32_t code) { return code != 0 && code <= kMaxKeyCode; }
// The buttons and axes by the standard controller layout (SDL's numbering).
enum ControllerButton : int {
  kPadSouth = 0, kPadEast = 1, kPadWest = 2, kPadNorth = 3, kPadBack = 4, kPadGuide = 5,
  kPadStart = 6, kPadLeftStick = 7, kPadRightStick = 8, kPadLeftShoulder = 9,
  kPadRightShoulder = 10, kPadUp = 11, kPadDown = 12, kPadLeft = 13, kPadRight = 14,
  kPadButtons = 15,
};
enum ControllerAxis : int { kAxisLeftX = 0, kAxisLeftY = 1, kAxes = 6 };
constexpr std::uint32_t ControllerButtonCode(int slot, int button) {
  return std::uint32_t(kControllerButtonBase + slot * kControllerSlotSpan + button);
}
constexpr std::uint32_t ControllerAxisCode(int slot, int axis, bool positive) {
  return std::uint32_t(kControllerAxisBase + slot * kControllerSlotSpan + 2 * axis +
                       (positive ? 1 : 0));
}
// The key code of an X key value (keysym): letters in either case give their
// upper-case code, the keypad's digits (NumLock on) 0x60-0x69 and its other
// keys (NumLock off) the navigation keys they stand for; 0 for a key without
// a code.
std::uint32_t KeyCodeOfKeysym(std::uint32_t keysym);
// A readable name for a key code ("X", "Return", "Pad 1 East"); "" when the
// code has none.
std::string KeyName(std::uint32_t code);

// Bit 15 set while the key is held; bit 0 set when the key went down since
// the previous query of it (the query clears that mark), so that a tap
// shorter than the time between two queries is still seen once. Code 0 or
// out of range: never held.
short GetAsyncKeyState(std::uint32_t code);
// Whether the key is held, without touching its mark.
bool PlatformKeyHeld(std::uint32_t code);
// A key went down or up (keyboard or controller). Updates the key state and
// hands the key to the dialog in front, if any.
void PlatformKeyEvent(std::uint32_t code, bool down);
// Releases every key and clears every mark (focus left the window, or a
// menu took the keys: their key-ups never arrive).
void PlatformReleaseAllKeys();
// Sets the key state from the keys and buttons held at this moment, where
// the backend can read them (else every key counts as released).
void PlatformResyncKeys();

// ---- Registry -----------------------------------------------------------------------
// HKEY_CURRENT_USER kept in $XDG_CONFIG_HOME/corvane/registry.reg (default
// ~/.config), in the registry-export text format.
struct RegistryKey;
using HKEY = RegistryKey*;
extern const HKEY HKEY_CURRENT_USER;
enum : long {
  ERROR_SUCCESS = 0,
  ERROR_FILE_NOT_FOUND = 2,
  ERROR_ACCESS_DENIED = 5,
  ERROR_INVALID_HANDLE = 6,
  ERROR_WRITE_FAULT = 29,
  ERROR_INVALID_PARAMETER = 87,
  ERROR_MORE_DATA = 234,
};
enum : std::uint32_t {
  REG_NONE = 0,
  REG_SZ = 1,
  REG_BINARY = 3,
  REG_DWORD = 4,
};
constexpr std::uint32_t KEY_ALL_ACCESS = 0xF003F;
constexpr std::uint32_t REG_OPTION_NON_VOLATILE = 0;
constexpr size_t kMaxRegistryValueSize = 4096;

long RegOpenKeyEx(HKEY parent, const char* subKey, std::uint32_t options, std::uint32_t access,
                  HKEY* result);
long RegCreateKeyEx(HKEY parent, const char* subKey, std::uint32_t reserved, const char* keyClass,
                    std::uint32_t options, std::uint32_t access, HKEY* result,
                    std::uint32_t* disposition);
// `*size` holds the buffer size on entry and the value's size on return;
// ERROR_MORE_DATA when the value is larger than the buffer (nothing copied).
long RegQueryValueEx(HKEY key, const char* name, std::uint32_t* type, void* data,
                     std::uint32_t* size);
long RegSetValueEx(HKEY key, const char* name, std::uint32_t reserved, std::uint32_t type,
                   const void* data, std::uint32_t size);
// Writes the file (atomically) when values were set through this handle.
long RegCloseKey(HKEY key);

// The file the registry lives in ("" when neither XDG_CONFIG_HOME nor HOME
// is set: the registry then lives in memory only).
std::string RegistryFilePath();
// Parses registry-export text into the store, replacing it; damaged lines
// are skipped. Returns how many lines were skipped.
int RegistryParse(const std::string& text);
// The store as registry-export text.
std::string RegistryExport();
// How many times the file has been written since start.
int RegistryWriteCount();

// ---- Wave output ----------------------------------------------------------------------
struct WAVEFORMATEX {
  std::uint16_t wFormatTag;
  std::uint16_t nChannels;
  std::uint32_t nSamplesPerSec;
  std::uint32_t nAvgBytesPerSec;
  std::uint16_t nBlockAlign;
  std::uint16_t wBitsPerSample;
  std::uint16_t cbSize;
};
constexpr std::uint16_t WAVE_FORMAT_PCM = 1;

struct WAVEHDR {
  std::uint8_t* lpData;
  std::uint32_t dwBufferLength;
  std::uint32_t dwBytesRecorded;
  std::uintptr_t dwUser;
  std::uint32_t dwFlags;
  std::uint32_t dwLoops;
  WAVEHDR* lpNext;
  std::uintptr_t reserved;
};
enum : std::uint32_t { WHDR_DONE = 0x01, WHDR_PREPARED = 0x02, WHDR_INQUEUE = 0x10 };
enum : std::uint32_t { WOM_OPEN = 0x3BB, WOM_CLOSE = 0x3BC, WOM_DONE = 0x3BD };
enum : std::uint32_t {
  MMSYSERR_NOERROR = 0,
  MMSYSERR_ERROR = 1,
  MMSYSERR_INVALHANDLE = 5,
  MMSYSERR_INVALPARAM = 11,
  WAVERR_BADFORMAT = 32,
  WAVERR_STILLPLAYING = 33,
  WAVERR_UNPREPARED = 34,
};
constexpr std::uint32_t WAVE_MAPPER = 0xFFFFFFFF;
constexpr std::uint32_t CALLBACK_FUNCTION = 0x00030000;

struct PlatformWaveOut;
using HWAVEOUT = PlatformWaveOut*;
// Called in the device's own context (not the caller's thread) when a buffer
// has been played (WOM_DONE, param1 the header).
using WaveOutProc = void (*)(HWAVEOUT device, std::uint32_t message, std::uintptr_t instance,
                             std::uintptr_t param1, std::uintptr_t param2);

std::uint32_t waveOutOpen(HWAVEOUT* device, std::uint32_t deviceId, const WAVEFORMATEX* format,
                          WaveOutProc callback, std::uintptr_t instance, std::uint32_t flags);
std::uint32_t waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, std::uint32_t size);
std::uint32_t waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, std::uint32_t size);
std::uint32_t waveOutWrite(HWAVEOUT device, WAVEHDR* header, std::uint32_t size);
// Why the last waveOutOpen failed, in the sound system's words ("" if unknown).
std::string waveOutLastError();
// Returns every queued buffer as played (the callback runs for each).
std::uint32_t waveOutReset(HWAVEOUT device);
// Fails with WAVERR_STILLPLAYING while buffers are queued. Once it succeeds
// the callback never runs again.
std::uint32_t waveOutClose(HWAVEOUT device);
// Whether the device consumes samples at their real rate (a silent stand-in
// device may take them faster or slower).
bool WaveOutIsRealTime(HWAVEOUT device);

// ---- The end of the session ------------------------------------------------------------
// Called (on the user-interface thread) when the connection to the display
// is lost, as when the desktop session ends under the program: no window
// call works any more, and the program ends as soon as it returns. Message
// boxes then only go to stderr.
void PlatformSetDisplayLostHandler(void (*handler)());

// ---- Backends -------------------------------------------------------------------------
// PlatformUseDesktop prepares GTK and SDL and installs them; false when no
// display is available. No window or sound call works before a backend is in
// place (the tests install the headless one, platform/headless.h).
bool PlatformUseDesktop(int* argc, char*** argv);
bool PlatformIsDesktop();
