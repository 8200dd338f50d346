// What a backend provides behind the platform calls. The shared pieces (key
// state, registry, display memory, semaphores) need no backend.
#pragma once

#include <bitset>
#include <string>

#include "platform/platform.h"

// Each backend derives its own window, menu and dialog records from these.
struct PlatformWindow {
  virtual ~PlatformWindow() = default;
  std::string title;
  WindowProc proc = nullptr;
  bool alive = true;
  MenuHandle menuBar = nullptr;
  bool fullscreen = false;
  WindowPlacement placement;  // the last one seen while not full-screen
  bool placed = false;        // whether placement holds anything yet
  DisplayLayout layout = DisplayLayout::Handheld;
  bool wideAspect = false;
  bool smooth = false;     // smoothing at sizes that are no whole multiple
  bool scanlines = false;  // darkened lower part of every picture line
};
using KeySet = std::bitset<kMaxKeyCode + 1>;
struct PlatformMenu {
  virtual ~PlatformMenu() = default;
};
struct PlatformDialog {
  virtual ~PlatformDialog() = default;
};

// Hands a key event to a dialog record (any with proc, ended and a pressed
// set): key-downs always, a key-up only for a key that went down while the
// dialog was open, so a key still held from before cannot be captured.
template <class Dialog>
bool DeliverDialogKey(Dialog* d, std::uint32_t code, bool down) {
  if (d->ended) return true;
  if (down) {
    d->pressed.set(code);
    d->proc(d, WM_KEYDOWN, code, 0);
  } else if (d->pressed.test(code)) {
    d->pressed.reset(code);
    d->proc(d, WM_KEYUP, code, 0);
  }
  return true;
}

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  virtual int RunApplication(const std::string& commandLine, StartupProc startup,
                             HandOverProc handOver) = 0;
  virtual WindowHandle CreateWindow(const char* title, WindowProc proc) = 0;
  virtual void DestroyWindow(WindowHandle window) = 0;
  virtual void SetForegroundWindow(WindowHandle window) = 0;
  virtual void SetWindowText(WindowHandle window, const char* text) = 0;
  virtual void SetWindowPlacement(WindowHandle window, const WindowPlacement& placement) = 0;
  virtual void SetFullscreen(WindowHandle window, bool on) = 0;
  // The window's layout fields are set; the backend shows it so (and, with
  // resize, gives the window the shape).
  virtual void LayoutChanged(WindowHandle window, bool resize) = 0;
  // Brings the window's placement record up to date, where it can be read.
  virtual void RefreshPlacement(WindowHandle window) = 0;
  virtual void PostMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                           std::intptr_t lparam) = 0;
  virtual void PostQuitMessage(int exitCode) = 0;
  virtual bool IsUiThread() = 0;
  virtual MenuHandle CreateMenuBar(WindowHandle parent, const MenuBarResource& resource) = 0;
  virtual void DestroyMenuBar(MenuHandle menuBar) = 0;
  virtual void CheckMenuItem(MenuHandle menu, int id, bool checked) = 0;
  virtual void SetMenuItemText(MenuHandle menu, int id, const std::string& label) = 0;
  virtual void AddRecentFile(const std::string& path) = 0;
  virtual std::vector<std::string> RecentFiles(size_t limit) = 0;
  virtual void MessageBox(WindowHandle owner, const char* text, const char* title,
                          BoxIcon icon) = 0;
  virtual bool GetOpenFileName(WindowHandle owner, const std::vector<FileFilter>& filters,
                               std::string* path) = 0;
  virtual std::intptr_t DialogBoxModal(WindowHandle owner, const DialogResource& resource,
                                       DialogProc proc, std::intptr_t param) = 0;
  virtual void EndDialog(DialogHandle dialog, std::intptr_t result) = 0;
  virtual void SetDlgItemText(DialogHandle dialog, int id, const char* text) = 0;
  virtual std::string GetDlgItemText(DialogHandle dialog, int id) = 0;
  virtual std::intptr_t GetDialogParam(DialogHandle dialog) = 0;
  virtual void SHInitDialog(DialogHandle dialog, std::uint32_t flags) = 0;
  // Hands a key event to the dialog in front; false when no dialog is open.
  virtual bool DialogKeyEvent(std::uint32_t code, bool down) = 0;
  // A finished frame is waiting in the display memory's front buffer, or the
  // display was suspended or resumed.
  virtual void FrameReady() = 0;
  // The keys and buttons held at this moment; false when the backend cannot
  // tell.
  virtual bool ReadHeldKeys(KeySet* held) = 0;
};

// The wave output device behind waveOut*.
class WaveDevice {
 public:
  virtual ~WaveDevice() = default;
  virtual std::uint32_t Write(WAVEHDR* header) = 0;
  virtual std::uint32_t Reset() = 0;
  // Stops the device; after it returns the callback never runs again.
  virtual std::uint32_t Close() = 0;
  virtual bool IsRealTime() = 0;
};

class WaveBackend {
 public:
  virtual ~WaveBackend() = default;
  virtual std::uint32_t Open(const WAVEFORMATEX& format, WaveOutProc callback,
                             std::uintptr_t instance, HWAVEOUT handle, WaveDevice** device) = 0;
  // Why the last Open failed.
  virtual std::string LastError() = 0;
};

WindowBackend& Windows();
WaveBackend& Waves();
void InstallBackends(WindowBackend* windows, WaveBackend* waves);

// What the display reports and which opens fail, for both backends (the
// tests set it).
struct GxSettings {
  bool failOpenDisplay = false;
  bool failOpenInput = false;
  GXDisplayProperties properties{240, 320, 2, 480, 16, kfDirect | kfDirect565};
};
void SetGxSettings(const GxSettings& settings);
// Display and input closed, display memory cleared.
void GXResetDisplayAndInput();

// The display memory's front buffer, for a backend to show (copies under the
// buffer's lock).
void CopyFrontBuffer(std::uint16_t* out);
