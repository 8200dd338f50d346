// The desktop backend: GTK 3 windows, menus, dialogs and message boxes, the
// display memory shown scaled by a whole number, keyboard and controller keys,
// and SDL2 sound.
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <map>
#include <memory>
#include <thread>

#include "platform/backend.h"
#include "platform/sdl_backend.h"

namespace {

constexpr int kScreenWidth = 240;
constexpr int kScreenHeight = 320;
constexpr int kDefaultScale = 2;
constexpr int kDialogUnit = 3;  // pixels per dialog unit
constexpr guint kControllerPollMs = 8;

struct GtkPlatformWindow : PlatformWindow {
  GtkWidget* window = nullptr;
  GtkWidget* box = nullptr;
  GtkWidget* area = nullptr;
};

struct GtkPlatformMenu : PlatformMenu {
  GtkWidget* widget = nullptr;                 // the GtkMenu (or the GtkMenuBar)
  std::map<int, GtkWidget*> items;             // every command item below this menu
  WindowHandle window = nullptr;
};

struct GtkPlatformDialog : PlatformDialog {
  GtkWidget* dialog = nullptr;
  DialogProc proc = nullptr;
  std::intptr_t param = 0;
  std::map<int, GtkWidget*> controls;
  std::map<int, std::string> texts;
  bool ended = false;
  std::intptr_t result = 2;
  bool hasDone = false;
  std::bitset<kMaxKeyCode + 1> pressed;
  GMainLoop* loop = nullptr;
};

GtkPlatformWindow* AsWindow(WindowHandle w) { return static_cast<GtkPlatformWindow*>(w); }
GtkPlatformMenu* AsMenu(MenuHandle m) { return static_cast<GtkPlatformMenu*>(m); }
GtkPlatformDialog* AsDialog(DialogHandle d) { return static_cast<GtkPlatformDialog*>(d); }

// ---- Key codes -------------------------------------------------------------------
// The virtual-key code of a hardware key, from its unshifted key value.
std::uint32_t KeyCodeOf(GdkEventKey* event) {
  guint keyval = 0;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
  if (!gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode, GdkModifierType(0),
                                           event->group, &keyval, nullptr, nullptr, nullptr)) {
    keyval = event->keyval;
  }
  if (keyval >= 'a' && keyval <= 'z') return keyval - 'a' + 'A';
  if ((keyval >= 'A' && keyval <= 'Z') || (keyval >= '0' && keyval <= '9')) return keyval;
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return 0x70 + (keyval - GDK_KEY_F1);
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return 0x60 + (keyval - GDK_KEY_KP_0);
  switch (keyval) {
    case GDK_KEY_BackSpace: return 0x08;
    case GDK_KEY_Tab: return 0x09;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter: return 0x0D;
    case GDK_KEY_Pause: return 0x13;
    case GDK_KEY_Escape: return 0x1B;
    case GDK_KEY_space: return 0x20;
    case GDK_KEY_Page_Up: return 0x21;
    case GDK_KEY_Page_Down: return 0x22;
    case GDK_KEY_End: return 0x23;
    case GDK_KEY_Home: return 0x24;
    case GDK_KEY_Left: return 0x25;
    case GDK_KEY_Up: return 0x26;
    case GDK_KEY_Right: return 0x27;
    case GDK_KEY_Down: return 0x28;
    case GDK_KEY_Insert: return 0x2D;
    case GDK_KEY_Delete: return 0x2E;
    case GDK_KEY_KP_Multiply: return 0x6A;
    case GDK_KEY_KP_Add: return 0x6B;
    case GDK_KEY_KP_Subtract: return 0x6D;
    case GDK_KEY_KP_Decimal: return 0x6E;
    case GDK_KEY_KP_Divide: return 0x6F;
    case GDK_KEY_Shift_L: return 0xA0;
    case GDK_KEY_Shift_R: return 0xA1;
    case GDK_KEY_Control_L: return 0xA2;
    case GDK_KEY_Control_R: return 0xA3;
    case GDK_KEY_Alt_L: return 0xA4;
    case GDK_KEY_Alt_R: return 0xA5;
    case GDK_KEY_semicolon: return 0xBA;
    case GDK_KEY_equal: return 0xBB;
    case GDK_KEY_comma: return 0xBC;
    case GDK_KEY_minus: return 0xBD;
    case GDK_KEY_period: return 0xBE;
    case GDK_KEY_slash: return 0xBF;
    case GDK_KEY_grave: return 0xC0;
    case GDK_KEY_bracketleft: return 0xDB;
    case GDK_KEY_backslash: return 0xDC;
    case GDK_KEY_bracketright: return 0xDD;
    case GDK_KEY_apostrophe: return 0xDE;
    default: return 0;
  }
}

class GtkWindows;
GtkWindows* self = nullptr;

struct PostedMessage {
  WindowHandle window;
  std::uint32_t message;
  std::uintptr_t wparam;
  std::intptr_t lparam;
};

struct PostedBox {
  std::string text, title;
  BoxIcon icon;
};

class GtkWindows : public WindowBackend {
 public:
  GtkWindows() : uiThread_(std::this_thread::get_id()) {}

  int RunApplication(const std::string& commandLine,
                     bool (*startup)(const std::string&)) override {
    startup_ = startup;
    app_ = gtk_application_new("org.corvane.Corvane2003", G_APPLICATION_HANDLES_OPEN);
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
    int status = g_application_run(G_APPLICATION(app_), argc, args.data());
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
    if (w->alive && w->window) gtk_widget_destroy(w->window);
    if (drawWindow_ == w) drawWindow_ = nullptr;
  }

  void SetForegroundWindow(WindowHandle window) override {
    auto* w = AsWindow(window);
    if (w->alive && w->window) gtk_window_present(GTK_WINDOW(w->window));
  }

  void PostMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                   std::intptr_t lparam) override {
    auto* m = new PostedMessage{window, message, wparam, lparam};
    g_idle_add_full(G_PRIORITY_DEFAULT,
                    +[](gpointer data) -> gboolean {
                      std::unique_ptr<PostedMessage> msg(static_cast<PostedMessage*>(data));
                      auto* w = AsWindow(msg->window);
                      if (w->alive) w->proc(w, msg->message, msg->wparam, msg->lparam);
                      return G_SOURCE_REMOVE;
                    },
                    m, nullptr);
  }

  void PostQuitMessage(int exitCode) override {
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
        GtkWidget* top = gtk_menu_item_new_with_label(button.label.c_str());
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(top),
                                  BuildMenu(subMenus[size_t(button.subMenuIndex)]->items,
                                            parent, {bar}));
        gtk_menu_shell_append(GTK_MENU_SHELL(menuBar), top);
      } else {
        menuBar = nullptr;
        GtkWidget* plain = gtk_button_new_with_label(button.label.c_str());
        gtk_button_set_relief(GTK_BUTTON(plain), GTK_RELIEF_NONE);
        gtk_widget_set_can_focus(plain, FALSE);  // keys stay with the window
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
    bar->widget = nullptr;
    for (auto& w : windows_) {
      if (w->menuBar == menuBar) w->menuBar = nullptr;
    }
  }

  void CheckMenuItem(MenuHandle menu, int id, bool checked) override {
    auto* m = AsMenu(menu);
    auto it = m->items.find(id);
    if (it == m->items.end() || !GTK_IS_CHECK_MENU_ITEM(it->second)) return;
    // Setting the state emits "activate": that is not a command.
    updating_++;
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(it->second), checked);
    updating_--;
  }

  // ---- Message boxes and the file chooser ----
  void MessageBox(WindowHandle owner, const char* text, const char* title,
                  BoxIcon icon) override {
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
    GtkMessageType type = icon == BoxIcon::Error         ? GTK_MESSAGE_ERROR
                          : icon == BoxIcon::Information ? GTK_MESSAGE_INFO
                                                         : GTK_MESSAGE_WARNING;
    GtkWidget* dialog = gtk_message_dialog_new(OwnerWindow(owner), GTK_DIALOG_MODAL, type,
                                               GTK_BUTTONS_OK, "%s", text);
    gtk_window_set_title(GTK_WINDOW(dialog), title);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
  }

  bool GetOpenFileName(WindowHandle owner, const std::vector<FileFilter>& filters,
                       std::string* path) override {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        "Corvane", OwnerWindow(owner), GTK_FILE_CHOOSER_ACTION_OPEN, "ｷｬﾝｾﾙ",
        GTK_RESPONSE_CANCEL, "開く", GTK_RESPONSE_ACCEPT, nullptr);
    for (const auto& f : filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.name.c_str());
      gtk_file_filter_add_pattern(filter, f.pattern.c_str());
      gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
    }
    bool chosen = false;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
        *path = name;
        g_free(name);
        chosen = true;
      }
    }
    gtk_widget_destroy(dialog);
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
    proc(&d, WM_INITDIALOG, 0, param);
    if (!d.hasDone) AddButton(&d, "ｷｬﾝｾﾙ", 2);
    if (!d.ended) {
      gtk_widget_show_all(d.dialog);
      d.loop = g_main_loop_new(nullptr, FALSE);
      g_main_loop_run(d.loop);
      g_main_loop_unref(d.loop);
      d.loop = nullptr;
    }
    dialogs_.pop_back();
    gtk_widget_destroy(d.dialog);
    return d.result;
  }

  void EndDialog(DialogHandle dialog, std::intptr_t result) override {
    auto* d = AsDialog(dialog);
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
    else if (GTK_IS_BUTTON(it->second)) gtk_button_set_label(GTK_BUTTON(it->second), text);
  }

  std::string GetDlgItemText(DialogHandle dialog, int id) override {
    auto* d = AsDialog(dialog);
    auto it = d->texts.find(id);
    return it == d->texts.end() ? std::string() : it->second;
  }

  std::intptr_t GetDialogParam(DialogHandle dialog) override { return AsDialog(dialog)->param; }

  void SHInitDialog(DialogHandle dialog, std::uint32_t flags) override {
    auto* d = AsDialog(dialog);
    if ((flags & SHIDIF_DONEBUTTON) && !d->hasDone) {
      d->hasDone = true;
      AddButton(d, "ｷｬﾝｾﾙ", 2);
      AddButton(d, "OK", 1);
    }
  }

  bool DialogKeyEvent(std::uint32_t code, bool down) override {
    if (dialogs_.empty()) return false;
    GtkPlatformDialog* d = dialogs_.back();
    return DeliverDialogKey(d, code, down);
  }

  void FrameReady() override {
    if (framePending_.exchange(true)) return;
    g_idle_add(+[](gpointer) -> gboolean {
                 self->framePending_ = false;
                 CopyFrontBuffer(self->shown_.data());
                 if (self->surface_) cairo_surface_mark_dirty(self->surface_);
                 if (self->drawWindow_ && self->drawWindow_->area) {
                   gtk_widget_queue_draw(self->drawWindow_->area);
                 }
                 return G_SOURCE_REMOVE;
               },
               nullptr);
  }

  void Start(const std::string& path) {
    if (started_) {
      // A second start: bring the running instance to the front.
      if (drawWindow_) SetForegroundWindow(drawWindow_);
      return;
    }
    started_ = true;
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

  GtkWindow* OwnerWindow(WindowHandle owner) {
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
          widget = gtk_menu_item_new_with_label(item.label.c_str());
          gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget),
                                    BuildMenu(item.items, window, ancestors));
          break;
        case MenuItemResource::Command:
        default:
          if (item.checkable) {
            widget = gtk_check_menu_item_new_with_label(item.label.c_str());
            if (item.radio) gtk_check_menu_item_set_draw_as_radio(GTK_CHECK_MENU_ITEM(widget), TRUE);
          } else {
            widget = gtk_menu_item_new_with_label(item.label.c_str());
          }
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
    if (self->updating_) return;
    auto* window = static_cast<PlatformWindow*>(g_object_get_data(G_OBJECT(item), "corvane-window"));
    // As from a menu: the command arrives once the menu has closed.
    if (window) self->PostMessage(window, WM_COMMAND, std::uintptr_t(GPOINTER_TO_INT(data)), 0);
  }

  void AddButton(GtkPlatformDialog* d, const char* label, int command) {
    auto* buttons = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(d->dialog), "corvane-buttons"));
    GtkWidget* b = gtk_button_new_with_label(label);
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
    if (code && !(down && d->pressed.test(code))) PlatformKeyEvent(code, down);
    return TRUE;
  }

  static gboolean WindowKey(GtkWidget*, GdkEventKey* event, gpointer) {
    std::uint32_t code = KeyCodeOf(event);
    if (!code) return FALSE;
    PlatformKeyEvent(code, event->type == GDK_KEY_PRESS);
    return TRUE;
  }

  static gboolean Draw(GtkWidget* widget, cairo_t* cr, gpointer) {
    if (!self->surface_) {
      self->surface_ = cairo_image_surface_create_for_data(
          reinterpret_cast<unsigned char*>(self->shown_.data()), CAIRO_FORMAT_RGB16_565,
          kScreenWidth, kScreenHeight,
          cairo_format_stride_for_width(CAIRO_FORMAT_RGB16_565, kScreenWidth));
    }
    int w = gtk_widget_get_allocated_width(widget);
    int h = gtk_widget_get_allocated_height(widget);
    int scale = std::max(1, std::min(w / kScreenWidth, h / kScreenHeight));
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_translate(cr, (w - kScreenWidth * scale) / 2, (h - kScreenHeight * scale) / 2);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, self->surface_, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    return TRUE;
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
  GtkPlatformWindow* drawWindow_ = nullptr;
  std::atomic<bool> framePending_{false};
  alignas(8) std::array<std::uint16_t, kScreenWidth * kScreenHeight> shown_{};
  cairo_surface_t* surface_ = nullptr;
};

bool desktop = false;

}  // namespace

bool PlatformUseDesktop(int* argc, char*** argv) {
  if (desktop) return true;
  SdlPrepare();
  if (!gtk_init_check(argc, argv)) return false;
  static GtkWindows windows;
  self = &windows;
  InstallBackends(&windows, SdlWaveBackend());
  if (ControllersInit()) {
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
