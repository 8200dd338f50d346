// The headless backend (see headless.h).
#include "platform/headless.h"

#include <algorithm>
#include <bitset>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/backend.h"

namespace {

// One type serves as the bar, its drop-downs and nested sub-menus. A MenuHandle is simply the
// address of one of these, so the object must stay in place while a handle is in use.
struct HeadlessMenu : PlatformMenu {
  struct Item {
    MenuItemResource::Kind kind;
    int id;
    std::string label;
    bool checkable;
    bool checked = false;
    // Owns the nested menu. Set only for items of kind SubMenu, null for the rest.
    std::unique_ptr<HeadlessMenu> sub;
  };
  std::vector<Item> items;
  std::vector<MenuBarButton> buttons;  // menu bar only
};

// Lives on the stack frame of DialogBoxModal, so a DialogHandle is valid only until that call
// returns.
struct HeadlessDialog : PlatformDialog {
  HeadlessDialog(const DialogResource* r, DialogProc p, std::intptr_t prm)
      : resource(r), proc(p), param(prm) {}
  const DialogResource* resource;
  DialogProc proc;
  std::intptr_t param;
  std::map<int, std::string> texts;
  std::uint32_t initFlags = 0;
  bool ended = false;
  std::intptr_t result = 0;
  std::bitset<kMaxKeyCode + 1> pressed;
};

// The cast is unchecked: the handle must come from this backend. Null stays null, which FindItem
// and the dialog helpers rely on.
HeadlessMenu* AsMenu(MenuHandle m) { return static_cast<HeadlessMenu*>(m); }
HeadlessDialog* AsDialog(DialogHandle d) { return static_cast<HeadlessDialog*>(d); }

struct Message {
  WindowHandle window;
  std::uint32_t message;
  std::uintptr_t wparam;
  std::intptr_t lparam;
};

// Recurses once per SubMenu item and keeps the resource order, which SubMenu later counts on.
std::unique_ptr<HeadlessMenu> BuildMenu(const std::vector<MenuItemResource>& items) {
  auto menu = std::make_unique<HeadlessMenu>();
  for (const auto& r : items) {
    HeadlessMenu::Item item{r.kind, r.id, r.label, r.checkable, false, nullptr};
    if (r.kind == MenuItemResource::SubMenu) item.sub = BuildMenu(r.items);
    menu->items.push_back(std::move(item));
  }
  return menu;
}

// Depth-first search returning the first match. Only Command items can match, so an id carried by
// a sub-menu entry is ignored. Items without a sub-menu pass null down, and the null check ends
// that branch.
HeadlessMenu::Item* FindItem(HeadlessMenu* menu, int id) {
  if (!menu) return nullptr;
  for (auto& item : menu->items) {
    if (item.kind == MenuItemResource::Command && item.id == id) return &item;
    if (auto* found = FindItem(item.sub.get(), id)) return found;
  }
  return nullptr;
}

class HeadlessWaveDevice;

struct State {
  std::mutex mutex;  // guards everything below that other threads touch
  std::thread::id uiThread;
  std::vector<std::unique_ptr<PlatformWindow>> windows;
  std::vector<std::unique_ptr<HeadlessMenu>> menus;
  WindowHandle mainWindow = nullptr;
  std::deque<Message> queue;
  std::vector<headless::Box> boxes;
  bool quitPosted = false;
  int quitCode = 0;
  bool foreground = false;
  bool menuBarFails = false;
  std::optional<std::string> openFileAnswer;
  int openFileDialogs = 0;
  std::vector<FileFilter> lastFilters;
  std::map<int, std::deque<headless::DialogScript>> scripts;
  std::map<int, int> dialogsShown;
  std::vector<HeadlessDialog*> dialogStack;
  // Wave device.
  bool waveFailOpen = false;
  bool waveAutoComplete = false;
  int waveWritten = 0;
  int waveOpens = 0;
  int waveCloseRefusals = 0;
  HeadlessWaveDevice* wave = nullptr;
  std::vector<std::uint8_t> waveLast;
  WAVEFORMATEX waveFormat{};
  KeySet heldKeys;  // what a re-read of the keys finds held
  bool secondInstance = false;
  std::vector<std::string> recent;  // newest first
  std::vector<std::string> handedOver;
};

// Built on first use, so it does not depend on the initialization order of other static objects.
State& S() {
  static State state;
  return state;
}

class HeadlessWaveDevice : public WaveDevice {
 public:
  HeadlessWaveDevice(WaveOutProc callback, std::uintptr_t instance, HWAVEOUT handle)
      : callback_(callback), instance_(instance), handle_(handle) {}

  // Queues the header by pointer, so the caller must keep it alive until it is reported done. The
  // sample bytes are copied separately for WaveLastBuffer.
  std::uint32_t Write(WAVEHDR* header) override {
    std::lock_guard lock(S().mutex);
    S().waveWritten++;
    S().waveLast.assign(header->lpData, header->lpData + header->dwBufferLength);
    queue_.push_back(header);
    // Completes the oldest buffer, not necessarily this one: with two already waiting, this write
    // makes three and the first of them finishes, leaving two. The callback then runs before Write
    // returns.
    if (S().waveAutoComplete) CompleteLocked(1);
    return MMSYSERR_NOERROR;
  }

  std::uint32_t Reset() override {
    std::lock_guard lock(S().mutex);
    // The count is just larger than any real queue; the loop stops when the queue is empty.
    CompleteLocked(1 << 30);
    return MMSYSERR_NOERROR;
  }

  std::uint32_t Close() override {
    std::lock_guard lock(S().mutex);
    // A device with pending buffers refuses to close and stays registered. Callers need Reset, or
    // enough completions, first.
    if (!queue_.empty()) {
      S().waveCloseRefusals++;
      return WAVERR_STILLPLAYING;
    }
    // A later Open may have registered another device, which closing this one must not unregister.
    if (S().wave == this) S().wave = nullptr;
    return MMSYSERR_NOERROR;
  }

  bool IsRealTime() override { return true; }

  // With S().mutex held, so that the device cannot be closed meanwhile. The
  // callback only counts the buffer back.
  int CompleteLocked(int n) {
    int done = 0;
    // Completes up to n buffers in write order: with three queued, n = 5 returns 3, and zero or a
    // negative n returns 0. Flags are updated before the callback, so it sees the header as done.
    // The callback must not call Write, Reset or Close, which would lock the held mutex again.
    while (n-- > 0 && !queue_.empty()) {
      WAVEHDR* h = queue_.front();
      queue_.pop_front();
      h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
      callback_(handle_, WOM_DONE, instance_, std::uintptr_t(h), 0);
      done++;
    }
    return done;
  }

  int QueuedLocked() { return int(queue_.size()); }

 private:
  WaveOutProc callback_;
  std::uintptr_t instance_;
  HWAVEOUT handle_;
  std::deque<WAVEHDR*> queue_;  // guarded by S().mutex
};

class HeadlessWaves : public WaveBackend {
 public:
  std::uint32_t Open(const WAVEFORMATEX& format, WaveOutProc callback, std::uintptr_t instance,
                     HWAVEOUT handle, WaveDevice** device) override {
    std::lock_guard lock(S().mutex);
    // Recorded before the failure check, so WaveLastFormat also reports the format of a refused
    // open. A refused open leaves the output pointer untouched and is not counted in waveOpens.
    S().waveFormat = format;
    if (S().waveFailOpen) return MMSYSERR_ERROR;  // LastError says why
    auto* d = new HeadlessWaveDevice(callback, instance, handle);
    S().wave = d;
    S().waveOpens++;
    *device = d;
    return MMSYSERR_NOERROR;
  }

  std::string LastError() override { return "no sound device (headless)"; }
};

class HeadlessWindows : public WindowBackend {
 public:
  int RunApplication(const std::string& commandLine, StartupProc startup,
                     HandOverProc handOver) override {
    if (S().secondInstance) {
      int status = handOver(commandLine);
      S().handedOver.push_back(commandLine);
      return status;
    }
    if (!startup(commandLine)) return 0;
    while (!QuitPostedLocked()) {
      if (headless::PumpMessages() == 0) break;
    }
    return S().quitCode;
  }

  WindowHandle CreateWindow(const char* title, WindowProc proc) override {
    auto w = std::make_unique<PlatformWindow>();
    w->title = title;
    w->proc = proc;
    WindowHandle handle = w.get();
    {
      // The window is registered before WM_CREATE, so the handler can already find it through
      // MainWindow. The lock ends first because the handler may post messages. The newest window
      // becomes the main one.
      std::lock_guard lock(S().mutex);
      S().windows.push_back(std::move(w));
      S().mainWindow = handle;
    }
    proc(handle, WM_CREATE, 0, 0);
    return handle;
  }

  void DestroyWindow(WindowHandle window) override {
    if (!window->alive) return;
    // Cleared before WM_DESTROY so that a nested DestroyWindow returns at once and SendMessage no
    // longer reaches the procedure. The main window pointer is dropped only afterwards, so the
    // handler can still read it.
    window->alive = false;
    window->proc(window, WM_DESTROY, 0, 0);
    std::lock_guard lock(S().mutex);
    if (S().mainWindow == window) S().mainWindow = nullptr;
  }

  void SetForegroundWindow(WindowHandle) override { S().foreground = true; }

  void SetWindowText(WindowHandle window, const char* text) override { window->title = text; }

  void SetWindowPlacement(WindowHandle window, const WindowPlacement& placement) override {
    window->placement = placement;
    window->placed = true;
  }

  void SetFullscreen(WindowHandle window, bool on) override { window->fullscreen = on; }

  void LayoutChanged(WindowHandle window, bool resize) override {
    // The shape a desktop window would take: twice the picture, 8:7 pixels
    // as wide as they are drawn.
    if (!resize) return;
    bool console = window->layout == DisplayLayout::Console;
    int width = console ? (window->wideAspect ? 585 : 512) : 480;
    window->placement.width = width;
    window->placement.height = console ? 480 : 640;
    window->placed = true;
  }

  void RefreshPlacement(WindowHandle) override {}

  // Only queues, under the lock, so other threads may call it; the procedure runs later on
  // whichever thread pumps.
  void PostMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                   std::intptr_t lparam) override {
    std::lock_guard lock(S().mutex);
    S().queue.push_back({window, message, wparam, lparam});
  }

  void PostQuitMessage(int exitCode) override {
    std::lock_guard lock(S().mutex);
    S().quitPosted = true;
    S().quitCode = exitCode;
  }

  bool IsUiThread() override { return std::this_thread::get_id() == S().uiThread; }

  MenuHandle CreateMenuBar(WindowHandle parent, const MenuBarResource& resource) override {
    if (S().menuBarFails) return nullptr;
    auto bar = std::make_unique<HeadlessMenu>();
    bar->buttons = resource.buttons;
    // The bar's items are the resource's top level; drop-downs show its sub-menus.
    bar->items = std::move(BuildMenu(resource.menu)->items);
    MenuHandle handle = bar.get();
    S().menus.push_back(std::move(bar));
    parent->menuBar = handle;
    return handle;
  }

  // Detaches the bar from its windows only. The menu object stays in the state until the next
  // reset, so its handle still points to a live object.
  void DestroyMenuBar(MenuHandle menuBar) override {
    for (auto& w : S().windows) {
      if (w->menuBar == menuBar) w->menuBar = nullptr;
    }
  }

  void AddRecentFile(const std::string& path) override {
    auto& r = S().recent;
    r.erase(std::remove(r.begin(), r.end(), path), r.end());
    r.insert(r.begin(), path);
  }

  std::vector<std::string> RecentFiles(size_t limit) override {
    std::vector<std::string> out;
    for (const auto& p : S().recent) {
      if (out.size() < limit) out.push_back(p);
    }
    return out;
  }

  void SetMenuItemText(MenuHandle menu, int id, const std::string& label) override {
    if (auto* item = FindItem(AsMenu(menu), id)) item->label = label;
  }

  // Unknown ids and items not marked checkable are ignored.
  void CheckMenuItem(MenuHandle menu, int id, bool checked) override {
    if (auto* item = FindItem(AsMenu(menu), id); item && item->checkable) item->checked = checked;
  }

  void MessageBox(WindowHandle, const char* text, const char* title, BoxIcon icon) override {
    std::lock_guard lock(S().mutex);
    S().boxes.push_back({icon, title, text});
  }

  // On cancel the path is left untouched. The request and its filters are recorded either way.
  bool GetOpenFileName(WindowHandle, const std::vector<FileFilter>& filters,
                       std::string* path) override {
    S().openFileDialogs++;
    S().lastFilters = filters;
    if (!S().openFileAnswer) return false;
    *path = *S().openFileAnswer;
    return true;
  }

  // Runs the whole life of a dialog inside one call: WM_INITDIALOG, then at most one queued
  // script, then a forced close. Nothing waits for input, so a dialog without a script cannot
  // hang.
  std::intptr_t DialogBoxModal(WindowHandle, const DialogResource& resource, DialogProc proc,
                               std::intptr_t param) override {
    HeadlessDialog dialog(&resource, proc, param);
    for (const auto& c : resource.controls) dialog.texts[c.id] = c.text;
    S().dialogsShown[resource.id]++;
    // Pushed before WM_INITDIALOG so that key events during initialization reach this dialog.
    // Dialogs opened from the procedure or script stack above it and are popped before control
    // returns here.
    S().dialogStack.push_back(&dialog);
    proc(&dialog, WM_INITDIALOG, 0, param);
    headless::DialogScript script;
    if (auto it = S().scripts.find(resource.id); it != S().scripts.end() && !it->second.empty()) {
      // Taken off the queue before it runs, so a script that shows the same dialog again gets the
      // next one. It is consumed even if WM_INITDIALOG already ended the dialog, in which case it
      // is not run.
      script = std::move(it->second.front());
      it->second.pop_front();
    }
    if (script && !dialog.ended) script(&dialog);
    if (!dialog.ended) {
      // Still open after the script: close it with result 2.
      dialog.ended = true;
      dialog.result = 2;
    }
    S().dialogStack.pop_back();
    return dialog.result;
  }

  // The first result wins. The script keeps running after this; only later DialogCommand calls are
  // dropped.
  void EndDialog(DialogHandle handle, std::intptr_t result) override {
    HeadlessDialog* dialog = AsDialog(handle);
    if (dialog->ended) return;
    dialog->ended = true;
    dialog->result = result;
  }

  // Also creates an entry for an id the resource does not list, so it can be read back.
  void SetDlgItemText(DialogHandle dialog, int id, const char* text) override {
    AsDialog(dialog)->texts[id] = text;
  }

  std::string GetDlgItemText(DialogHandle dialog, int id) override {
    auto& texts = AsDialog(dialog)->texts;
    auto it = texts.find(id);
    return it == texts.end() ? std::string() : it->second;
  }

  std::intptr_t GetDialogParam(DialogHandle dialog) override { return AsDialog(dialog)->param; }

  void SHInitDialog(DialogHandle dialog, std::uint32_t flags) override {
    AsDialog(dialog)->initFlags = flags;
  }

  // Only the innermost dialog receives keys; false means no dialog is open.
  bool DialogKeyEvent(std::uint32_t code, bool down) override {
    if (S().dialogStack.empty()) return false;
    HeadlessDialog* d = S().dialogStack.back();
    return DeliverDialogKey(d, code, down);
  }

  void FrameReady() override {}

  bool ReadHeldKeys(KeySet* held) override {
    std::lock_guard lock(S().mutex);
    *held = S().heldKeys;
    return true;
  }

 private:
  // Takes the mutex itself, unlike CompleteLocked and QueuedLocked, which expect the caller to
  // hold it.
  static bool QuitPostedLocked() {
    std::lock_guard lock(S().mutex);
    return S().quitPosted;
  }
};

HeadlessWindows headlessWindows;
HeadlessWaves headlessWaves;

}  // namespace

void UseHeadlessBackend() {
  State& s = S();
  {
    std::lock_guard lock(s.mutex);
    s.uiThread = std::this_thread::get_id();
    s.windows.clear();
    s.menus.clear();
    s.mainWindow = nullptr;
    s.queue.clear();
    s.boxes.clear();
    s.quitPosted = false;
    s.quitCode = 0;
    s.foreground = false;
    s.menuBarFails = false;
    s.openFileAnswer.reset();
    s.openFileDialogs = 0;
    s.lastFilters.clear();
    s.scripts.clear();
    s.dialogsShown.clear();
    s.dialogStack.clear();
    s.waveFailOpen = false;
    s.waveAutoComplete = false;
    s.waveWritten = 0;
    s.waveOpens = 0;
    s.waveCloseRefusals = 0;
    s.waveLast.clear();
    s.waveFormat = {};
    s.heldKeys.reset();
    s.secondInstance = false;
    s.recent.clear();
    s.handedOver.clear();
  }
  SetGxSettings(GxSettings{});
  GXResetDisplayAndInput();
  PlatformReleaseAllKeys();
  InstallBackends(&headlessWindows, &headlessWaves);
}

namespace headless {

std::vector<Box> Boxes() {
  std::lock_guard lock(S().mutex);
  return S().boxes;
}

WindowHandle MainWindow() {
  std::lock_guard lock(S().mutex);
  return S().mainWindow;
}

bool WindowAlive(WindowHandle window) { return window && window->alive; }
std::string WindowTitle(WindowHandle window) { return window ? window->title : std::string(); }

// Drains the queue, including messages posted by the handlers it calls, so a handler that always
// reposts keeps it running. The lock is dropped around each call for that reason.
int PumpMessages() {
  int n = 0;
  for (;;) {
    Message m;
    {
      std::lock_guard lock(S().mutex);
      if (S().queue.empty()) return n;
      m = S().queue.front();
      S().queue.pop_front();
    }
    // Messages for destroyed windows are discarded but still counted: three queued with one for a
    // dead window returns 3.
    if (m.window->alive) m.window->proc(m.window, m.message, m.wparam, m.lparam);
    n++;
  }
}

size_t QueuedMessages() {
  std::lock_guard lock(S().mutex);
  return S().queue.size();
}

// Calls the procedure directly, ahead of anything still in the queue. Null or destroyed windows
// yield 0.
std::intptr_t SendMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                          std::intptr_t lparam) {
  if (!window || !window->alive) return 0;
  return window->proc(window, message, wparam, lparam);
}

bool QuitPosted() {
  std::lock_guard lock(S().mutex);
  return S().quitPosted;
}
int QuitCode() {
  std::lock_guard lock(S().mutex);
  return S().quitCode;
}
bool ForegroundRequested() { return S().foreground; }
void SetSecondInstance(bool second) { S().secondInstance = second; }
std::vector<std::string> HandedOver() { return S().handedOver; }

// Replaces the whole set rather than adding to it; invalid codes are skipped.
void SetHeldKeys(const std::vector<std::uint32_t>& codes) {
  std::lock_guard lock(S().mutex);
  S().heldKeys.reset();
  for (std::uint32_t c : codes) {
    if (IsValidKeyCode(c)) S().heldKeys.set(c);
  }
}

bool HasMenuBar(WindowHandle window) { return window && window->menuBar; }

std::vector<MenuBarButton> MenuBarButtons(WindowHandle window) {
  return HasMenuBar(window) ? AsMenu(window->menuBar)->buttons : std::vector<MenuBarButton>{};
}

namespace {
HeadlessMenu* SubMenu(WindowHandle window, int subMenuIndex) {
  if (!HasMenuBar(window)) return nullptr;
  int n = 0;
  for (auto& item : AsMenu(window->menuBar)->items) {
    // The counter advances only on SubMenu items. For command, sub-menu, command, sub-menu, index
    // 1 picks the fourth item. An index out of range gives null.
    if (item.kind == MenuItemResource::SubMenu && n++ == subMenuIndex) return item.sub.get();
  }
  return nullptr;
}
}  // namespace

void OpenMenu(WindowHandle window, int index) {
  auto buttons = MenuBarButtons(window);
  if (index < 0 || size_t(index) >= buttons.size() || !buttons[size_t(index)].dropDown) return;
  HeadlessMenu* popup = SubMenu(window, buttons[size_t(index)].subMenuIndex);
  // The last argument is the button's position on the bar, not its subMenuIndex; the two differ
  // when plain buttons come first.
  SendMessage(window, WM_INITMENUPOPUP, std::uintptr_t(popup), index);
}

void PressMenuBarButton(WindowHandle window, int index) {
  auto buttons = MenuBarButtons(window);
  if (index < 0 || size_t(index) >= buttons.size()) return;
  if (buttons[size_t(index)].dropDown) {
    OpenMenu(window, index);
  } else {
    SendMessage(window, WM_COMMAND, std::uintptr_t(buttons[size_t(index)].command), 0);
  }
}

// Does not check that the menu contains the id, so commands without a menu entry can be sent too.
void ChooseCommand(WindowHandle window, int id) {
  SendMessage(window, WM_COMMAND, std::uintptr_t(id), 0);
}

bool IsChecked(WindowHandle window, int id) {
  auto* item = HasMenuBar(window) ? FindItem(AsMenu(window->menuBar), id) : nullptr;
  return item && item->checked;
}

std::string CommandLabel(WindowHandle window, int id) {
  auto* item = HasMenuBar(window) ? FindItem(AsMenu(window->menuBar), id) : nullptr;
  return item ? item->label : std::string();
}

void SetMenuBarFails(bool fails) { S().menuBarFails = fails; }

// The answer stays in force for every later file dialog until replaced or reset.
void SetOpenFileAnswer(std::optional<std::string> path) { S().openFileAnswer = std::move(path); }
int OpenFileDialogsShown() { return S().openFileDialogs; }
std::vector<FileFilter> LastFileFilters() { return S().lastFilters; }

void QueueDialogScript(int resourceId, DialogScript script) {
  S().scripts[resourceId].push_back(std::move(script));
}
int DialogsShown(int resourceId) { return S().dialogsShown[resourceId]; }

// Ignores a dialog that has ended, so a script may go on after closing it.
void DialogCommand(DialogHandle handle, int id) {
  HeadlessDialog* dialog = AsDialog(handle);
  if (dialog && !dialog->ended) dialog->proc(dialog, WM_COMMAND, std::uintptr_t(id), 0);
}

// Goes through the platform's key entry point, not straight to the dialog procedure, as a press
// followed by a release.
void DialogKey(std::uint32_t code) {
  PlatformKeyEvent(code, true);
  PlatformKeyEvent(code, false);
}

std::uint32_t DialogInitFlags(DialogHandle dialog) { return dialog ? AsDialog(dialog)->initFlags : 0; }
const DialogResource* DialogTemplate(DialogHandle dialog) {
  return dialog ? AsDialog(dialog)->resource : nullptr;
}

// Affects later opens only; a device already open keeps working.
void WaveFailOpen(bool fails) {
  std::lock_guard lock(S().mutex);
  S().waveFailOpen = fails;
}
void WaveAutoComplete(bool on) {
  std::lock_guard lock(S().mutex);
  S().waveAutoComplete = on;
}
// Returns how many buffers really finished, 0 when no device is open. The callback runs on the
// calling thread.
int WaveComplete(int n) {
  std::lock_guard lock(S().mutex);
  return S().wave ? S().wave->CompleteLocked(n) : 0;
}
int WaveQueued() {
  std::lock_guard lock(S().mutex);
  return S().wave ? S().wave->QueuedLocked() : 0;
}
int WaveWritten() {
  std::lock_guard lock(S().mutex);
  return S().waveWritten;
}
int WaveOpens() {
  std::lock_guard lock(S().mutex);
  return S().waveOpens;
}
bool WaveIsOpen() {
  std::lock_guard lock(S().mutex);
  return S().wave != nullptr;
}
int WaveCloseRefusals() {
  std::lock_guard lock(S().mutex);
  return S().waveCloseRefusals;
}
// Stays available after the buffer completes or the device closes.
std::vector<std::uint8_t> WaveLastBuffer() {
  std::lock_guard lock(S().mutex);
  return S().waveLast;
}
WAVEFORMATEX WaveLastFormat() {
  std::lock_guard lock(S().mutex);
  return S().waveFormat;
}

}  // namespace headless
