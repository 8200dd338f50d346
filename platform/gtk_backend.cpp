// The desktop backend: GTK 3 windows, menus, dialogs and message boxes, the
// display memory shown scaled by a whole number, keyboard and controller keys,
// and SDL2 sound. It also turns the signals that end a desktop program
// (SIGINT, SIGTERM, SIGHUP) and the end of the desktop session into a close
// of the main window, so that the application leaves the way Exit does.
#include <fcntl.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

#include "platform/backend.h"
#include "platform/messages.h"
#include "platform/sdl_backend.h"

namespace {

constexpr int kScreenWidth = 240;
constexpr int kScreenHeight = 320;
constexpr int kPictureTop = 26;  // the game's 240 x 240 picture within the screen
constexpr int kPictureHeight = 240;
constexpr int kDefaultScale = 2;
constexpr int kDialogUnit = 3;  // pixels per dialog unit
constexpr guint kControllerPollMs = 8;
constexpr double kPausedDim = 0.55;  // how much black covers a paused picture
constexpr int kConsoleWidth = 256;   // the console's whole picture
constexpr int kConsoleHeight = 240;
constexpr double kWideAspect = 8.0 / 7.0;  // a console pixel's width to its height
constexpr double kScanlineDim = 0.45;       // how much black a scanline lays over its row

// The record outlives its widgets: windows_ keeps it until the backend itself goes, while the
// destroy handler sets the three pointers to null. A handle therefore stays valid after its window
// closes, but each use of the widgets has to test them first.
struct GtkPlatformWindow : PlatformWindow {
  GtkWidget* window = nullptr;
  GtkWidget* box = nullptr;
  GtkWidget* area = nullptr;
  // Kept from the window-state events, so that RefreshPlacement does not record the size of a
  // maximized window as the one to return to.
  bool maximized = false;
};

// There is one record for the whole bar and one for each popup. The record's address is the menu
// handle, and it is also what WM_INITMENUPOPUP carries in wparam.
struct GtkPlatformMenu : PlatformMenu {
  GtkWidget* widget = nullptr;                 // the GtkMenu (or the GtkMenuBar)
  // An item is entered in every menu above it, so CheckMenuItem finds it from the bar as well as
  // from its own popup. If an id occurs twice, the item built later replaces the earlier one here.
  std::map<int, GtkWidget*> items;             // every command item below this menu
  WindowHandle window = nullptr;
};

// Lives on the stack of DialogBoxModal, and its address is the dialog handle, so the handle is
// valid only until that call returns.
struct GtkPlatformDialog : PlatformDialog {
  GtkWidget* dialog = nullptr;
  DialogProc proc = nullptr;
  std::intptr_t param = 0;
  std::map<int, GtkWidget*> controls;
  // The text of each control as last set. GetDlgItemText reads this copy and not the widget, and a
  // text set for an id without a control is kept too.
  std::map<int, std::string> texts;
  // Set once, by EndDialog. From then on neither commands nor keys reach the procedure.
  bool ended = false;
  // Starts as 2, the command of the cancel button; EndDialog replaces it.
  std::intptr_t result = 2;
  // Whether SHInitDialog has added its OK and cancel buttons; if not, DialogBoxModal adds a cancel
  // button of its own.
  bool hasDone = false;
  // The keys that went down while this dialog was open. DeliverDialogKey needs it to match
  // key-ups, DialogKey to drop auto-repeat.
  std::bitset<kMaxKeyCode + 1> pressed;
  // Null except while the nested loop exists. A procedure that ends the dialog during
  // WM_INITDIALOG finds it null, and the loop is then never started.
  GMainLoop* loop = nullptr;
};

// These casts check nothing at run time: a handle must come from this backend.
GtkPlatformWindow* AsWindow(WindowHandle w) { return static_cast<GtkPlatformWindow*>(w); }
GtkPlatformMenu* AsMenu(MenuHandle m) { return static_cast<GtkPlatformMenu*>(m); }
GtkPlatformDialog* AsDialog(DialogHandle d) { return static_cast<GtkPlatformDialog*>(d); }

// ---- Key codes -------------------------------------------------------------------
// The virtual-key code of a hardware key: its key value with no modifier but
// NumLock, so that letters are unshifted and the keypad gives digits while
// NumLock is on (its navigation keys while it is off).
std::uint32_t KeyCodeOf(GdkEventKey* event) {
  guint keyval = 0;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
  auto numLock = GdkModifierType(event->state & GDK_MOD2_MASK);
  if (!gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode, numLock,
                                           event->group, &keyval, nullptr, nullptr, nullptr)) {
    keyval = event->keyval;
  }
  return KeyCodeOfKeysym(keyval);
}
// A file pattern that matches names in any case ("*.nes" also finds
// SPRITE.NES): GTK's patterns are case-sensitive, the handheld's are not.
std::string AnyCasePattern(const std::string& pattern) {
  std::string out;
  for (char c : pattern) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      out += '[';
      out += char(std::tolower(u));
      out += char(std::toupper(u));
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

// ---- Signals ---------------------------------------------------------------------
// The handler only writes the signal to a pipe that the main loop watches; a
// second signal while the first is being handled ends the program at once
// (every file it stores is renamed into place whole, so none is torn).
int signalPipe[2] = {-1, -1};
// A type that a signal handler may write and read. It is set once and never cleared, so any later
// signal of the three, even of another kind, takes the immediate exit.
volatile sig_atomic_t signalsSeen = 0;

// The display's connection is gone (the X server ended with the session):
// the application stores what it must, then the program ends, as Xlib
// requires of this handler.
void (*displayLostHandler)() = nullptr;
// The window methods test this to keep away from GTK once the connection is dead, as the stored
// handler may still call them while it saves.
std::atomic<bool> displayLost{false};

// The exchange lets the stored handler run only once, even if its work runs into the dead
// connection again. _exit skips exit handlers and static destructors, which could try to use the
// display.
int OnDisplayLost(Display*) {
  if (!displayLost.exchange(true)) {
    std::fprintf(stderr, "corvane: the connection to the display is lost\n");
    if (displayLostHandler) displayLostHandler();
  }
  _exit(0);
}

// Runs in signal context, where only async-signal-safe calls are allowed; write and _exit are. The
// exit status follows the shell's custom of 128 plus the signal: SIGTERM (15) gives 143.
extern "C" void OnQuitSignal(int signo) {
  if (signalsSeen != 0) _exit(128 + signo);
  signalsSeen = 1;
  unsigned char c = static_cast<unsigned char>(signo);
  // The pipe is non-blocking, so this returns at once whatever the main loop is doing. The byte's
  // value is not used by the reader; its arrival is what counts.
  ssize_t ignored = write(signalPipe[1], &c, 1);
  (void)ignored;
}

class GtkWindows;
// GTK and GLib take plain function pointers, so the lambdas capture nothing and reach the backend
// through this pointer. PlatformUseDesktop sets it before any callback is connected.
GtkWindows* self = nullptr;

// A message on its way to the main loop, owned by the idle callback that delivers it. lparam
// travels as a bare number: if it holds a pointer, the sender must keep the target alive until
// delivery.
struct PostedMessage {
  WindowHandle window;
  std::uint32_t message;
  std::uintptr_t wparam;
  std::intptr_t lparam;
};

// The strings are copies, because the calling thread goes on, and may free its own, before the box
// is shown.
struct PostedBox {
  std::string text, title;
  BoxIcon icon;
};

class GtkWindows : public WindowBackend {
 public:
  // The thread that creates the backend counts as the UI thread from then on, so it must be the
  // one that runs the main loop.
  GtkWindows() : uiThread_(std::this_thread::get_id()) {}

  int RunApplication(const std::string& commandLine, StartupProc startup,
                     HandOverProc handOver) override {
    startup_ = startup;
    app_ = gtk_application_new("org.corvane.Corvane2003", G_APPLICATION_HANDLES_OPEN);
    // Told when the desktop session ends (where a session manager runs).
    g_object_set(app_, "register-session", TRUE, nullptr);
    g_signal_connect(app_, "query-end", G_CALLBACK(+[](GtkApplication*, gpointer) {
                       self->RequestQuit();
                     }),
                     nullptr);
    WatchQuitSignals();
    g_signal_connect(app_, "activate", G_CALLBACK(+[](GApplication*, gpointer) {
                       self->Start(std::string());
                     }),
                     nullptr);
    g_signal_connect(app_, "open", G_CALLBACK(+[](GApplication*, GFile** files, gint n,
                                                  const gchar*, gpointer) {
                       std::string path;
                       if (n > 0) {
                         if (gchar* p = g_file_get_path(files[0])) {
                           path = p;
                           g_free(p);
                         }
                       }
                       self->Start(path);
                     }),
                     nullptr);
    // The whole command line is one path; an absolute one, so that it is
    // neither taken for an option nor resolved against another directory
    // when it is handed to the first instance.
    std::string path = commandLine;
    if (!path.empty() && path[0] != '/') {
      if (gchar* cwd = g_get_current_dir()) {
        path = std::string(cwd) + "/" + path;
        g_free(cwd);
      }
    }
    std::array<char*, 3> args{const_cast<char*>("corvane"), path.data(), nullptr};
    int argc = path.empty() ? 1 : 2;
    // A second start learns so on registering: it checks what it hands over,
    // so that a file the first cannot load also fails this start.
    int handOverStatus = 0;
    if (g_application_register(G_APPLICATION(app_), nullptr, nullptr) &&
        g_application_get_is_remote(G_APPLICATION(app_))) {
      handOverStatus = handOver(path);
    }
    int status = g_application_run(G_APPLICATION(app_), argc, args.data());
    if (status == 0) status = handOverStatus;
    UnwatchQuitSignals();
    g_object_unref(app_);
    app_ = nullptr;
    ControllersQuit();
    return status != 0 ? status : quitCode_;
  }

  WindowHandle CreateWindow(const char* title, WindowProc proc) override {
    auto* w = new GtkPlatformWindow;
    windows_.emplace_back(w);
    w->title = title;
    w->proc = proc;
    w->window = app_ ? gtk_application_window_new(app_) : gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(w->window), title);
    w->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(w->window), w->box);
    w->area = gtk_drawing_area_new();
    gtk_widget_set_size_request(w->area, kScreenWidth, kScreenHeight);
    gtk_widget_set_hexpand(w->area, TRUE);
    gtk_widget_set_vexpand(w->area, TRUE);
    gtk_widget_add_events(w->area, GDK_BUTTON_PRESS_MASK);
    gtk_box_pack_end(GTK_BOX(w->box), w->area, TRUE, TRUE, 0);
    gtk_widget_add_events(w->window, GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK |
                                         GDK_FOCUS_CHANGE_MASK);

    g_signal_connect(w->area, "draw", G_CALLBACK(&GtkWindows::Draw), w);
    g_signal_connect(w->area, "button-press-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer data) -> gboolean {
                       if (e->button == 1) Send(static_cast<GtkPlatformWindow*>(data),
                                                WM_LBUTTONDOWN, 0, 0);
                       return TRUE;
                     }),
                     w);
    g_signal_connect(w->window, "key-press-event", G_CALLBACK(&GtkWindows::WindowKey), w);
    g_signal_connect(w->window, "key-release-event", G_CALLBACK(&GtkWindows::WindowKey), w);
    g_signal_connect(w->window, "window-state-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer data) -> gboolean {
                       auto* win = static_cast<GtkPlatformWindow*>(data);
                       win->fullscreen = e->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
                       win->maximized = e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
                       self->ShowMenuBarFor(win);
                       if (win->area) gtk_widget_queue_draw(win->area);
                       return FALSE;
                     }),
                     w);
    g_signal_connect(w->window, "configure-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                       self->RefreshPlacement(static_cast<GtkPlatformWindow*>(data));
                       return FALSE;
                     }),
                     w);
    // A cartridge file dropped on the window is opened.
    static GtkTargetEntry uriTarget = {const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_dest_set(w->window, GTK_DEST_DEFAULT_ALL, &uriTarget, 1, GDK_ACTION_COPY);
    g_signal_connect(w->window, "drag-data-received",
                     G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data,
                                    guint, guint, gpointer) {
                       gchar** uris = gtk_selection_data_get_uris(data);
                       if (uris && uris[0]) {
                         if (gchar* path = g_filename_from_uri(uris[0], nullptr, nullptr)) {
                           self->DeliverOpen(path);
                           g_free(path);
                         }
                       }
                       g_strfreev(uris);
                     }),
                     w);
    g_signal_connect(w->window, "focus-out-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                       PlatformReleaseAllKeys();
                       Send(static_cast<GtkPlatformWindow*>(data), WM_KILLFOCUS, 0, 0);
                       return FALSE;
                     }),
                     w);
    g_signal_connect(w->window, "delete-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                       Send(static_cast<GtkPlatformWindow*>(data), WM_CLOSE, 0, 0);
                       return TRUE;  // the procedure destroys the window itself
                     }),
                     w);
    g_signal_connect(w->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                       auto* win = static_cast<GtkPlatformWindow*>(data);
                       win->alive = false;
                       win->proc(win, WM_DESTROY, 0, 0);
                       win->window = win->area = win->box = nullptr;
                     }),
                     w);
    drawWindow_ = w;
    proc(w, WM_CREATE, 0, 0);
    // The screen at twice its size below the menu bar.
    int menuHeight = 0;
    if (w->menuBar) gtk_widget_get_preferred_height(AsMenu(w->menuBar)->widget, nullptr, &menuHeight);
    gtk_window_set_default_size(GTK_WINDOW(w->window), kScreenWidth * kDefaultScale,
                                kScreenHeight * kDefaultScale + menuHeight);
    gtk_widget_show_all(w->window);
    return w;
  }

  void DestroyWindow(WindowHandle window) override {
    auto* w = AsWindow(window);
    // Destroying the widget runs the "destroy" handler within this call, so alive is already false
    // when it returns and a second call does nothing here.
    if (w->alive && w->window) gtk_widget_destroy(w->window);
    // Frames and opens that arrive later then find no window and are skipped.
    if (drawWindow_ == w) drawWindow_ = nullptr;
  }

  void SetForegroundWindow(WindowHandle window) override {
    auto* w = AsWindow(window);
    if (w->alive && w->window) gtk_window_present(GTK_WINDOW(w->window));
  }

  void SetWindowText(WindowHandle window, const char* text) override {
    auto* w = AsWindow(window);
    // The record takes the title even when there is no longer a widget to show it.
    w->title = text;
    if (w->window && !displayLost) {
      // A file name need not be UTF-8; GTK's texts must be.
      gchar* valid = g_utf8_make_valid(text, -1);
      gtk_window_set_title(GTK_WINDOW(w->window), valid);
      g_free(valid);
    }
  }

  void SetWindowPlacement(WindowHandle window, const WindowPlacement& p) override {
    auto* w = AsWindow(window);
    if (!w->window) return;
    // The size is applied in any case, the position only if a monitor passes the test below.
    gtk_window_resize(GTK_WINDOW(w->window), p.width, p.height);
    // Only a position on a screen that is there now: monitors come and go.
    GdkDisplay* display = gtk_widget_get_display(w->window);
    GdkRectangle wanted = {p.x, p.y, p.width, p.height};
    for (int i = 0; i < gdk_display_get_n_monitors(display); i++) {
      GdkRectangle area, common;
      gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
      // At least 64 x 64 pixels of the window must lie on one monitor. On a single monitor 1920
      // wide, a window 480 wide at x = 1900 would share only 20 columns, so it keeps the place the
      // window manager gives it.
      if (gdk_rectangle_intersect(&wanted, &area, &common) && common.width >= 64 &&
          common.height >= 64) {
        gtk_window_move(GTK_WINDOW(w->window), p.x, p.y);
        break;
      }
    }
  }

  // The console's picture full-screen fills the screen: no menu bar then.
  void ShowMenuBarFor(GtkPlatformWindow* w) {
    if (!w->menuBar || !AsMenu(w->menuBar)->widget) return;
    bool hide = w->fullscreen && w->layout == DisplayLayout::Console;
    gtk_widget_set_visible(AsMenu(w->menuBar)->widget, !hide);
  }

  void LayoutChanged(WindowHandle window, bool resize) override {
    auto* w = AsWindow(window);
    if (!w->window) return;
    if (!resize) {
      gtk_widget_queue_draw(w->area);
    }
    bool console = w->layout == DisplayLayout::Console;
    double aspect = console && w->wideAspect ? kWideAspect : 1.0;
    int width = console ? int(kConsoleWidth * aspect + 0.5) : kScreenWidth;
    int height = console ? kConsoleHeight : kScreenHeight;
    gtk_widget_set_size_request(w->area, width, height);
    ShowMenuBarFor(w);
    if (resize && !w->fullscreen && !w->maximized) {
      int menuHeight = 0;
      if (w->menuBar && gtk_widget_get_visible(AsMenu(w->menuBar)->widget)) {
        gtk_widget_get_preferred_height(AsMenu(w->menuBar)->widget, nullptr, &menuHeight);
      }
      width = console ? int(kConsoleWidth * kDefaultScale * aspect + 0.5)
                      : kScreenWidth * kDefaultScale;
      gtk_window_resize(GTK_WINDOW(w->window), width, height * kDefaultScale + menuHeight);
    }
    gtk_widget_queue_draw(w->area);
  }

  void RefreshPlacement(WindowHandle window) override {
    auto* w = AsWindow(window);
    // Only the normal state is recorded: in full-screen or maximized state the last normal
    // placement has to survive. Before the window is realized there is no real position to read,
    // and after the display is lost none can be asked for.
    if (!w->window || displayLost || !gtk_widget_get_realized(w->window) || w->fullscreen ||
        w->maximized) {
      return;
    }
    WindowPlacement& p = w->placement;
    gtk_window_get_position(GTK_WINDOW(w->window), &p.x, &p.y);
    gtk_window_get_size(GTK_WINDOW(w->window), &p.width, &p.height);
    w->placed = true;
  }

  void SetFullscreen(WindowHandle window, bool on) override {
    auto* w = AsWindow(window);
    if (!w->window) return;
    if (on) {
      // Counted as full-screen from now on, so that the configure events of
      // the change do not replace the placement to return to.
      RefreshPlacement(w);
      w->fullscreen = true;
      gtk_window_fullscreen(GTK_WINDOW(w->window));
    } else {
      // The flag stays set until the window-state event reports the change, so the full-screen
      // size is not recorded on the way back.
      gtk_window_unfullscreen(GTK_WINDOW(w->window));
    }
  }

  void PostMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                   std::intptr_t lparam) override {
    // GLib accepts a new source from any thread, so this may be called off the UI thread. Default
    // priority, above that of idle work, keeps messages ahead of redraws, and messages of equal
    // priority arrive in the order they were posted.
    auto* m = new PostedMessage{window, message, wparam, lparam};
    g_idle_add_full(G_PRIORITY_DEFAULT,
                    +[](gpointer data) -> gboolean {
                      // Frees the message on every path, also when the window has died in the
                      // meantime and nothing is delivered.
                      std::unique_ptr<PostedMessage> msg(static_cast<PostedMessage*>(data));
                      auto* w = AsWindow(msg->window);
                      if (w->alive) w->proc(w, msg->message, msg->wparam, msg->lparam);
                      return G_SOURCE_REMOVE;
                    },
                    m, nullptr);
  }

  void PostQuitMessage(int exitCode) override {
    // Stored before the quit, as RunApplication returns it once the main loop has stopped.
    quitCode_ = exitCode;
    if (app_) g_application_quit(G_APPLICATION(app_));
  }

  bool IsUiThread() override { return std::this_thread::get_id() == uiThread_; }

  // ---- Menus ----
  MenuHandle CreateMenuBar(WindowHandle parent, const MenuBarResource& resource) override {
    auto* w = AsWindow(parent);
    // A row of drop-downs (a GtkMenuBar) and plain buttons, in resource order.
    auto* bar = NewMenu(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0), parent);
    std::vector<const MenuItemResource*> subMenus;
    for (const auto& item : resource.menu) {
      if (item.kind == MenuItemResource::SubMenu) subMenus.push_back(&item);
    }
    GtkWidget* menuBar = nullptr;
    for (const auto& button : resource.buttons) {
      if (button.dropDown) {
        if (button.subMenuIndex < 0 || size_t(button.subMenuIndex) >= subMenus.size()) continue;
        if (!menuBar) {
          menuBar = gtk_menu_bar_new();
          gtk_box_pack_start(GTK_BOX(bar->widget), menuBar, FALSE, FALSE, 0);
        }
        GtkWidget* top =
            gtk_menu_item_new_with_mnemonic(MnemonicLabel(button.label, button.mnemonic).c_str());
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(top),
                                  BuildMenu(subMenus[size_t(button.subMenuIndex)]->items,
                                            parent, {bar}));
        gtk_menu_shell_append(GTK_MENU_SHELL(menuBar), top);
      } else {
        menuBar = nullptr;
        GtkWidget* plain =
            gtk_button_new_with_mnemonic(MnemonicLabel(button.label, button.mnemonic).c_str());
        gtk_button_set_relief(GTK_BUTTON(plain), GTK_RELIEF_NONE);
        // It can take the focus, so that while the game is paused (and the
        // keys work the window) Tab reaches it and Space or Return press it.
        gtk_widget_set_can_focus(plain, TRUE);
        g_object_set_data(G_OBJECT(plain), "corvane-window", parent);
        g_signal_connect(plain, "clicked", G_CALLBACK(+[](GtkButton* b, gpointer data) {
                           auto* window = static_cast<PlatformWindow*>(
                               g_object_get_data(G_OBJECT(b), "corvane-window"));
                           self->PostMessage(window, WM_COMMAND,
                                             std::uintptr_t(GPOINTER_TO_INT(data)), 0);
                         }),
                         GINT_TO_POINTER(button.command));
        gtk_box_pack_start(GTK_BOX(bar->widget), plain, FALSE, FALSE, 0);
      }
    }
    gtk_box_pack_start(GTK_BOX(w->box), bar->widget, FALSE, FALSE, 0);
    gtk_widget_show_all(bar->widget);
    w->menuBar = bar;
    return bar;
  }

  void DestroyMenuBar(MenuHandle menuBar) override {
    auto* bar = AsMenu(menuBar);
    if (bar->widget) gtk_widget_destroy(bar->widget);
    // The record itself stays in menus_; the null makes a second call with the same handle do
    // nothing to the widget.
    bar->widget = nullptr;
    for (auto& w : windows_) {
      if (w->menuBar == menuBar) w->menuBar = nullptr;
    }
  }

  void AddRecentFile(const std::string& path) override {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) return;
    static const gchar* groups[] = {"corvane", nullptr};
    GtkRecentData data = {};
    data.mime_type = const_cast<gchar*>("application/x-nes-rom");
    data.app_name = const_cast<gchar*>("corvane");
    data.app_exec = const_cast<gchar*>("corvane %f");
    data.groups = const_cast<gchar**>(groups);
    gtk_recent_manager_add_full(gtk_recent_manager_get_default(), uri, &data);
    g_free(uri);
  }

  std::vector<std::string> RecentFiles(size_t limit) override {
    std::vector<std::pair<std::int64_t, std::string>> found;
    GList* items = gtk_recent_manager_get_items(gtk_recent_manager_get_default());
    for (GList* i = items; i; i = i->next) {
      auto* info = static_cast<GtkRecentInfo*>(i->data);
      if (gtk_recent_info_has_application(info, "corvane") && gtk_recent_info_is_local(info) &&
          gtk_recent_info_exists(info)) {
        if (gchar* path = g_filename_from_uri(gtk_recent_info_get_uri(info), nullptr, nullptr)) {
          found.emplace_back(std::int64_t(gtk_recent_info_get_modified(info)), path);
          g_free(path);
        }
      }
      gtk_recent_info_unref(info);
    }
    g_list_free(items);
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> out;
    for (auto& f : found) {
      if (out.size() < limit) out.push_back(std::move(f.second));
    }
    return out;
  }

  void SetMenuItemText(MenuHandle menu, int id, const std::string& label) override {
    auto* m = AsMenu(menu);
    auto it = m->items.find(id);
    if (it == m->items.end()) return;
    gchar* valid = g_utf8_make_valid(label.c_str(), -1);
    gtk_menu_item_set_label(GTK_MENU_ITEM(it->second), valid);
    g_free(valid);
  }

  void CheckMenuItem(MenuHandle menu, int id, bool checked) override {
    auto* m = AsMenu(menu);
    auto it = m->items.find(id);
    // An unknown id, or an item without a check mark, is ignored.
    if (it == m->items.end() || !GTK_IS_CHECK_MENU_ITEM(it->second)) return;
    // Setting the state emits "activate": that is not a command.
    updating_++;
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(it->second), checked);
    updating_--;
  }

  // ---- Message boxes and the file chooser ----
  void MessageBox(WindowHandle owner, const char* text, const char* title,
                  BoxIcon icon) override {
    // Off the UI thread the call only queues the box and returns before anything is shown. The
    // queued box belongs to the main window, whatever owner was given.
    if (!IsUiThread()) {
      auto* box = new PostedBox{text, title, icon};
      g_idle_add(+[](gpointer data) -> gboolean {
                   std::unique_ptr<PostedBox> b(static_cast<PostedBox*>(data));
                   self->MessageBox(self->drawWindow_, b->text.c_str(), b->title.c_str(), b->icon);
                   return G_SOURCE_REMOVE;
                 },
                 box);
      return;
    }
    // Errors and warnings also go to the log, for a start from a terminal.
    bool unattended = quitRequested_ || displayLost;
    if (icon != BoxIcon::Information || unattended) std::fprintf(stderr, "%s: %s\n", title, text);
    // Leaving for a signal or the session's end: nobody is there to press OK.
    if (unattended) return;
    GtkMessageType type = icon == BoxIcon::Error         ? GTK_MESSAGE_ERROR
                          : icon == BoxIcon::Information ? GTK_MESSAGE_INFO
                                                         : GTK_MESSAGE_WARNING;
    gchar* valid = g_utf8_make_valid(text, -1);
    // The text goes in as an argument of "%s", so a percent sign in it is not read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(OwnerWindow(owner), GTK_DIALOG_MODAL, type,
                                               GTK_BUTTONS_OK, "%s", valid);
    g_free(valid);
    gtk_window_set_title(GTK_WINDOW(dialog), title);
    RunModal(dialog);
    gtk_widget_destroy(dialog);
    AfterModal();
  }

  bool GetOpenFileName(WindowHandle owner, const std::vector<FileFilter>& filters,
                       std::string* path) override {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        "Corvane", OwnerWindow(owner), GTK_FILE_CHOOSER_ACTION_OPEN, Tr("ｷｬﾝｾﾙ"),
        GTK_RESPONSE_CANCEL, Tr("開く"), GTK_RESPONSE_ACCEPT, nullptr);
    for (const auto& f : filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.name.c_str());
      for (size_t start = 0; start <= f.pattern.size();) {
        size_t end = f.pattern.find(';', start);
        if (end == std::string::npos) end = f.pattern.size();
        if (end > start) {
          gtk_file_filter_add_pattern(filter,
                                      AnyCasePattern(f.pattern.substr(start, end - start)).c_str());
        }
        start = end + 1;
      }
      gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
    }
    if (!path->empty()) {
      gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(dialog), path->c_str());
    } else if (gchar* cwd = g_get_current_dir()) {
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), cwd);
      g_free(cwd);
    }
    bool chosen = false;
    if (!quitRequested_ && RunModal(dialog) == GTK_RESPONSE_ACCEPT) {
      if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
        *path = name;
        g_free(name);
        chosen = true;
      }
    }
    gtk_widget_destroy(dialog);
    AfterModal();
    return chosen;
  }

  // ---- Dialogs ----
  std::intptr_t DialogBoxModal(WindowHandle owner, const DialogResource& resource,
                               DialogProc proc, std::intptr_t param) override {
    GtkPlatformDialog d;
    d.proc = proc;
    d.param = param;
    d.dialog = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* win = GTK_WINDOW(d.dialog);
    gtk_window_set_modal(win, TRUE);
    GtkWindow* parent = dialogs_.empty() ? OwnerWindow(owner) : GTK_WINDOW(dialogs_.back()->dialog);
    if (parent) gtk_window_set_transient_for(win, parent);
    gtk_window_set_title(win, resource.caption.empty() ? "Corvane" : resource.caption.c_str());
    gtk_window_set_resizable(win, FALSE);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_add(GTK_CONTAINER(d.dialog), box);
    GtkWidget* fixed = gtk_fixed_new();
    gtk_widget_set_size_request(fixed, resource.cx * kDialogUnit, resource.cy * kDialogUnit);
    gtk_box_pack_start(GTK_BOX(box), fixed, TRUE, TRUE, 0);
    for (const auto& c : resource.controls) {
      GtkWidget* widget;
      if (c.kind == DialogControlResource::Text) {
        widget = gtk_label_new(c.text.c_str());
        gtk_label_set_xalign(GTK_LABEL(widget), 0.0f);
        gtk_label_set_yalign(GTK_LABEL(widget), 0.0f);
        // A text longer than its control wraps within the control's width,
        // downwards, instead of running under the controls beside it.
        gtk_label_set_line_wrap(GTK_LABEL(widget), TRUE);
        gtk_label_set_line_wrap_mode(GTK_LABEL(widget), PANGO_WRAP_WORD_CHAR);
      } else if (c.kind == DialogControlResource::Edit) {
        widget = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(widget), c.text.c_str());
      } else {
        widget = gtk_button_new_with_label(c.text.c_str());
        // Keys belong to the dialog procedure, not to button activation.
        gtk_widget_set_can_focus(widget, FALSE);
        g_object_set_data(G_OBJECT(widget), "corvane-id", GINT_TO_POINTER(c.id));
        g_signal_connect(widget, "clicked", G_CALLBACK(+[](GtkButton* b, gpointer data) {
                           self->DialogCommandFrom(static_cast<GtkPlatformDialog*>(data),
                                                   GPOINTER_TO_INT(g_object_get_data(
                                                       G_OBJECT(b), "corvane-id")));
                         }),
                         &d);
      }
      gtk_widget_set_size_request(widget, c.cx * kDialogUnit, c.cy * kDialogUnit);
      gtk_fixed_put(GTK_FIXED(fixed), widget, c.x * kDialogUnit, c.y * kDialogUnit);
      d.controls[c.id] = widget;
      d.texts[c.id] = c.text;
    }
    GtkWidget* buttons = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_END);
    gtk_box_pack_end(GTK_BOX(box), buttons, FALSE, FALSE, 6);
    g_object_set_data(G_OBJECT(d.dialog), "corvane-buttons", buttons);
    g_signal_connect(d.dialog, "key-press-event", G_CALLBACK(&GtkWindows::DialogKey), &d);
    g_signal_connect(d.dialog, "key-release-event", G_CALLBACK(&GtkWindows::DialogKey), &d);
    g_signal_connect(d.dialog, "delete-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                       self->DialogCommandFrom(static_cast<GtkPlatformDialog*>(data), 2);
                       return TRUE;
                     }),
                     &d);

    dialogs_.push_back(&d);
    modalDepth_++;
    proc(&d, WM_INITDIALOG, 0, param);
    if (!d.hasDone) AddButton(&d, Tr("ｷｬﾝｾﾙ"), 2);
    if (quitRequested_ && !d.ended) EndDialog(&d, 2);
    if (!d.ended) {
      gtk_widget_show_all(d.dialog);
      d.loop = g_main_loop_new(nullptr, FALSE);
      g_main_loop_run(d.loop);
      g_main_loop_unref(d.loop);
      d.loop = nullptr;
    }
    dialogs_.pop_back();
    modalDepth_--;
    gtk_widget_destroy(d.dialog);
    AfterModal();
    return d.result;
  }

  void EndDialog(DialogHandle dialog, std::intptr_t result) override {
    auto* d = AsDialog(dialog);
    // The first result stands; later calls, such as the cancel that follows a command, change
    // nothing.
    if (d->ended) return;
    d->ended = true;
    d->result = result;
    if (d->loop) g_main_loop_quit(d->loop);
  }

  void SetDlgItemText(DialogHandle dialog, int id, const char* text) override {
    auto* d = AsDialog(dialog);
    d->texts[id] = text;
    auto it = d->controls.find(id);
    if (it == d->controls.end()) return;
    if (GTK_IS_LABEL(it->second)) gtk_label_set_text(GTK_LABEL(it->second), text);
    else if (GTK_IS_ENTRY(it->second)) gtk_entry_set_text(GTK_ENTRY(it->second), text);
    else if (GTK_IS_BUTTON(it->second)) gtk_button_set_label(GTK_BUTTON(it->second), text);
  }

  std::string GetDlgItemText(DialogHandle dialog, int id) override {
    auto* d = AsDialog(dialog);
    if (auto control = d->controls.find(id);
        control != d->controls.end() && GTK_IS_ENTRY(control->second)) {
      return gtk_entry_get_text(GTK_ENTRY(control->second));
    }
    auto it = d->texts.find(id);
    return it == d->texts.end() ? std::string() : it->second;
  }

  std::intptr_t GetDialogParam(DialogHandle dialog) override { return AsDialog(dialog)->param; }

  void SHInitDialog(DialogHandle dialog, std::uint32_t flags) override {
    auto* d = AsDialog(dialog);
    if ((flags & SHIDIF_DONEBUTTON) && !d->hasDone) {
      d->hasDone = true;
      AddButton(d, Tr("ｷｬﾝｾﾙ"), 2);
      AddButton(d, Tr("OK"), 1);
    }
  }

  bool DialogKeyEvent(std::uint32_t code, bool down) override {
    if (dialogs_.empty()) return false;
    // Only the innermost dialog gets the key. The answer is true even if that dialog has already
    // ended, so the key goes no further.
    GtkPlatformDialog* d = dialogs_.back();
    return DeliverDialogKey(d, code, down);
  }

  void FrameReady() override {
    // Several frames finished before the main loop gets to run lead to one copy of the newest. The
    // exchange makes this hold when frames come from another thread.
    if (framePending_.exchange(true)) return;
    g_idle_add(+[](gpointer) -> gboolean {
                 // Cleared before the copy: a frame that finishes during it then queues another
                 // pass. Cleared afterwards, that frame could be left unshown.
                 self->framePending_ = false;
                 CopyFrontBuffer(self->shown_.data());
                 // The pixels are written behind cairo's back, so it has to be told, or it could
                 // draw from what it cached. The surface exists only after the first Draw.
                 if (self->surface_) cairo_surface_mark_dirty(self->surface_);
                 if (self->drawWindow_ && self->drawWindow_->area) {
                   gtk_widget_queue_draw(self->drawWindow_->area);
                 }
                 return G_SOURCE_REMOVE;
               },
               nullptr);
  }

  bool ReadHeldKeys(KeySet* held) override {
    held->reset();
    ReadControllerKeys(held);
    // The keyboard counts only while our window has the focus: keys held
    // for another program are not the player's buttons.
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display) || !drawWindow_ || !drawWindow_->window ||
        !gtk_window_is_active(GTK_WINDOW(drawWindow_->window))) {
      return true;
    }
    char keys[32] = {};
    XQueryKeymap(GDK_DISPLAY_XDISPLAY(display), keys);
    GdkKeymap* keymap = gdk_keymap_get_for_display(display);
    auto numLock = gdk_keymap_get_num_lock_state(keymap) ? GDK_MOD2_MASK : GdkModifierType(0);
    for (int keycode = 8; keycode < 256; keycode++) {
      if (!(keys[keycode / 8] & (1 << (keycode % 8)))) continue;
      guint keyval = 0;
      if (gdk_keymap_translate_keyboard_state(keymap, guint(keycode), numLock, 0, &keyval,
                                              nullptr, nullptr, nullptr)) {
        if (std::uint32_t code = KeyCodeOfKeysym(keyval)) held->set(code);
      }
    }
    return true;
  }

  // A cartridge to open, from a drop or a second start: handed to the main
  // window from the main loop, once no dialog or box is open.
  void DeliverOpen(const std::string& path) {
    if (quitRequested_ || path.empty()) return;
    // Only one path waits; a newer one replaces it.
    pendingOpen_ = path;
    // With a dialog or box open nothing is queued now; AfterModal does it when the last one
    // closes.
    if (modalDepth_ == 0) PostPendingOpen();
  }

  // Cancels every dialog and box; the main window is then closed, which
  // takes the Exit path.
  void RequestQuit() {
    // Signals, the session's end and repeats of either lead here, and only the first has an
    // effect.
    if (quitRequested_) return;
    quitRequested_ = true;
    pendingOpen_.clear();
    // EndDialog only marks the dialog and stops its loop. The list is not changed while it is
    // walked, because each dialog removes itself later, when its own call returns.
    for (auto* d : dialogs_) EndDialog(d, 2);
    for (GtkWidget* box : runningBoxes_) {
      // This makes gtk_dialog_run return with a response that is not an acceptance, so a file
      // chooser reports no file.
      gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_DELETE_EVENT);
    }
    // With nothing open this queues the close at once; otherwise it does nothing, and the last
    // dialog or box to end will do it.
    AfterModal();
  }

  void Start(const std::string& path) {
    if (started_) {
      // A second start: bring the running instance to the front, and open
      // the cartridge it was given.
      if (drawWindow_) SetForegroundWindow(drawWindow_);
      DeliverOpen(path);
      return;
    }
    started_ = true;
    // The hold keeps the application from ending while startup has not yet made a window. After
    // the release the window itself keeps it alive.
    g_application_hold(G_APPLICATION(app_));
    bool ok = startup_(path);
    g_application_release(G_APPLICATION(app_));
    if (!ok) g_application_quit(G_APPLICATION(app_));
  }

 private:
  static void Send(GtkPlatformWindow* w, std::uint32_t message, std::uintptr_t wparam,
                   std::intptr_t lparam) {
    if (w->alive) w->proc(w, message, wparam, lparam);
  }

  // gtk_dialog_run, counted as an open modal and cancellable by a quit.
  int RunModal(GtkWidget* dialog) {
    modalDepth_++;
    // Runs nest strictly, the inner one returning first, so the box removed below is always the
    // one added here.
    runningBoxes_.push_back(dialog);
    int response = gtk_dialog_run(GTK_DIALOG(dialog));
    runningBoxes_.pop_back();
    modalDepth_--;
    return response;
  }

  // After a dialog or box ends: what waited for it.
  void AfterModal() {
    if (modalDepth_ != 0) return;
    if (!pendingOpen_.empty()) PostPendingOpen();
    if (quitRequested_ && !closePosted_) {
      // Set when the close is queued and never cleared, so the main window gets this WM_CLOSE only
      // once.
      closePosted_ = true;
      // Queued, so that the functions that opened the dialogs have returned before the window
      // closes. If there is no living window to close, the application is told to quit directly.
      g_idle_add(+[](gpointer) -> gboolean {
                   if (self->drawWindow_ && self->drawWindow_->alive) {
                     Send(self->drawWindow_, WM_CLOSE, 0, 0);
                   } else if (self->app_) {
                     g_application_quit(G_APPLICATION(self->app_));
                   }
                   return G_SOURCE_REMOVE;
                 },
                 nullptr);
    }
  }

  void PostPendingOpen() {
    // One queued callback is enough, since it takes whatever path is waiting when it runs.
    if (openPosted_) return;
    openPosted_ = true;
    g_idle_add(+[](gpointer) -> gboolean {
                 self->openPosted_ = false;
                 // A dialog may have opened since this was queued. The path then stays where it
                 // is, and AfterModal queues it again.
                 if (self->modalDepth_ != 0 || self->quitRequested_) return G_SOURCE_REMOVE;
                 std::string path;
                 // Emptied before the message is sent, so that a path arriving while it is handled
                 // is kept as a new one.
                 path.swap(self->pendingOpen_);
                 if (!path.empty() && self->drawWindow_) {
                   // The pointer is good only during this message; the procedure must copy the
                   // path if it needs it for longer.
                   Send(self->drawWindow_, WM_DROPFILES, 0,
                        reinterpret_cast<std::intptr_t>(path.c_str()));
                 }
                 return G_SOURCE_REMOVE;
               },
               nullptr);
  }

  void WatchQuitSignals() {
    if (signalPipe[0] >= 0) return;
    // If no pipe can be made, the handlers are not installed and the signals keep their former
    // effect. Non-blocking mode matters at both ends: the handler must not wait, and the reader
    // empties the pipe until a read fails.
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action = {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by the signal are resumed where the system allows it, instead of
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signo : {SIGINT, SIGTERM, SIGHUP}) sigaction(signo, &action, nullptr);
    signalWatch_ = g_unix_fd_add(signalPipe[0], G_IO_IN,
                                 +[](gint fd, GIOCondition, gpointer) -> gboolean {
                                   unsigned char c;
                                   // Read until empty, because a byte left behind would keep the
                                   // pipe readable and call this again without end.
                                   while (read(fd, &c, 1) == 1) {
                                   }
                                   self->RequestQuit();
                                   return G_SOURCE_CONTINUE;
                                 },
                                 nullptr);
  }

  void UnwatchQuitSignals() {
    if (signalWatch_) g_source_remove(signalWatch_);
    signalWatch_ = 0;
  }

  GtkWindow* OwnerWindow(WindowHandle owner) {
    // Without an owner the main window is taken. If the window is gone the result is null, and the
    // dialog opens without a parent.
    auto* w = owner ? AsWindow(owner) : drawWindow_;
    return w && w->alive && w->window ? GTK_WINDOW(w->window) : nullptr;
  }

  GtkPlatformMenu* NewMenu(GtkWidget* widget, WindowHandle window) {
    auto* m = new GtkPlatformMenu;
    menus_.emplace_back(m);
    m->widget = widget;
    m->window = window;
    return m;
  }

  GtkWidget* BuildMenu(const std::vector<MenuItemResource>& items, WindowHandle window,
                       std::vector<GtkPlatformMenu*> ancestors) {
    GtkPlatformMenu* menu = NewMenu(gtk_menu_new(), window);
    ancestors.push_back(menu);
    g_signal_connect(menu->widget, "show", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                       auto* m = static_cast<GtkPlatformMenu*>(data);
                       Send(AsWindow(m->window), WM_INITMENUPOPUP, std::uintptr_t(m), 0);
                     }),
                     menu);
    for (const auto& item : items) {
      GtkWidget* widget;
      switch (item.kind) {
        case MenuItemResource::Separator:
          widget = gtk_separator_menu_item_new();
          break;
        case MenuItemResource::SubMenu:
          widget = gtk_menu_item_new_with_mnemonic(MnemonicLabel(item.label, item.mnemonic).c_str());
          gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget),
                                    BuildMenu(item.items, window, ancestors));
          break;
        case MenuItemResource::Command:
        default:
          if (item.checkable) {
            widget = gtk_check_menu_item_new_with_mnemonic(
                MnemonicLabel(item.label, item.mnemonic).c_str());
            if (item.radio) gtk_check_menu_item_set_draw_as_radio(GTK_CHECK_MENU_ITEM(widget), TRUE);
          } else {
            widget =
                gtk_menu_item_new_with_mnemonic(MnemonicLabel(item.label, item.mnemonic).c_str());
          }
          if (!item.shortcut.empty()) {
            // Shown only: the window's key handler carries the shortcut out.
            guint key = 0;
            GdkModifierType mods{};
            gtk_accelerator_parse(item.shortcut.c_str(), &key, &mods);
            GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget));
            if (key && GTK_IS_ACCEL_LABEL(label)) {
              gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
            }
          }
          gtk_widget_set_sensitive(widget, item.enabled);
          g_object_set_data(G_OBJECT(widget), "corvane-window", window);
          g_signal_connect(widget, "activate", G_CALLBACK(&GtkWindows::ItemActivated),
                           GINT_TO_POINTER(item.id));
          for (auto* a : ancestors) a->items[item.id] = widget;
          break;
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu->widget), widget);
    }
    gtk_widget_show_all(menu->widget);
    return menu->widget;
  }

  static void ItemActivated(GtkMenuItem* item, gpointer data) {
    // CheckMenuItem is changing the mark, so nobody has chosen the item.
    if (self->updating_) return;
    auto* window = static_cast<PlatformWindow*>(g_object_get_data(G_OBJECT(item), "corvane-window"));
    // As from a menu: the command arrives once the menu has closed.
    if (window) self->PostMessage(window, WM_COMMAND, std::uintptr_t(GPOINTER_TO_INT(data)), 0);
  }

  void AddButton(GtkPlatformDialog* d, const char* label, int command) {
    auto* buttons = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(d->dialog), "corvane-buttons"));
    GtkWidget* b = gtk_button_new_with_label(label);
    // Without the focus the button cannot be pressed by Space or Return, which belong to the
    // dialog procedure.
    gtk_widget_set_can_focus(b, FALSE);
    g_object_set_data(G_OBJECT(b), "corvane-id", GINT_TO_POINTER(command));
    g_signal_connect(b, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer data) {
                       self->DialogCommandFrom(static_cast<GtkPlatformDialog*>(data),
                                               GPOINTER_TO_INT(g_object_get_data(
                                                   G_OBJECT(button), "corvane-id")));
                     }),
                     d);
    gtk_container_add(GTK_CONTAINER(buttons), b);
  }

  void DialogCommandFrom(GtkPlatformDialog* d, int id) {
    if (d->ended) return;
    // The procedure goes first and may end the dialog with a result of its own. Only command 2
    // ends it here if the procedure did not; after OK the dialog stays open until the procedure
    // ends it.
    d->proc(d, WM_COMMAND, std::uintptr_t(id), 0);
    // Closing the window cancels even when the procedure ignores it.
    if (id == 2 && !d->ended) EndDialog(d, 2);
  }

  static gboolean DialogKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* d = static_cast<GtkPlatformDialog*>(data);
    bool down = event->type == GDK_KEY_PRESS;
    std::uint32_t code = KeyCodeOf(event);
    if (code == 0x1B) {
      // Escape cancels, as in every dialog.
      if (down) self->DialogCommandFrom(d, 2);
      return TRUE;
    }
    // A text entry with the focus takes its keys itself.
    if (GTK_IS_ENTRY(gtk_window_get_focus(GTK_WINDOW(d->dialog)))) return FALSE;
    if (code && !(down && d->pressed.test(code))) PlatformKeyEvent(code, down);
    return TRUE;
  }

  static gboolean WindowKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    std::uint32_t code = KeyCodeOf(event);
    if (!code) return FALSE;
    bool down = event->type == GDK_KEY_PRESS;
    bool wasDown = PlatformKeyHeld(code);
    PlatformKeyEvent(code, down);
    Send(static_cast<GtkPlatformWindow*>(data), down ? WM_KEYDOWN : WM_KEYUP, code,
         down && wasDown ? kKeyWasDown : 0);
    // With Alt held the menus' mnemonics work (Alt+F opens File).
    if (event->state & GDK_MOD1_MASK) return FALSE;
    // While the game is paused the keys also work the window (Tab to the
    // Resume button, Space or Return to press it); while it runs they are
    // the game's alone.
    return GXIsSuspended() ? FALSE : TRUE;
  }

  // The handheld screen scaled by a whole number; full-screen only its
  // 240 x 240 picture, as large as fits. A paused picture is dimmed and
  // carries a pause mark.
  static gboolean Draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    auto* win = static_cast<GtkPlatformWindow*>(data);
    int w = gtk_widget_get_allocated_width(widget);
    int h = gtk_widget_get_allocated_height(widget);
    if (GXGetLayout() == DisplayLayout::Console) {
      if (!self->SurfaceFor(kConsoleWidth, kConsoleHeight)) return TRUE;
      PaintPicture(cr, win, w, h, kConsoleWidth, kConsoleHeight, 0,
                   win->wideAspect ? kWideAspect : 1.0, kConsoleHeight / 2.0);
      return TRUE;
    }
    if (!self->SurfaceFor(kScreenWidth, kScreenHeight)) return TRUE;
    // Full-screen: the 240 x 240 picture alone.
    int top = win->fullscreen ? kPictureTop : 0;
    int shownHeight = win->fullscreen ? kPictureHeight : kScreenHeight;
    PaintPicture(cr, win, w, h, kScreenWidth, shownHeight, top, 1.0,
                 kPictureTop - top + kPictureHeight / 2.0);
    return TRUE;
  }

  // The surface's rows top to top + height, centred on black: scaled by the
  // largest whole number that fits (pixels `aspect` times as wide as high),
  // or with smoothing on as large as fits, filtered when the size is not a
  // whole multiple. Scanlines darken the lower part of every picture line;
  // a paused picture is dimmed and carries two bars at (centre, markY).
  static void PaintPicture(cairo_t* cr, GtkPlatformWindow* win, int w, int h, int width,
                           int height, int top, double aspect, double markY) {
    double fit = std::min(w / (width * aspect), double(h) / height);
    double scale = win->smooth ? std::max(fit, 0.25) : std::max(1.0, std::floor(fit));
    bool whole = scale == std::floor(scale);
    double shownWidth = width * aspect * scale, shownHeight = height * scale;
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_translate(cr, std::floor((w - shownWidth) / 2), std::floor((h - shownHeight) / 2));
    cairo_scale(cr, scale * aspect, scale);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_clip(cr);
    cairo_set_source_surface(cr, self->surface_, 0, -top);
    cairo_pattern_set_filter(cairo_get_source(cr), whole && aspect == 1.0 ? CAIRO_FILTER_NEAREST
                                                   : win->smooth         ? CAIRO_FILTER_BILINEAR
                                                                         : CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    if (win->scanlines && scale >= 2) {
      // The lower third of each line, in the picture's own rows.
      cairo_set_source_rgba(cr, 0, 0, 0, kScanlineDim);
      for (int y = 0; y < height; y++) cairo_rectangle(cr, 0, y + 2.0 / 3.0, width, 1.0 / 3.0);
      cairo_fill(cr);
    }
    if (GXIsSuspended()) {
      cairo_set_source_rgba(cr, 0, 0, 0, kPausedDim);
      cairo_paint(cr);
      double cx = width / 2.0;
      cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
      cairo_rectangle(cr, cx - 14, markY - 18, 10, 36);
      cairo_rectangle(cr, cx + 4, markY - 18, 10, 36);
      cairo_fill(cr);
    }
  }

  // The display memory as a cairo surface of the layout's size.
  cairo_surface_t* SurfaceFor(int width, int height) {
    if (surface_ && (surfaceWidth_ != width || surfaceHeight_ != height)) {
      cairo_surface_destroy(surface_);
      surface_ = nullptr;
    }
    if (!surface_) {
      surface_ = cairo_image_surface_create_for_data(
          reinterpret_cast<unsigned char*>(shown_.data()), CAIRO_FORMAT_RGB16_565, width, height,
          cairo_format_stride_for_width(CAIRO_FORMAT_RGB16_565, width));
      surfaceWidth_ = width;
      surfaceHeight_ = height;
    }
    return surface_;
  }

  std::thread::id uiThread_;
  GtkApplication* app_ = nullptr;
  bool (*startup_)(const std::string&) = nullptr;
  bool started_ = false;
  int quitCode_ = 0;
  int updating_ = 0;
  std::vector<std::unique_ptr<GtkPlatformWindow>> windows_;
  std::vector<std::unique_ptr<GtkPlatformMenu>> menus_;
  std::vector<GtkPlatformDialog*> dialogs_;
  std::vector<GtkWidget*> runningBoxes_;  // boxes and choosers in gtk_dialog_run
  int modalDepth_ = 0;
  bool quitRequested_ = false;
  bool closePosted_ = false;
  std::string pendingOpen_;
  bool openPosted_ = false;
  guint signalWatch_ = 0;
  GtkPlatformWindow* drawWindow_ = nullptr;
  std::atomic<bool> framePending_{false};
  alignas(8) std::array<std::uint16_t, kScreenWidth * kScreenHeight> shown_{};
  cairo_surface_t* surface_ = nullptr;
  int surfaceWidth_ = 0, surfaceHeight_ = 0;
};

bool desktop = false;

}  // namespace

// Returns false when no display can be opened; nothing is installed then and a later call may try
// again. Once it has succeeded, further calls only return true. It must be called on the thread
// that will run the application, since the backend is created here.
bool PlatformUseDesktop(int* argc, char*** argv) {
  if (desktop) return true;
  SdlPrepare();
  if (!gtk_init_check(argc, argv)) return false;
  // Created after GTK is up and kept until the program ends, so the pointers handed out below stay
  // valid.
  static GtkWindows windows;
  self = &windows;
  // The handler belongs to Xlib and applies to the whole process, so it is set only when the
  // display really is an X11 one.
  if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) XSetIOErrorHandler(OnDisplayLost);
  InstallBackends(&windows, SdlWaveBackend());
  if (ControllersInit()) {
    // The timer runs in the main loop, so controllers are read on the UI thread, also while a
    // dialog is open. At 8 ms that is at most about 125 times a second.
    g_timeout_add(kControllerPollMs, +[](gpointer) -> gboolean {
                    PollControllers();
                    return G_SOURCE_CONTINUE;
                  },
                  nullptr);
  }
  desktop = true;
  return true;
}

bool PlatformIsDesktop() { return desktop; }

// The handler runs when the connection is already dead, so it must not use the display; the
// program ends as soon as it returns. With none set, the loss is only reported before the exit.
void PlatformSetDisplayLostHandler(void (*handler)()) { displayLostHandler = handler; }
