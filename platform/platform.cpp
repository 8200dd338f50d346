// The backend-independent part of the platform layer: backend selection and
// forwarding, the key-state table and the display memory.
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/backend.h"
#include "platform/headless.h"

namespace {

WindowBackend* windowBackend = nullptr;
WaveBackend* waveBackend = nullptr;

// ---- Key state ------------------------------------------------------------------
std::array<std::atomic<std::uint8_t>, kMaxKeyCode + 1> keyHeld{};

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

GxSettings gxSettings;
std::mutex gxSettingsMutex;

GxSettings CurrentGxSettings() {
  std::lock_guard lock(gxSettingsMutex);
  return gxSettings;
}

}  // namespace

WindowBackend& Windows() {
  if (!windowBackend) UseHeadlessBackend();
  return *windowBackend;
}

WaveBackend& Waves() {
  if (!waveBackend) UseHeadlessBackend();
  return *waveBackend;
}

void InstallBackends(WindowBackend* windows, WaveBackend* waves) {
  windowBackend = windows;
  waveBackend = waves;
}

// ---- Forwarders -------------------------------------------------------------------
int PlatformRunApplication(const std::string& commandLine, bool (*startup)(const std::string&)) {
  return Windows().RunApplication(commandLine, startup);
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
  return keyHeld[code].load(std::memory_order_relaxed) ? short(0x8000) : short(0);
}

void PlatformKeyEvent(std::uint32_t code, bool down) {
  if (!IsValidKeyCode(code)) return;
  keyHeld[code].store(down ? 1 : 0, std::memory_order_relaxed);
  Windows().DialogKeyEvent(code, down);
}

void PlatformReleaseAllKeys() {
  for (auto& k : keyHeld) k.store(0, std::memory_order_relaxed);
}

// ---- Display memory -------------------------------------------------------------
int GXOpenDisplay(WindowHandle, std::uint32_t) {
  if (CurrentGxSettings().failOpenDisplay) return 0;
  backBuffer.fill(0);
  {
    std::lock_guard lock(frontMutex);
    frontBuffer.fill(0);
  }
  displayOpen = true;
  return 1;
}

int GXCloseDisplay() {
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
    frontBuffer = backBuffer;
  }
  Windows().FrameReady();
  return 1;
}

void CopyFrontBuffer(std::uint16_t* out) {
  std::lock_guard lock(frontMutex);
  std::memcpy(out, frontBuffer.data(), sizeof frontBuffer);
}

int GXSuspend() { return 1; }
int GXResume() { return 1; }

int GXOpenInput() {
  if (CurrentGxSettings().failOpenInput) return 0;
  inputOpen++;
  return 1;
}

int GXCloseInput() {
  int n = inputOpen.load();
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
  return frame;
}

// ---- Display settings for tests ---------------------------------------------------
void SetGxSettings(const GxSettings& settings) {
  std::lock_guard lock(gxSettingsMutex);
  gxSettings = settings;
}

void GXResetDisplayAndInput() {
  displayOpen = false;
  inputOpen = 0;
  drawing = false;
  backBuffer.fill(0);
  std::lock_guard lock(frontMutex);
  frontBuffer.fill(0);
}
