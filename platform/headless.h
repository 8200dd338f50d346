// The headless backend: no window, no sound card. Messages wait in a queue
// until the test pumps them, message boxes are recorded, the file chooser and
// the dialogs follow answers and scripts the test gives, and the wave device
// returns buffers only when the test says so (or at once, when asked to).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/platform.h"

// Installs the headless backend and clears all of its state; the calling
// thread becomes the user-interface thread.
void UseHeadlessBackend();

namespace headless {

struct Box {
  BoxIcon icon;
  std::string title;
  std::string text;
};
std::vector<Box> Boxes();

// ---- Windows and messages ----
WindowHandle MainWindow();  // the last window made, null once destroyed
bool WindowAlive(WindowHandle window);
std::string WindowTitle(WindowHandle window);
// Dispatches queued messages until the queue is empty; returns how many.
int PumpMessages();
size_t QueuedMessages();
std::intptr_t SendMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wparam = 0,
                          std::intptr_t lparam = 0);
bool QuitPosted();
int QuitCode();
bool ForegroundRequested();
// With this set, PlatformRunApplication acts as a second start: it runs the
// hand-over and records the command line it would hand to the first.
void SetSecondInstance(bool second);
std::vector<std::string> HandedOver();
// The keys PlatformResyncKeys finds held (none by default).
void SetHeldKeys(const std::vector<std::uint32_t>& codes);

// ---- Menu bar ----
bool HasMenuBar(WindowHandle window);
std::vector<MenuBarButton> MenuBarButtons(WindowHandle window);
// Opens drop-down button `index`: WM_INITMENUPOPUP with its sub-menu.
void OpenMenu(WindowHandle window, int index);
// Presses menu-bar button `index`: a drop-down opens, a plain button sends its command.
void PressMenuBarButton(WindowHandle window, int index);
// Chooses a menu item: WM_COMMAND with its id.
void ChooseCommand(WindowHandle window, int id);
bool IsChecked(WindowHandle window, int id);
// The label of command `id` in the window's menu ("" when absent).
std::string CommandLabel(WindowHandle window, int id);
void SetMenuBarFails(bool fails);

// ---- File chooser ----
void SetOpenFileAnswer(std::optional<std::string> path);
int OpenFileDialogsShown();
std::vector<FileFilter> LastFileFilters();

// ---- Dialogs ----
// The next modal dialog made from resource `id` runs `script` after
// WM_INITDIALOG; a dialog still open after its script (or without one) ends
// as cancelled (2).
using DialogScript = std::function<void(DialogHandle)>;
void QueueDialogScript(int resourceId, DialogScript script);
int DialogsShown(int resourceId);
// A click on a dialog control, or OK (1) / Cancel (2).
void DialogCommand(DialogHandle dialog, int id);
// A key pressed and released while the dialog is in front.
void DialogKey(std::uint32_t code);
std::uint32_t DialogInitFlags(DialogHandle dialog);
const DialogResource* DialogTemplate(DialogHandle dialog);

// ---- Wave device ----
void WaveFailOpen(bool fails);
// Every written buffer is returned at once.
void WaveAutoComplete(bool on);
// Returns the `n` oldest queued buffers as played; returns how many were.
int WaveComplete(int n);
int WaveQueued();
int WaveWritten();  // buffers written since the last UseHeadlessBackend
int WaveOpens();
bool WaveIsOpen();
int WaveCloseRefusals();  // closes refused because buffers were still queued
std::vector<std::uint8_t> WaveLastBuffer();
WAVEFORMATEX WaveLastFormat();

}  // namespace headless
