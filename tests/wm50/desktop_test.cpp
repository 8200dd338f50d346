// The desktop additions around the handheld's shell: keys and taps across a
// pause, controller pads, the title, opening another cartridge, battery saves
// while the game runs, screenshots, full-screen, the window's placement, the
// command line and a sound device that will not open.
#include <png.h>

#include <filesystem>
#include <fstream>

#include "core/savefile.h"
#include "mappers/mapper.h"
#include "tests/wm50/app_fixture.h"

namespace {

using namespace std::chrono_literals;
using State = EmulationState;
using DesktopTest = AppTest;

constexpr u32 kA = 0x58;  // X

u32 SamplePad(int pad) {
  u32 pads[2] = {0, 0}, system = 0;
  AppSampleButtons(&pads[0], &pads[1], &system);
  return pads[pad];
}

// ---- Keys ---------------------------------------------------------------------------

TEST_F(DesktopTest, AKeyHeldIntoAMenuIsReleasedAndReadAgainOnResume) {
  StartOn(WriteLoopCart("game.nes"));
  WindowHandle w = MainWindow;
  KeyMap[7] = 0x27;  // Right
  PlatformKeyEvent(0x27, true);
  // The menu opens and pauses; Right's release goes to the menu and never
  // reaches the window.
  headless::OpenMenu(w, 0);
  EXPECT_EQ(CurrentEmulationState(), State::Paused);
  EXPECT_FALSE(PlatformKeyHeld(0x27));
  headless::PressMenuBarButton(w, 2);  // Resume: the keys are read again, none held
  EXPECT_FALSE(PlatformKeyHeld(0x27));

  // A key that really is held across the pause counts again after it.
  headless::OpenMenu(w, 0);
  headless::SetHeldKeys({0x27});
  headless::PressMenuBarButton(w, 2);
  EXPECT_EQ(CurrentEmulationState(), State::Running);
  EXPECT_TRUE(PlatformKeyHeld(0x27));
}

TEST_F(DesktopTest, ATapBetweenTwoSamplesReachesTheGameForOneFrame) {
  KeyMap[0] = kA;
  KeyMap[1] = kA;  // bound twice: both buttons see the one tap
  KeyMap[3] = 0x0D;
  PlatformKeyEvent(kA, true);
  PlatformKeyEvent(kA, false);
  EXPECT_EQ(SamplePad(0), 0x03u);
  EXPECT_EQ(SamplePad(0), 0u);

  // Held over several samples: every frame; released: gone at the next.
  PlatformKeyEvent(0x0D, true);
  EXPECT_EQ(SamplePad(0), 0x08u);
  EXPECT_EQ(SamplePad(0), 0x08u);
  PlatformKeyEvent(0x0D, false);
  EXPECT_EQ(SamplePad(0), 0u);

  // A pause clears the marks too: a tap before it is not played after it.
  PlatformKeyEvent(kA, true);
  PlatformKeyEvent(kA, false);
  PlatformReleaseAllKeys();
  EXPECT_EQ(SamplePad(0), 0u);
}

TEST_F(DesktopTest, ControllersDriveBothPadsByTheStandardLayout) {
  SetDefaultPadBindings();
  struct Case {
    const char* name;
    u32 code;
    u32 pad1, pad2;
  } cases[] = {
      {"east is A", ControllerButtonCode(0, kPadEast), 0x01, 0},
      {"south is B", ControllerButtonCode(0, kPadSouth), 0x02, 0},
      {"back is Select", ControllerButtonCode(0, kPadBack), 0x04, 0},
      {"start is Start", ControllerButtonCode(0, kPadStart), 0x08, 0},
      {"D-pad up", ControllerButtonCode(0, kPadUp), 0x10, 0},
      {"D-pad right", ControllerButtonCode(0, kPadRight), 0x80, 0},
      {"stick up", ControllerAxisCode(0, kAxisLeftY, false), 0x10, 0},
      {"stick down", ControllerAxisCode(0, kAxisLeftY, true), 0x20, 0},
      {"stick left", ControllerAxisCode(0, kAxisLeftX, false), 0x40, 0},
      {"west is nothing", ControllerButtonCode(0, kPadWest), 0, 0},
      {"second east is pad 2 A", ControllerButtonCode(1, kPadEast), 0, 0x01},
      {"second stick right", ControllerAxisCode(1, kAxisLeftX, true), 0, 0x80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlatformKeyEvent(c.code, true);
    u32 pads[2] = {0, 0}, system = 0;
    AppSampleButtons(&pads[0], &pads[1], &system);
    EXPECT_EQ(pads[0], c.pad1);
    EXPECT_EQ(pads[1], c.pad2);
    PlatformKeyEvent(c.code, false);
    AppSampleButtons(&pads[0], &pads[1], &system);
  }

  // A controller button bound in the key dialog takes the place of the
  // standard binding for that button; the keyboard still works beside it.
  KeyMap[0] = ControllerButtonCode(0, kPadNorth);
  PlatformKeyEvent(ControllerButtonCode(0, kPadEast), true);
  EXPECT_EQ(SamplePad(0), 0u);
  PlatformKeyEvent(ControllerButtonCode(0, kPadEast), false);
  PlatformKeyEvent(ControllerButtonCode(0, kPadNorth), true);
  EXPECT_EQ(SamplePad(0), 0x01u);
  PlatformKeyEvent(ControllerButtonCode(0, kPadNorth), false);
  SamplePad(0);
  KeyMap[1] = kA;
  PlatformKeyEvent(kA, true);
  EXPECT_EQ(SamplePad(0), 0x02u);
}

TEST_F(DesktopTest, PadBindingsAreStoredUnderTheDesktopKeyAndReadBack) {
  SetDefaultPadBindings();
  PadBindings[1][0][0] = ControllerButtonCode(1, kPadWest);
  SaveSettings();
  SetDefaultPadBindings();
  LoadSettings();
  EXPECT_EQ(PadBindings[1][0][0], ControllerButtonCode(1, kPadWest));
  EXPECT_EQ(PadBindings[0][4][1], ControllerAxisCode(0, kAxisLeftY, false));
  // A damaged value (a code no key can have) keeps the binding in memory.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kDesktopSettingsKey, 0, "", REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS, &key, nullptr),
            ERROR_SUCCESS);
  u32 bad = 0x7FFF;
  RegSetValueEx(key, "Pad1 Up", 0, REG_DWORD, &bad, sizeof bad);
  RegCloseKey(key);
  LoadSettings();
  EXPECT_EQ(PadBindings[0][4][0], ControllerButtonCode(0, kPadUp));
}

TEST_F(DesktopTest, KeyNamesFollowTheCodes) {
  const std::pair<u32, const char*> names[] = {
      {0x58, "X"},          {0x35, "5"},
      {0x0D, "Return"},     {0xA1, "Right Shift"},
      {0x7B, "F12"},        {0x25, "Left"},
      {0x100, "Pad 1 South"}, {0x181, "Pad 2 East"},
      {0x143, "Pad 1 Left stick Y+"}, {0, ""},
      {0x07, ""},
  };
  for (const auto& [code, name] : names) EXPECT_EQ(KeyName(code), name) << code;
  EXPECT_EQ(KeyRowText(8, 0), "Exit :\t0x0");
}

// ---- Title and the keys of the window ---------------------------------------------------

TEST_F(DesktopTest, TheTitleNamesTheCartridgeAndThePauseAndEscapeResumes) {
  StartOn(WriteLoopCart("Sprite.NES"));
  WindowHandle w = MainWindow;
  EXPECT_EQ(headless::WindowTitle(w), "Corvane - Sprite.NES");
  headless::SendMessage(w, WM_LBUTTONDOWN);
  EXPECT_EQ(headless::WindowTitle(w), "Corvane - Sprite.NES (paused)");
  EXPECT_TRUE(GXIsSuspended());  // the picture is drawn dimmed
  headless::SendMessage(w, WM_KEYDOWN, 0x1B, kKeyWasDown);  // an auto-repeat does nothing
  EXPECT_EQ(CurrentEmulationState(), State::Paused);
  headless::SendMessage(w, WM_KEYDOWN, 0x1B, 0);
  EXPECT_EQ(CurrentEmulationState(), State::Running);
  EXPECT_FALSE(GXIsSuspended());
  EXPECT_EQ(headless::WindowTitle(w), "Corvane - Sprite.NES");
  // While running, Escape does not pause.
  headless::SendMessage(w, WM_KEYDOWN, 0x1B, 0);
  EXPECT_EQ(CurrentEmulationState(), State::Running);
}

TEST_F(DesktopTest, PAndThePauseKeyTogglePauseOncePerPress) {
  StartOn(WriteLoopCart("game.nes"));
  WindowHandle w = MainWindow;
  for (u32 key : {u32('P'), u32(0x13)}) {
    SCOPED_TRACE(key);
    headless::SendMessage(w, WM_KEYDOWN, key, 0);
    EXPECT_EQ(CurrentEmulationState(), State::Paused);
    EXPECT_TRUE(StandsStill());
    // The pause let every key go, so the held key's repeats come as fresh
    // presses: until it is let go they do nothing.
    headless::SendMessage(w, WM_KEYDOWN, key, 0);
    EXPECT_EQ(CurrentEmulationState(), State::Paused);
    headless::SendMessage(w, WM_KEYUP, key, 0);
    headless::SendMessage(w, WM_KEYDOWN, key, 0);
    EXPECT_EQ(CurrentEmulationState(), State::Running);
    headless::SendMessage(w, WM_KEYDOWN, key, 0);
    EXPECT_EQ(CurrentEmulationState(), State::Running);
    headless::SendMessage(w, WM_KEYUP, key, 0);
    WaitForFrames(1);
  }
  // Bound to a game button, P is the game's while it runs.
  KeyMap[0] = 'P';
  headless::SendMessage(w, WM_KEYDOWN, 'P', 0);
  EXPECT_EQ(CurrentEmulationState(), State::Running);
}

TEST_F(DesktopTest, TheKeypadsDigitsWithNumLockOnPickTheSlot) {
  // The window system's key values: NumLock on gives the keypad digits
  // (KP_0 ... KP_9), off the navigation keys they stand for.
  const std::pair<u32, u32> keys[] = {
      {0xffb3, 0x63}, {0xffb0, 0x60}, {0xffb9, 0x69}, {0xff9b, 0x22}, {0xff9c, 0x23},
      {0xff9e, 0x2D}, {0xff8d, 0x0D}, {'x', 'X'},     {'X', 'X'},     {'7', '7'},
      {0xffc9, 0x7B}, {0xff09, 0x09}, {0xffe2, 0xA1}, {0xff9d, 0},    {0x1234, 0},
  };
  for (const auto& [keysym, code] : keys) EXPECT_EQ(KeyCodeOfKeysym(keysym), code) << keysym;
  StartOn(WriteLoopCart("game.nes"));
  headless::SendMessage(MainWindow, WM_KEYDOWN, KeyCodeOfKeysym(0xffb3), 0);
  EXPECT_EQ(CurrentStateSlot(), 3);
  EXPECT_EQ(headless::WindowTitle(MainWindow), "Corvane - game.nes - slot 3");
}

TEST_F(DesktopTest, F11TogglesFullscreen) {
  StartOn(WriteLoopCart("game.nes"));
  headless::SendMessage(MainWindow, WM_KEYDOWN, 0x7A, 0);
  EXPECT_TRUE(IsFullscreen(MainWindow));
  headless::SendMessage(MainWindow, WM_KEYDOWN, 0x7A, kKeyWasDown);
  EXPECT_TRUE(IsFullscreen(MainWindow));
  headless::SendMessage(MainWindow, WM_KEYDOWN, 0x7A, 0);
  EXPECT_FALSE(IsFullscreen(MainWindow));
}

// ---- Opening another cartridge ----------------------------------------------------------

TEST_F(DesktopTest, OpenDropAndHandOverLoadTheNewCartridge) {
  std::string first = WriteLoopCart("first.nes");
  StartOn(first);
  WindowHandle w = MainWindow;
  EXPECT_EQ(headless::CommandLabel(w, IDM_OPEN), "開く...");

  std::string second = WriteLoopCart("second.nes");
  headless::SetOpenFileAnswer(second);
  headless::OpenMenu(w, 0);
  headless::ChooseCommand(w, IDM_OPEN);
  EXPECT_EQ(AppCartridgePath, second);
  EXPECT_EQ(CurrentEmulationState(), State::Running);
  EXPECT_EQ(headless::WindowTitle(w), "Corvane - second.nes");
  WaitForFrames(1);

  // A cancelled chooser resumes the game that ran.
  headless::SetOpenFileAnswer(std::nullopt);
  headless::OpenMenu(w, 0);
  headless::ChooseCommand(w, IDM_OPEN);
  EXPECT_EQ(AppCartridgePath, second);
  EXPECT_EQ(CurrentEmulationState(), State::Running);

  // A dropped file (and a second start's hand-over, which arrives the same way).
  std::string third = WriteLoopCart("third.nes");
  headless::SendMessage(w, WM_DROPFILES, 0, reinterpret_cast<std::intptr_t>(third.c_str()));
  EXPECT_EQ(AppCartridgePath, third);
  EXPECT_EQ(CurrentEmulationState(), State::Running);
  WaitForFrames(1);

  // A file that does not load says why, and the game before it runs again.
  std::string missing = dir_ + "/missing.nes";
  headless::SendMessage(w, WM_DROPFILES, 0, reinterpret_cast<std::intptr_t>(missing.c_str()));
  EXPECT_EQ(AppCartridgePath, third);
  EXPECT_EQ(CurrentEmulationState(), State::Running);
  auto boxes = headless::Boxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, "ﾌｧｲﾙを開けません\n" + missing + ": " +
                                   LoadErrorText(LoadError::FileNotFound));
}

// ---- Battery saves while the game runs ----------------------------------------------------

TEST(BatterySaveScheduleTest, QuietTimeAndLongestDelay) {
  using Clock = BatterySaveSchedule::Clock;
  Clock::time_point t0{};
  BatterySaveSchedule s;
  EXPECT_FALSE(s.Due(t0 + 1h));  // nothing changed
  s.Changed(t0);
  EXPECT_FALSE(s.Due(t0 + 1999ms));
  EXPECT_TRUE(s.Due(t0 + 2000ms));
  s.Stored();
  EXPECT_FALSE(s.Due(t0 + 1h));

  // Changing every second: never quiet, stored at the tenth second.
  for (int second = 0; second < 10; second++) {
    s.Changed(t0 + std::chrono::seconds(second));
    EXPECT_FALSE(s.Due(t0 + std::chrono::seconds(second) + 999ms)) << second;
  }
  EXPECT_TRUE(s.Due(t0 + 10s));
  s.Stored();
  s.Changed(t0 + 10s);  // the next round counts from its own first change
  EXPECT_FALSE(s.Due(t0 + 11s));
  EXPECT_TRUE(s.Due(t0 + 12s));
}

class BatteryTest : public AppTest {
 protected:
  // A battery cartridge that stores `value` at $6000 and then either stops
  // (once) or keeps incrementing it.
  std::string WriteSaver(const std::string& name, bool keepWriting) {
    CartSpec shape;
    shape.battery = true;
    CartImage image = MakeCart(shape);
    if (keepWriting) {
      image.PutAtCpu(0x8000, {0xEE, 0x00, 0x60, 0x4C, 0x00, 0x80});  // INC $6000; JMP $8000
    } else {
      image.PutAtCpu(0x8000, {0xA9, 0xA5, 0x8D, 0x00, 0x60, 0x4C, 0x05, 0x80});  // LDA; STA; JMP *
    }
    image.SetVectors(0x8000, 0x8000, 0x8000);
    std::string path = dir_ + "/" + name;
    WriteFile(path, image.bytes);
    return path;
  }

  static std::vector<u8> StoredSave(const std::string& cart) {
    std::vector<u8> file = ReadFileBytes(SaveFilePath(cart.c_str()));
    std::vector<u8> ram(kSaveRamSize);
    DecodeSaveRam(file.data(), file.size(), ram.data());
    return ram;
  }
};

TEST_F(BatteryTest, AChangeIsStoredOnceItHasStayedTheSameForTwoSeconds) {
  std::string cart = WriteSaver("once.nes", false);
  StartOn(cart);
  std::string save = SaveFilePath(cart.c_str());
  EXPECT_FALSE(std::filesystem::exists(save));
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(save); }, 6000ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1500ms);
  EXPECT_EQ(StoredSave(cart)[0], 0xA5);
  EXPECT_EQ(CurrentEmulationState(), State::Running);
  // Unchanged since: no further store.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(BatterySavesMade(), 1);
}

TEST_F(BatteryTest, APauseStoresWhatChanged) {
  std::string cart = WriteSaver("busy.nes", true);
  StartOn(cart);
  headless::SendMessage(MainWindow, WM_LBUTTONDOWN);
  ASSERT_EQ(CurrentEmulationState(), State::Paused);
  ASSERT_TRUE(std::filesystem::exists(SaveFilePath(cart.c_str())));
  EXPECT_EQ(StoredSave(cart)[0], SaveRam[0]);
  EXPECT_EQ(BatterySavesMade(), 1);
  headless::PressMenuBarButton(MainWindow, 2);
  WaitForFrames(2);
  headless::SendMessage(MainWindow, WM_LBUTTONDOWN);
  EXPECT_EQ(BatterySavesMade(), 2);  // the game kept writing while it ran
  EXPECT_EQ(StoredSave(cart)[0], SaveRam[0]);
}

TEST_F(BatteryTest, ACartridgeWithoutBatteryStoresNothing) {
  StartOn(WriteLoopCart("plain.nes"));
  headless::SendMessage(MainWindow, WM_LBUTTONDOWN);
  EXPECT_EQ(BatterySavesMade(), 0);
}

// ---- Screenshots ------------------------------------------------------------------------

TEST_F(DesktopTest, F12WritesThePictureAsAPngAndSaysWhere) {
  std::string pictures = dir_ + "/pictures";
  std::filesystem::create_directories(pictures);
  setenv("XDG_PICTURES_DIR", pictures.c_str(), 1);
  StartOn(WriteLoopCart("game.nes"));
  headless::SendMessage(MainWindow, WM_KEYDOWN, 0x7B, 0);
  unsetenv("XDG_PICTURES_DIR");
  // The game never stopped for it.
  EXPECT_EQ(CurrentEmulationState(), State::Running);
  EXPECT_FALSE(GXIsSuspended());
  std::vector<std::filesystem::path> shots;
  for (const auto& e : std::filesystem::directory_iterator(pictures)) shots.push_back(e.path());
  ASSERT_EQ(shots.size(), 1u);
  std::string name = shots[0].filename().string();
  EXPECT_EQ(name.rfind("game-", 0), 0u) << name;
  EXPECT_EQ(shots[0].extension(), ".png");
  // No box: the title says where it went.
  EXPECT_TRUE(headless::Boxes().empty());
  EXPECT_EQ(headless::WindowTitle(MainWindow), "Corvane - game.nes - screenshot " + shots[0].string());

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, shots[0].c_str()));
  image.format = PNG_FORMAT_RGB;
  std::vector<u8> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  EXPECT_EQ(image.width, 240u);
  EXPECT_EQ(image.height, 240u);
  // Row 0 of the PNG is screen row 26, where the picture starts.
  std::vector<u16> screen = GXLastFrame();
  u16 p = screen[26 * 240 + 100];
  EXPECT_EQ(rgb[100 * 3 + 1] >> 2, (p >> 5) & 0x3F);
}

TEST(UserDirsTest, ThePicturesFolderIsReadAsTheUserDirectoriesWriteIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/p/Bilder"},
      {"  XDG_PICTURES_DIR = \"/srv/shots/\"", "/srv/shots"},
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME\"\n", "/home/p"},
      {"XDG_PICTURES_DIR=\"$HOME/a\"\nXDG_PICTURES_DIR=\"$HOME/b\"\n", "/home/p/b"},
      {"# XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", ""},
      {"XDG_PICTURES_DIR=\"relative/Bilder\"\n", ""},
      {"XDG_PICTURES_DIR=$HOME/Bilder\n", ""},
      {"XDG_PICTURES_DIRECTORY=\"$HOME/Bilder\"\n", ""},
      {"XDG_PICTURES_DIR=\"$HOMEBOY\"\n", ""},
  };
  for (const auto& [text, folder] : cases) {
    EXPECT_EQ(PicturesFolderOfUserDirs(text, "/home/p"), folder) << text;
  }
  EXPECT_EQ(PicturesFolderOfUserDirs("XDG_PICTURES_DIR=\"$HOME/Bilder\"", ""), "");
}

TEST_F(DesktopTest, ScreenshotsGoToPicturesThenTheCartridgesFolder) {
  std::string home = dir_ + "/home";
  std::string xdg = dir_ + "/xdg";
  std::string cartFolder = dir_ + "/carts";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(cartFolder);
  const char* savedHome = std::getenv("HOME");
  std::string oldHome = savedHome ? savedHome : "";
  AppCartridgePath = cartFolder + "/game.nes";
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_PICTURES_DIR", xdg.c_str(), 1);  // not a folder: passed over
  EXPECT_EQ(ScreenshotFolder(), cartFolder);
  std::filesystem::create_directories(home + "/Pictures");
  EXPECT_EQ(ScreenshotFolder(), home + "/Pictures");
  // The desktop's own pictures folder, as its user directories name it.
  std::string config = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::create_directories(config);
  std::ofstream(config + "/user-dirs.dirs")
      << "# written by xdg-user-dirs-update\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  EXPECT_EQ(ScreenshotFolder(), home + "/Pictures");  // named, but not there
  std::filesystem::create_directories(home + "/Bilder");
  EXPECT_EQ(ScreenshotFolder(), home + "/Bilder");
  std::filesystem::create_directories(xdg);
  EXPECT_EQ(ScreenshotFolder(), xdg);
  unsetenv("XDG_PICTURES_DIR");
  setenv("HOME", oldHome.c_str(), 1);
  AppCartridgePath.clear();
}

// ---- Window placement ------------------------------------------------------------------

TEST_F(DesktopTest, TheWindowsPlacementIsRememberedUnderTheDesktopKey) {
  std::string cart = WriteLoopCart("game.nes");
  StartOn(cart);
  SetWindowPlacement(MainWindow, WindowPlacement{40, 50, 720, 990});
  headless::OpenMenu(MainWindow, 0);
  headless::ChooseCommand(MainWindow, IDM_EXIT);
  headless::PumpMessages();
  WindowPlacement stored;
  ASSERT_TRUE(LoadWindowPlacement(&stored));
  EXPECT_EQ(stored.x, 40);
  EXPECT_EQ(stored.width, 720);

  UseHeadlessBackend();
  StartOn(cart);
  WindowPlacement now;
  ASSERT_TRUE(GetWindowPlacement(MainWindow, &now));
  EXPECT_EQ(now.y, 50);
  EXPECT_EQ(now.height, 990);
}

// ---- Command line and sound ------------------------------------------------------------

TEST(CommandLineTest, OptionsAndPaths) {
  struct Case {
    std::vector<const char*> args;
    CommandLine::Action action;
    std::string path;
  } cases[] = {
      {{}, CommandLine::Run, ""},
      {{"game.nes"}, CommandLine::Run, "game.nes"},
      {{"My", "Game.nes"}, CommandLine::Run, "My Game.nes"},  // the whole line is the path
      {{"--help"}, CommandLine::Help, ""},
      {{"--version", "x.nes"}, CommandLine::Version, ""},
      {{"--fullscreen"}, CommandLine::Refuse, ""},
      {{"./-odd.nes"}, CommandLine::Run, "./-odd.nes"},
      {{"-odd.nes"}, CommandLine::Run, "-odd.nes"},
      {{"--", "--odd.nes"}, CommandLine::Run, "--odd.nes"},
  };
  for (const auto& c : cases) {
    std::vector<char*> argv{const_cast<char*>("corvane")};
    for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
    CommandLine parsed = ParseCommandLine(int(argv.size()), argv.data());
    SCOPED_TRACE(c.path);
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_EQ(parsed.path, c.path);
    if (c.action == CommandLine::Refuse) {
      EXPECT_EQ(parsed.refused, "--fullscreen");
    }
  }
}

TEST_F(DesktopTest, ASoundDeviceThatWillNotOpenIsToldInTheTitleAndTheSettingStays) {
  Sound = 1;
  headless::WaveFailOpen(true);
  std::string cart = WriteLoopCart("game.nes");
  StartOn(cart);
  // No box stands before the picture: the game runs, and the title says why
  // it is silent.
  EXPECT_TRUE(headless::Boxes().empty());
  EXPECT_EQ(headless::WindowTitle(MainWindow),
            "Corvane - game.nes - no sound: no sound device (headless)");
  WaitForFrames(3);
  EXPECT_EQ(Sound.load(), 1u);
  headless::OpenMenu(MainWindow, 1);
  EXPECT_TRUE(headless::IsChecked(MainWindow, IDM_SOUND));
  // A Reset tries again and does not say it again.
  headless::ChooseCommand(MainWindow, IDM_RESET);
  EXPECT_EQ(headless::WindowTitle(MainWindow), "Corvane - game.nes");
  EXPECT_TRUE(headless::Boxes().empty());
  headless::OpenMenu(MainWindow, 0);
  headless::ChooseCommand(MainWindow, IDM_EXIT);
  headless::PumpMessages();
  std::ifstream in(RegistryFilePath());
  std::string registry((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(registry.find("\"Sound\"=dword:00000001"), std::string::npos) << registry;

  // The next start, with a device that works, has sound.
  UseHeadlessBackend();
  Sound = 0;
  StartOn(cart);
  EXPECT_EQ(Sound.load(), 1u);  // from the settings
  EXPECT_TRUE(SoundDeviceIsOpen());
  EXPECT_EQ(headless::WaveOpens(), 1);
}

TEST_F(DesktopTest, ASecondStartHandingOverAFileThatWillNotLoadEndsWithStatusOne) {
  int unsupported = -1;
  for (int n = 0; n < 256 && unsupported < 0; n++) {
    if (!FindMapperInit(n)) unsupported = n;
  }
  ASSERT_GE(unsupported, 0);
  CartSpec odd;
  odd.mapper = unsupported;
  std::string garbage = dir_ + "/garbage.nes";
  WriteFile(garbage, {'N', 'O', 'P', 'E'});
  const std::pair<std::string, int> cases[] = {
      {WriteLoopCart("good.nes"), 0},     {"", 0},
      {dir_ + "/missing.nes", 1},         {garbage, 1},
      {WriteLoopCart("odd.nes", odd), 1},
  };
  for (const auto& [path, status] : cases) {
    SCOPED_TRACE(path);
    UseHeadlessBackend();
    headless::SetSecondInstance(true);
    EXPECT_EQ(PlatformRunApplication(path, AppStartup, AppHandOver), status);
    // Handed to the first instance either way (it shows the box), and
    // nothing was started or shown here.
    EXPECT_EQ(headless::HandedOver(), std::vector<std::string>{path});
    EXPECT_EQ(headless::MainWindow(), nullptr);
    EXPECT_TRUE(headless::Boxes().empty());
  }
}

}  // namespace
