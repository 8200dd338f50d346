// The backend-independent part of the platform layer: backend selection and
// forwarding, the key-state table and the display memory.
#include <array>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/backend.h"

namespace {

// Keeps the process-wide key, display and input state itself and passes window, menu, dialog and
// message calls to the installed backend. The forwarders filter null handles and null strings
// first, and reach the backend through Windows(), which aborts when InstallBackends has not run.
// Key events set flags per key that the query functions read. A frame is drawn into the back
// buffer between GXBeginDraw and GXEndDraw, copied to the front buffer under a mutex, and
// announced with FrameReady so that it can be fetched through CopyFrontBuffer.
WindowBackend* windowBackend = nullptr;
WaveBackend* waveBackend = nullptr;

// ---- Key state ------------------------------------------------------------------
// Per key: kHeld while it is down, kPressed from a key-down until the next
// query of the key.
constexpr std::uint8_t kHeld = 1;
constexpr std::uint8_t kPressed = 2;
// Indexed directly by key code, hence the extra entry for kMaxKeyCode itself. Relaxed ordering is
// enough because the flags guard no other data.
std::array<std::atomic<std::uint8_t>, kMaxKeyCode + 1> keyState{};

// ---- Display memory -------------------------------------------------------------
constexpr int kWidth = 240;
constexpr int kHeight = 320;
constexpr int kPixels = kWidth * kHeight;

std::array<std::uint16_t, kPixels> backBuffer{};  // written by the drawing thread only
std::array<std::uint16_t, kPixels> frontBuffer{};
std::mutex frontMutex;
std::atomic<bool> displayOpen{false};
std::atomic<int> inputOpen{0};
std::atomic<bool> drawing{false};
std::atomic<bool> suspended{false};
std::atomic<DisplayLayout> layout{DisplayLayout::Handheld};

GxSettings gxSettings;
std::mutex gxSettingsMutex;

// Returns a copy, so the lock is released before the caller looks at the settings.
GxSettings CurrentGxSettings() {
  std::lock_guard lock(gxSettingsMutex);
  return gxSettings;
}

}  // namespace

// A program installs its backend before its first window or sound call: the
// desktop program through PlatformUseDesktop, a test through the headless
// backend. There is no fallback, so the program never runs on a backend it
// was not built for.
namespace {
[[noreturn]] void NoBackend() {
  std::fputs("corvane: no platform backend is installed\n", stderr);
  std::abort();
}
}  // namespace

WindowBackend& Windows() {
  if (!windowBackend) NoBackend();
  return *windowBackend;
}

WaveBackend& Waves() {
  if (!waveBackend) NoBackend();
  return *waveBackend;
}

// The pointers are neither owned nor locked here: both backends must outlive their use and be
// installed before other threads make platform calls.
void InstallBackends(WindowBackend* windows, WaveBackend* waves) {
  windowBackend = windows;
  waveBackend = waves;
}

// ---- Forwarders -------------------------------------------------------------------
int PlatformRunApplication(const std::string& commandLine, StartupProc startup,
                           HandOverProc handOver) {
  return Windows().RunApplication(commandLine, startup, handOver);
}
WindowHandle PlatformCreateWindow(const char* title, WindowProc proc) {
  return Windows().CreateWindow(title, proc);
}
void DestroyWindow(WindowHandle window) {
  if (window) Windows().DestroyWindow(window);
}
void SetForegroundWindow(WindowHandle window) {
  if (window) Windows().SetForegroundWindow(window);
}
void SetWindowText(WindowHandle window, const char* text) {
  if (window && window->alive) Windows().SetWindowText(window, text ? text : "");
}
bool GetWindowPlacement(WindowHandle window, WindowPlacement* placement) {
  if (!window || !placement) return false;
  if (window->alive) Windows().RefreshPlacement(window);
  if (!window->placed) return false;
  *placement = window->placement;
  return true;
}
void SetWindowPlacement(WindowHandle window, const WindowPlacement& placement) {
  if (window && window->alive && placement.width > 0 && placement.height > 0) {
    Windows().SetWindowPlacement(window, placement);
  }
}
void SetFullscreen(WindowHandle window, bool on) {
  if (window && window->alive) Windows().SetFullscreen(window, on);
}
bool IsFullscreen(WindowHandle window) { return window && window->fullscreen; }
void PostMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                 std::intptr_t lparam) {
  if (window) Windows().PostMessage(window, message, wparam, lparam);
}
void PostQuitMessage(int exitCode) { Windows().PostQuitMessage(exitCode); }
bool IsUiThread() { return Windows().IsUiThread(); }
MenuHandle SHCreateMenuBar(WindowHandle parent, const MenuBarResource& resource) {
  return parent ? Windows().CreateMenuBar(parent, resource) : nullptr;
}
void DestroyMenuBar(MenuHandle menuBar) {
  if (menuBar) Windows().DestroyMenuBar(menuBar);
}
void SetMenuItemText(MenuHandle menu, int id, const std::string& label) {
  if (menu) Windows().SetMenuItemText(menu, id, label);
}
void CheckMenuItem(MenuHandle menu, int id, bool checked) {
  if (menu) Windows().CheckMenuItem(menu, id, checked);
}
void MessageBox(WindowHandle owner, const char* text, const char* title, BoxIcon icon) {
  Windows().MessageBox(owner, text ? text : "", title ? title : "", icon);
}
bool GetOpenFileName(WindowHandle owner, const std::vector<FileFilter>& filters,
                     std::string* path) {
  return path && Windows().GetOpenFileName(owner, filters, path);
}
std::intptr_t DialogBoxModal(WindowHandle owner, const DialogResource& resource, DialogProc proc,
                             std::intptr_t param) {
  return Windows().DialogBoxModal(owner, resource, proc, param);
}
std::intptr_t GetDialogParam(DialogHandle dialog) {
  return dialog ? Windows().GetDialogParam(dialog) : 0;
}
void EndDialog(DialogHandle dialog, std::intptr_t result) {
  if (dialog) Windows().EndDialog(dialog, result);
}
void SetDlgItemText(DialogHandle dialog, int id, const char* text) {
  if (dialog) Windows().SetDlgItemText(dialog, id, text ? text : "");
}
std::string GetDlgItemText(DialogHandle dialog, int id) {
  return dialog ? Windows().GetDlgItemText(dialog, id) : std::string();
}
void SHInitDialog(DialogHandle dialog, std::uint32_t flags) {
  if (dialog) Windows().SHInitDialog(dialog, flags);
}

// ---- Keys ---------------------------------------------------------------------------
short GetAsyncKeyState(std::uint32_t code) {
  if (!IsValidKeyCode(code)) return 0;
  // Reading and clearing the mark is one atomic step, so a key-down arriving from another thread
  // at this moment is not lost. A key tapped and released before the query gives 1, then 0; a key
  // kept down gives 0x8000 with bit 0 set the first time only.
  std::uint8_t s = keyState[code].fetch_and(std::uint8_t(~kPressed), std::memory_order_relaxed);
  return short(((s & kHeld) ? 0x8000 : 0) | ((s & kPressed) ? 1 : 0));
}

bool PlatformKeyHeld(std::uint32_t code) {
  return IsValidKeyCode(code) && (keyState[code].load(std::memory_order_relaxed) & kHeld);
}

void PlatformKeyEvent(std::uint32_t code, bool down) {
  if (!IsValidKeyCode(code)) return;
  if (down) {
    // Sets both flags whatever was there before, so a repeated key-down marks the key again even
    // if it never came up.
    keyState[code].store(kHeld | kPressed, std::memory_order_relaxed);
  } else {
    // The mark stays: a key released before anyone looked still counts once.
    keyState[code].fetch_and(std::uint8_t(~kHeld), std::memory_order_relaxed);
  }
  // Comes after the table update, so a dialog procedure that queries the key sees its new state.
  Windows().DialogKeyEvent(code, down);
}

void PlatformReleaseAllKeys() {
  for (auto& k : keyState) k.store(0, std::memory_order_relaxed);
}

void PlatformResyncKeys() {
  KeySet held;
  // A failed read may have left some bits set; clearing them makes every key count as released.
  if (!Windows().ReadHeldKeys(&held)) held.reset();
  for (size_t code = 0; code < keyState.size(); code++) {
    // Stores no pressed mark: a key still down from before the resync counts as held but not as a
    // new press, and marks not yet queried are dropped.
    keyState[code].store(held.test(code) ? kHeld : 0, std::memory_order_relaxed);
  }
}

namespace {
// X key values (keysyms) of the keys below, as the window system reports them.
enum : std::uint32_t {
  kSymBackSpace = 0xff08, kSymTab = 0xff09, kSymReturn = 0xff0d, kSymPause = 0xff13,
  kSymEscape = 0xff1b, kSymHome = 0xff50, kSymLeft = 0xff51, kSymUp = 0xff52,
  kSymRight = 0xff53, kSymDown = 0xff54, kSymPageUp = 0xff55, kSymPageDown = 0xff56,
  kSymEnd = 0xff57, kSymInsert = 0xff63, kSymKpEnter = 0xff8d, kSymKpHome = 0xff95,
  kSymKpLeft = 0xff96, kSymKpUp = 0xff97, kSymKpRight = 0xff98, kSymKpDown = 0xff99,
  kSymKpPageUp = 0xff9a, kSymKpPageDown = 0xff9b, kSymKpEnd = 0xff9c, kSymKpBegin = 0xff9d,
  kSymKpInsert = 0xff9e, kSymKpDelete = 0xff9f, kSymKpMultiply = 0xffaa, kSymKpAdd = 0xffab,
  kSymKpSubtract = 0xffad, kSymKpDecimal = 0xffae, kSymKpDivide = 0xffaf, kSymKp0 = 0xffb0,
  kSymKp9 = 0xffb9, kSymF1 = 0xffbe, kSymF24 = 0xffd5, kSymShiftL = 0xffe1,
  kSymShiftR = 0xffe2, kSymControlL = 0xffe3, kSymControlR = 0xffe4, kSymAltL = 0xffe9,
  kSymAltR = 0xffea, kSymDelete = 0xffff,
};
}  // namespace

std::uint32_t KeyCodeOfKeysym(std::uint32_t keysym) {
  if (keysym >= 'a' && keysym <= 'z') return keysym - 'a' + 'A';
  if ((keysym >= 'A' && keysym <= 'Z') || (keysym >= '0' && keysym <= '9')) return keysym;
  if (keysym >= kSymF1 && keysym <= kSymF24) return 0x70 + (keysym - kSymF1);
  if (keysym >= kSymKp0 && keysym <= kSymKp9) return 0x60 + (keysym - kSymKp0);
  switch (keysym) {
    case kSymBackSpace: return 0x08;
    case kSymTab: return 0x09;
    case kSymReturn:
    case kSymKpEnter: return 0x0D;
    case kSymPause: return 0x13;
    case kSymEscape: return 0x1B;
    case ' ': return 0x20;
    case kSymPageUp:
    case kSymKpPageUp: return 0x21;
    case kSymPageDown:
    case kSymKpPageDown: return 0x22;
    case kSymEnd:
    case kSymKpEnd: return 0x23;
    case kSymHome:
    case kSymKpHome: return 0x24;
    case kSymLeft:
    case kSymKpLeft: return 0x25;
    case kSymUp:
    case kSymKpUp: return 0x26;
    case kSymRight:
    case kSymKpRight: return 0x27;
    case kSymDown:
    case kSymKpDown: return 0x28;
    case kSymInsert:
    case kSymKpInsert: return 0x2D;
    case kSymDelete:
    case kSymKpDelete: return 0x2E;
    case kSymKpMultiply: return 0x6A;
    case kSymKpAdd: return 0x6B;
    case kSymKpSubtract: return 0x6D;
    case kSymKpDecimal: return 0x6E;
    case kSymKpDivide: return 0x6F;
    case kSymShiftL: return 0xA0;
    case kSymShiftR: return 0xA1;
    case kSymControlL: return 0xA2;
    case kSymControlR: return 0xA3;
    case kSymAltL: return 0xA4;
    case kSymAltR: return 0xA5;
    case ';': return 0xBA;
    case '=': return 0xBB;
    case ',': return 0xBC;
    case '-': return 0xBD;
    case '.': return 0xBE;
    case '/': return 0xBF;
    case '`': return 0xC0;
    case '[': return 0xDB;
    case '\\': return 0xDC;
    case ']': return 0xDD;
    case '\'': return 0xDE;
    default: return 0;
  }
}

void PlatformAddRecentFile(const std::string& path) { Windows().AddRecentFile(path); }
std::vector<std::string> PlatformRecentFiles(size_t limit) { return Windows().RecentFiles(limit); }

std::string MnemonicLabel(const std::string& label, char mnemonic) {
  std::string out;
  bool marked = mnemonic == 0;
  for (char c : label) {
    if (!marked && std::toupper(static_cast<unsigned char>(c)) ==
                       std::toupper(static_cast<unsigned char>(mnemonic))) {
      out += '_';
      marked = true;
    }
    if (c == '_') out += '_';
    out += c;
  }
  if (!marked) {
    out += "(_";
    out += char(std::toupper(static_cast<unsigned char>(mnemonic)));
    out += ')';
  }
  return out;
}

std::string KeyName(std::uint32_t code) {
  if (!IsValidKeyCode(code)) return {};
  if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) {
    return std::string(1, char(code));
  }
  if (code >= 0x70 && code <= 0x87) return "F" + std::to_string(code - 0x70 + 1);
  if (code >= 0x60 && code <= 0x69) return "Keypad " + std::to_string(code - 0x60);
  // IsValidKeyCode has capped the code at 0x1FF, so the offset is at most 0xFF and the slot is 0
  // or 1.
  if (code >= std::uint32_t(kControllerButtonBase)) {
    static const char* const buttons[kPadButtons] = {
        "South", "East", "West", "North", "Back", "Guide", "Start", "Left stick",
        "Right stick", "Left shoulder", "Right shoulder", "Up", "Down", "Left", "Right"};
    static const char* const axes[kAxes] = {"Left stick X", "Left stick Y", "Right stick X",
                                            "Right stick Y", "Left trigger", "Right trigger"};
    // For example 0x1C1 has offset 0xC1, so slot 1 and rest 0x41; with axisBase 0x40 that is axis
    // 0, positive side: "Pad 2 Left stick X+".
    std::uint32_t offset = code - std::uint32_t(kControllerButtonBase);
    std::uint32_t slot = offset / kControllerSlotSpan;
    std::uint32_t rest = offset % kControllerSlotSpan;
    std::string pad = "Pad " + std::to_string(slot + 1) + " ";
    std::uint32_t axisBase = std::uint32_t(kControllerAxisBase - kControllerButtonBase);
    if (rest < std::uint32_t(kPadButtons)) return pad + buttons[rest];
    // Each axis takes two codes, the even one for the negative side, so six axes fill rests 0x40
    // to 0x4B.
    if (rest >= axisBase && rest < axisBase + 2 * kAxes) {
      std::uint32_t a = (rest - axisBase) / 2;
      return pad + axes[a] + (((rest - axisBase) & 1) ? "+" : "-");
    }
    // Any other controller code still gets a name: 0x10F, one past the named buttons, is "Pad 1
    // button 15".
    return pad + "button " + std::to_string(rest);
  }
  switch (code) {
    case 0x08: return "BackSpace";
    case 0x09: return "Tab";
    case 0x0D: return "Return";
    case 0x13: return "Pause";
    case 0x1B: return "Escape";
    case 0x20: return "Space";
    case 0x21: return "Page Up";
    case 0x22: return "Page Down";
    case 0x23: return "End";
    case 0x24: return "Home";
    case 0x25: return "Left";
    case 0x26: return "Up";
    case 0x27: return "Right";
    case 0x28: return "Down";
    case 0x2D: return "Insert";
    case 0x2E: return "Delete";
    case 0x6A: return "Keypad *";
    case 0x6B: return "Keypad +";
    case 0x6D: return "Keypad -";
    case 0x6E: return "Keypad .";
    case 0x6F: return "Keypad /";
    case 0xA0: return "Left Shift";
    case 0xA1: return "Right Shift";
    case 0xA2: return "Left Ctrl";
    case 0xA3: return "Right Ctrl";
    case 0xA4: return "Left Alt";
    case 0xA5: return "Right Alt";
    case 0xBA: return ";";
    case 0xBB: return "=";
    case 0xBC: return ",";
    case 0xBD: return "-";
    case 0xBE: return ".";
    case 0xBF: return "/";
    case 0xC0: return "`";
    case 0xDB: return "[";
    case 0xDC: return "\\";
    case 0xDD: return "]";
    case 0xDE: return "'";
    default: return {};
  }
}

// ---- Display memory -------------------------------------------------------------
int GXOpenDisplay(WindowHandle, std::uint32_t) {
  if (CurrentGxSettings().failOpenDisplay) return 0;
  backBuffer.fill(0);
  {
    std::lock_guard lock(frontMutex);
    frontBuffer.fill(0);
  }
  // Set last, so GXBeginDraw hands out no memory until both buffers have been blacked.
  displayOpen = true;
  return 1;
}

int GXCloseDisplay() {
  // The buffers keep their contents, so GXLastFrame still returns the last finished frame after
  // closing.
  displayOpen = false;
  return 1;
}

GXDisplayProperties GXGetDisplayProperties() { return CurrentGxSettings().properties; }

void* GXBeginDraw() {
  if (!displayOpen.load()) return nullptr;
  drawing = true;
  return backBuffer.data();
}

int GXEndDraw() {
  if (!drawing.exchange(false)) return 0;
  {
    std::lock_guard lock(frontMutex);
    // Copied rather than swapped: the address from GXBeginDraw stays the same, and the back buffer
    // keeps the picture for a frame that redraws only part of it.
    frontBuffer = backBuffer;
  }
  // Called after the lock is released, because a backend that calls CopyFrontBuffer from here
  // would otherwise block on frontMutex.
  Windows().FrameReady();
  return 1;
}

// The caller's buffer must hold all 240 x 320 pixels, which is 153,600 bytes.
void CopyFrontBuffer(std::uint16_t* out) {
  std::lock_guard lock(frontMutex);
  std::memcpy(out, frontBuffer.data(), sizeof frontBuffer);
}

int GXSuspend() {
  // Only a real change asks for a repaint; suspending twice notifies the backend once.
  if (!suspended.exchange(true)) Windows().FrameReady();
  return 1;
}
int GXResume() {
  if (suspended.exchange(false)) Windows().FrameReady();
  return 1;
}
bool GXIsSuspended() { return suspended.load(); }

int GXOpenInput() {
  if (CurrentGxSettings().failOpenInput) return 0;
  inputOpen++;
  return 1;
}

int GXCloseInput() {
  int n = inputOpen.load();
  // A failed exchange reloads n, so the test for zero is repeated on the fresh count. With one
  // open left and two threads closing, one brings it to 0 and the other then stops.
  while (n > 0 && !inputOpen.compare_exchange_weak(n, n - 1)) {
  }
  return 1;
}

GXKeyList GXGetDefaultKeys(int) {
  // Arrows for the pad, X and Z for A and B, Return for button C and the
  // right Shift key for Start.
  return GXKeyList{0x26, 0x28, 0x25, 0x27, 0x58, 0x5A, 0x0D, 0xA1};
}

bool GXDisplayIsOpen() { return displayOpen.load(); }
int GXInputOpenCount() { return inputOpen.load(); }

std::vector<std::uint16_t> GXLastFrame() {
  std::vector<std::uint16_t> frame(kPixels);
  CopyFrontBuffer(frame.data());
  frame.resize(size_t(GXLayoutWidth()) * size_t(GXLayoutHeight()));
  return frame;
}

void GXSetLayout(DisplayLayout newLayout) {
  if (layout.exchange(newLayout) == newLayout) return;
  backBuffer.fill(0);
  {
    std::lock_guard lock(frontMutex);
    frontBuffer.fill(0);
  }
  Windows().FrameReady();
}
DisplayLayout GXGetLayout() { return layout.load(); }
int GXLayoutWidth() { return layout.load() == DisplayLayout::Console ? 256 : kWidth; }
int GXLayoutHeight() { return layout.load() == DisplayLayout::Console ? 240 : kHeight; }

void SetWindowPictureStyle(WindowHandle window, bool smooth, bool scanlines) {
  if (!window) return;
  window->smooth = smooth;
  window->scanlines = scanlines;
  Windows().LayoutChanged(window, false);
}

void SetWindowLayout(WindowHandle window, DisplayLayout windowLayout, bool wideAspect,
                     bool resize) {
  if (!window) return;
  window->layout = windowLayout;
  window->wideAspect = wideAspect;
  Windows().LayoutChanged(window, resize);
}

// ---- Display settings for tests ---------------------------------------------------
void SetGxSettings(const GxSettings& settings) {
  // Affects later calls only: a display or input already open stays open when its fail flag is
  // set.
  std::lock_guard lock(gxSettingsMutex);
  gxSettings = settings;
}

void GXResetDisplayAndInput() {
  displayOpen = false;
  suspended = false;
  inputOpen = 0;
  drawing = false;
  layout = DisplayLayout::Handheld;
  backBuffer.fill(0);
  std::lock_guard lock(frontMutex);
  frontBuffer.fill(0);
}
