// The shell: start-up, the emulation states and every menu command.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/savefile.h"
#include "mappers/mapper.h"
#include "tests/wm50/app_fixture.h"

namespace {

using namespace std::chrono_literals;
using State = EmulationState;

// Drives the shell through the headless backend, from start-up to exit, and judges it by the
// emulation state, the recorded message boxes, the open devices and the files on disk. StartOn
// brings up a cartridge, then menu commands and window messages act on it. Opening a menu pauses
// the emulation thread, so tests open one before they fill or compare SaveRam, and commands such
// as the toggles set it running again. A stop writes the save and the settings, which the reset
// and exit tests rely on. Posted messages take effect only when the test pumps them.
int UnsupportedMapperNumber() {
  for (int n = 0; n < 256; n++) {
    if (!FindMapperInit(n)) return n;
  }
  return -1;
}

// Icon, text and title must all match, and the text in full, so a box with the right words under
// another title or icon does not count.
bool HasBox(BoxIcon icon, const std::string& text) {
  for (const auto& b : headless::Boxes()) {
    if (b.icon == icon && b.text == text && b.title == "Corvane") return true;
  }
  return false;
}

// The load warning: the handheld's text (or, for a file that cannot be
// read at all, that it cannot be opened), then the path and the reason.
std::string LoadWarning(const std::string& path, const std::string& reason) {
  return "未対応のファイルです\n" + path + ": " + reason;
}
std::string OpenWarning(const std::string& path, const std::string& reason) {
  return "ﾌｧｲﾙを開けません\n" + path + ": " + reason;
}

// Gives an empty string when the file does not exist, so a search for a value in it then fails as
// it should.
std::string RegistryText() {
  std::ifstream in(RegistryFilePath());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using ShellTest = AppTest;

TEST_F(ShellTest, StartsOnTheCommandLinePathWithItsWindowAndMenuBar) {
  StartOn(WriteLoopCart("game.nes"));
  // A path on the command line must bypass the file chooser altogether.
  EXPECT_EQ(headless::OpenFileDialogsShown(), 0);
  WindowHandle w = headless::MainWindow();
  ASSERT_EQ(w, MainWindow);
  // The title carries only the file name, not the directory that WriteLoopCart put it in.
  EXPECT_EQ(headless::WindowTitle(w), "Corvane - game.nes");
  auto buttons = headless::MenuBarButtons(w);
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_EQ(buttons[0].label, "ﾌｧｲﾙ");
  EXPECT_TRUE(buttons[0].dropDown);
  EXPECT_EQ(buttons[1].label, "ｵﾌﾟｼｮﾝ");
  EXPECT_TRUE(buttons[1].dropDown);
  EXPECT_EQ(buttons[2].label, "ﾚｼﾞｭｰﾑ");
  // Resume is a plain button that sends its command directly; the other two open menus.
  EXPECT_FALSE(buttons[2].dropDown);
  EXPECT_EQ(buttons[2].command, IDM_RESUME);
  const std::pair<int, const char*> labels[] = {
      {IDM_VERSION, "ﾊﾞｰｼﾞｮﾝ"}, {IDM_PROPERTIES, "ﾌﾟﾛﾊﾟﾃｨ"}, {IDM_RESET, "ﾘｾｯﾄ"},
      {IDM_EXIT, "終了"},       {40019, "8"},               {40020, "10"},
      {IDM_KEYCONFIG, "ｷｰ設定"}, {IDM_SOUND, "ｻｳﾝﾄﾞ"},     {IDM_CLIP, "画面ｸﾘｯﾌﾟ"},
  };
  for (const auto& [id, label] : labels) EXPECT_EQ(headless::CommandLabel(w, id), label) << id;
  EXPECT_TRUE(GXDisplayIsOpen());
  EXPECT_EQ(GXInputOpenCount(), 1);
}

TEST_F(ShellTest, WithoutAPathTheFileChooserPicksTheCartridge) {
  std::string path = WriteLoopCart("chosen.nes");
  headless::SetOpenFileAnswer(path);
  StartOn("");
  EXPECT_EQ(headless::OpenFileDialogsShown(), 1);
  EXPECT_EQ(AppCartridgePath, path);
  auto filters = headless::LastFileFilters();
  ASSERT_EQ(filters.size(), 3u);
  EXPECT_EQ(filters[0].pattern, "*.nes;*.zip;*.gz");  // archives beside the images
  EXPECT_EQ(filters[1].name, "NES files (*.nes)");
  EXPECT_EQ(filters[1].pattern, "*.nes");
  EXPECT_EQ(filters[2].name, "All files (*.*)");
  EXPECT_EQ(filters[2].pattern, "*.*");
}

TEST_F(ShellTest, AFailedStartEndsWithoutEmulationOrSavedSettings) {
  std::string garbage = dir_ + "/garbage.nes";
  WriteFile(garbage, {'N', 'O', 'P', 'E'});
  std::string missing = dir_ + "/missing.nes";
  struct Case {
    const char* name;
    std::string path;
    std::string box;  // "" when none
    int status;
  } cases[] = {
      {"cancelled chooser", "", "", 0},
      {"not a cartridge", garbage, LoadWarning(garbage, LoadErrorText(LoadError::NotCartridge)), 1},
      {"missing file", missing, OpenWarning(missing, LoadErrorText(LoadError::FileNotFound)), 1},
      {"a folder", dir_, OpenWarning(dir_, "not a regular file (a folder)"), 1},
      {"path too long", std::string(kMaxCartridgePath, 'x'), "未対応のファイルです", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UseHeadlessBackend();
    EXPECT_FALSE(AppStartup(c.path));
    EXPECT_EQ(CurrentEmulationState(), State::None);
    EXPECT_EQ(headless::MainWindow(), nullptr);
    EXPECT_FALSE(GXDisplayIsOpen());
    EXPECT_EQ(GXInputOpenCount(), 0);
    EXPECT_EQ(headless::Boxes().size(), c.box.empty() ? 0u : 1u);
    if (!c.box.empty()) {
      EXPECT_TRUE(HasBox(BoxIcon::Warning, c.box));
    }
    EXPECT_EQ(StartupExitStatus(), c.status);
    EXPECT_FALSE(std::filesystem::exists(RegistryFilePath()));
  }
}

TEST_F(ShellTest, AnUnsupportedBoardIsToldInOneBox) {
  Sound = 1;  // no sound device may stay open behind the failed load
  int mapper = UnsupportedMapperNumber();
  ASSERT_GE(mapper, 0);
  CartSpec shape;
  shape.mapper = mapper;
  std::string path = WriteLoopCart("odd.nes", shape);
  EXPECT_FALSE(AppStartup(path));
  auto boxes = headless::Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].icon, BoxIcon::Warning);
  EXPECT_EQ(boxes[0].text, LoadWarning(path, "unsupported board " + std::to_string(mapper)));
  EXPECT_EQ(StartupExitStatus(), 1);
  EXPECT_FALSE(SoundDeviceIsOpen());
}

TEST_F(ShellTest, PauseEventsHaltTheThreadUntilResume) {
  StartOn(WriteLoopCart("game.nes"));
  WindowHandle w = MainWindow;
  // Index 8 is the Exit function. It has no key by default, so the last case needs one assigned
  // here.
  KeyMap[8] = 'P';
  struct Case {
    const char* name;
    std::function<void()> pause;
  } cases[] = {
      {"menu opened and closed", [&] { headless::OpenMenu(w, 0); }},
      {"tap on the screen", [&] { headless::SendMessage(w, WM_LBUTTONDOWN); }},
      {"focus lost", [&] { headless::SendMessage(w, WM_KILLFOCUS); }},
      {"Exit key held",
       [&] {
         PlatformKeyEvent('P', true);
         // The key is held until a message is waiting, since a release straight after the press
         // could come before the key was noticed. The assertion leaves only this lambda; the state
         // check after it then fails.
         ASSERT_TRUE(WaitUntil([] { return headless::QueuedMessages() > 0; }));
         PlatformKeyEvent('P', false);
         // The queued message is what pauses the emulation, and it is handled only here.
         headless::PumpMessages();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.pause();
    EXPECT_EQ(CurrentEmulationState(), State::Paused);
    // The count also proves that Resume opens the input exactly once: one open too many would
    // still leave 1 here in the next case.
    EXPECT_EQ(GXInputOpenCount(), 0);  // the buttons are handed back
    EXPECT_TRUE(StandsStill());
    headless::PressMenuBarButton(w, 2);  // Resume
    EXPECT_EQ(CurrentEmulationState(), State::Running);
    EXPECT_EQ(GXInputOpenCount(), 1);
    // The state alone could say Running with a stuck thread, so frames must really go by.
    WaitForFrames(2);
  }
  // Resume while running changes nothing (no second input open).
  headless::ChooseCommand(w, IDM_RESUME);
  // Choosing Resume twice must not open the input twice, since one close at the next pause would
  // then leave it open.
  EXPECT_EQ(GXInputOpenCount(), 1);
  EXPECT_EQ(CurrentEmulationState(), State::Running);
}

TEST_F(ShellTest, OpeningAMenuSetsTheCheckMarks) {
  StartOn(WriteLoopCart("game.nes"));
  WindowHandle w = MainWindow;
  headless::OpenMenu(w, 1);
  EXPECT_TRUE(headless::IsChecked(w, IDM_FRAMESKIP_0));
  EXPECT_FALSE(headless::IsChecked(w, IDM_SOUND));
  EXPECT_FALSE(headless::IsChecked(w, IDM_CLIP));
  headless::ChooseCommand(w, IDM_CLIP);
  // The marks are brought up to date when a menu opens, so each command is followed by another
  // opening before anything is checked.
  headless::OpenMenu(w, 1);
  headless::ChooseCommand(w, IDM_SOUND);
  headless::OpenMenu(w, 1);
  EXPECT_TRUE(headless::IsChecked(w, IDM_SOUND));
  EXPECT_TRUE(headless::IsChecked(w, IDM_CLIP));
  headless::ChooseCommand(w, IDM_CLIP);
  headless::OpenMenu(w, 1);
  EXPECT_FALSE(headless::IsChecked(w, IDM_CLIP));  // cleared, not left from before
  EXPECT_TRUE(headless::IsChecked(w, IDM_SOUND));
}

TEST_F(ShellTest, FrameSkipItemsSetTheirPositionAndResume) {
  StartOn(WriteLoopCart("game.nes"));
  WindowHandle w = MainWindow;
  // The labels are not the stored values: FrameSkip holds the position in this list, so the item
  // "8" stores 6.
  const char* labels[] = {"0", "1", "2", "3", "4", "5", "8", "10"};
  for (int i = 0; i < 8; i++) {
    SCOPED_TRACE(labels[i]);
    headless::OpenMenu(w, 1);
    headless::ChooseCommand(w, IDM_FRAMESKIP_0 + i);
    EXPECT_EQ(CurrentEmulationState(), State::Running);
    // Opened again both to refresh the marks and to pause the emulation while the setting is read.
    headless::OpenMenu(w, 1);
    EXPECT_EQ(FrameSkip, i);  // "8" sets 6 and "10" sets 7
    // Checks all eight items, so the mark of the previous choice must have been cleared as well as
    // the new one set.
    for (int j = 0; j < 8; j++) EXPECT_EQ(headless::IsChecked(w, IDM_FRAMESKIP_0 + j), i == j);
    headless::ChooseCommand(w, IDM_RESUME);
  }
  // The skip counter starts afresh (seen with the machine stopped, where no
  // frame can move it on).
  StopEmulation();
  // A non-zero value left over from an earlier setting, so that the reset to 0 shows.
  FrameSkipCount = 5;
  // The command still takes effect with the emulation stopped.
  headless::ChooseCommand(w, IDM_FRAMESKIP_0 + 1);
  EXPECT_EQ(FrameSkipCount, 0);
  EXPECT_EQ(FrameSkip, 1);
}

TEST_F(ShellTest, ToggleCommandsFlipTheirSettingAndResume) {
  StartOn(WriteLoopCart("game.nes"));
  WindowHandle w = MainWindow;
  headless::OpenMenu(w, 1);
  headless::ChooseCommand(w, IDM_CLIP);
  EXPECT_EQ(Clip, 1);
  EXPECT_EQ(CurrentEmulationState(), State::Running);
  headless::OpenMenu(w, 1);
  headless::ChooseCommand(w, IDM_CLIP);
  EXPECT_EQ(Clip, 0);

  headless::OpenMenu(w, 1);
  headless::ChooseCommand(w, IDM_SOUND);
  EXPECT_EQ(Sound.load(), 1u);
  // The toggle acts on the device at once: it opens when sound goes on and is closed again when
  // sound goes off, without a reset.
  EXPECT_TRUE(SoundDeviceIsOpen());
  EXPECT_EQ(CurrentEmulationState(), State::Running);
  headless::OpenMenu(w, 1);
  headless::ChooseCommand(w, IDM_SOUND);
  EXPECT_EQ(Sound.load(), 0u);
  EXPECT_FALSE(SoundDeviceIsOpen());
  EXPECT_EQ(CurrentEmulationState(), State::Running);
}

TEST_F(ShellTest, VersionAndPropertiesBoxes) {
  CartSpec shape;
  // PRG banks are 16 KB and CHR banks 8 KB, so the box must show 2 x 16 = 32KB and 1 x 8 = 8KB.
  shape.prg_count = 2;
  shape.chr_count = 1;
  shape.vertical = true;
  shape.battery = true;
  StartOn(WriteLoopCart("game.nes", shape));
  WindowHandle w = MainWindow;
  headless::OpenMenu(w, 0);
  headless::ChooseCommand(w, IDM_VERSION);
  // The menu is opened again as a user would have to, since each command closes it and resumes the
  // emulation.
  headless::OpenMenu(w, 0);
  headless::ChooseCommand(w, IDM_PROPERTIES);
  EXPECT_EQ(CurrentEmulationState(), State::Running);
  auto boxes = headless::Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].icon, BoxIcon::Information);
  // Only the opening lines are pinned; the text after them may change without breaking the test.
  EXPECT_EQ(boxes[0].text.rfind("Corvane v0.97J\nA portable NES emulator\n", 0), 0u);
  EXPECT_EQ(boxes[1].icon, BoxIcon::Information);
  EXPECT_EQ(boxes[1].text,
            "Mapper\t0\nPRG ROM\t32KB\nCHR ROM\t8KB\nMirroring\tV\nSRAM\t\tYes\n4 Screen\tNo\n"
            "Trainer\t\tNo");
}

TEST_F(ShellTest, PropertiesShowEachHeaderBitInItsOwnRow) {
  // Only the trainer bit set: a swap of any two of the three rows shows.
  CartSpec shape;
  // Two banks of 8 KB give 16KB, unlike the 8KB of the test above, so a fixed figure in the box
  // would be noticed.
  shape.chr_count = 2;
  shape.trainer = true;
  StartOn(WriteLoopCart("game.nes", shape));
  headless::OpenMenu(MainWindow, 0);
  headless::ChooseCommand(MainWindow, IDM_PROPERTIES);
  auto boxes = headless::Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "Mapper\t0\nPRG ROM\t32KB\nCHR ROM\t16KB\nMirroring\tH\nSRAM\t\tNo\n4 Screen\tNo\n"
            "Trainer\t\tYes");
}

TEST_F(ShellTest, PropertiesShowTheBoardNumberOfANewerFormatHeader) {
  // Bytes 12-15 set: an older header would read board 14 here.
  CartSpec shape;
  // 30 is 0x1E, split in the header: the low digit 0xE is in byte 6 and the 1 in the upper half of
  // byte 7. A reader that distrusts byte 7 is left with 14.
  shape.mapper = 30;
  shape.chr_count = 0;
  std::string path = WriteLoopCart("newer.nes", shape);
  std::vector<u8> bytes = ReadFileBytes(path);
  // Bits 2 and 3 of byte 7 holding the value 2 mark the NES 2.0 format. The bit is added with |=
  // because the upper half of the byte holds part of the board number.
  bytes[7] |= 0x08;
  // A non-zero byte in this range is what makes a reader of the older format ignore byte 7.
  bytes[13] = 0x01;
  WriteFile(path, bytes);
  StartOn(path);
  headless::OpenMenu(MainWindow, 0);
  headless::ChooseCommand(MainWindow, IDM_PROPERTIES);
  auto boxes = headless::Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text.rfind("Mapper\t30\nPRG ROM\t32KB\nCHR ROM\t0KB\n", 0), 0u)
      << boxes[0].text;
}

TEST_F(ShellTest, ResetReloadsTheFileAndReadsTheSaveAgain) {
  CartSpec shape;
  shape.battery = true;
  std::string path = WriteLoopCart("game.nes", shape);
  StartOn(path);
  WindowHandle w = MainWindow;
  // Pauses the emulation thread so that it does not run while SaveRam is being filled.
  headless::OpenMenu(w, 0);
  // A pattern that differs from byte to byte, as in 40 * 7 = 280, which is stored as 24. Cleared
  // memory or a shift by one byte cannot pass for it.
  for (u32 i = 0; i < kSaveRamSize; i++) SaveRam[i] = u8(i * 7);
  // The file on disk changes: the reset must load it afresh.
  shape.chr_count = 2;
  // Same path, but with two CHR banks, so the header shows whether the reset read the file or
  // reused what was in memory.
  WriteLoopCart("game.nes", shape);
  headless::ChooseCommand(w, IDM_RESET);
  EXPECT_EQ(CurrentEmulationState(), State::Running);
  EXPECT_EQ(CartHeader.chr_count, 2);
  headless::OpenMenu(w, 0);
  // The bytes can be here only if the stop inside the reset wrote them and the new load read them
  // back. ASSERT ends the test at the first wrong byte instead of reporting each one.
  for (u32 i = 0; i < kSaveRamSize; i++) ASSERT_EQ(SaveRam[i], u8(i * 7)) << i;
  EXPECT_TRUE(std::filesystem::exists(SaveFilePath(path.c_str())));
}

// A reload that fails must lose neither the save nor the settings, and
// leaves a window in which only Exit does anything.
TEST_F(ShellTest, AFailedResetKeepsTheSaveAndTheSettings) {
  CartSpec shape;
  shape.battery = true;
  std::string path = WriteLoopCart("game.nes", shape);
  StartOn(path);
  WindowHandle w = MainWindow;
  headless::OpenMenu(w, 1);
  headless::ChooseCommand(w, IDM_FRAMESKIP_0 + 3);
  headless::OpenMenu(w, 1);
  headless::ChooseCommand(w, IDM_CLIP);
  headless::OpenMenu(w, 0);
  // Byte 0 becomes 0x5A, so the pattern differs from cleared memory at the very start.
  for (u32 i = 0; i < kSaveRamSize; i++) SaveRam[i] = u8(i ^ 0x5A);
  CartImage broken = MakeCart(shape);
  // The 16 header bytes stay whole and still claim full banks, but only 100 bytes follow. The load
  // therefore gets past the signature and fails as Truncated.
  broken.bytes.resize(16 + 100);  // shorter than its header claims
  WriteFile(path, broken.bytes);
  headless::ChooseCommand(w, IDM_RESET);

  EXPECT_EQ(CurrentEmulationState(), State::None);
  EXPECT_TRUE(HasBox(BoxIcon::Warning, LoadWarning(path, LoadErrorText(LoadError::Truncated))));
  // The chosen values must outlast the failed reload, because the exit further down writes the
  // settings again.
  EXPECT_EQ(FrameSkip, 3);
  EXPECT_EQ(Clip, 1);
  // The load warning is already among the boxes, so the commands below are judged by whether the
  // counts change.
  size_t boxes = headless::Boxes().size();
  int inputs = GXInputOpenCount();
  headless::OpenMenu(w, 0);
  headless::ChooseCommand(w, IDM_PROPERTIES);
  headless::ChooseCommand(w, IDM_RESUME);
  EXPECT_EQ(headless::Boxes().size(), boxes);
  EXPECT_EQ(GXInputOpenCount(), inputs);
  EXPECT_EQ(CurrentEmulationState(), State::None);

  // Exit has to work without a cartridge, and must not store over the save that the reset's stop
  // wrote.
  headless::ChooseCommand(w, IDM_EXIT);
  headless::PumpMessages();
  EXPECT_FALSE(headless::WindowAlive(w));
  std::vector<u8> expected(kSaveRamSize);
  for (u32 i = 0; i < kSaveRamSize; i++) expected[i] = u8(i ^ 0x5A);
  // The save written by the reset's stop is still the one on disk.
  WriteFile(path, MakeCart(shape).bytes);
  // Loaded directly, not through the shell, so that SaveRam is filled from the file on disk. The
  // sound cartridge was put back because the broken one would not load.
  ASSERT_EQ(LoadCartridge(path.c_str()), 0);
  LoadSaveRam();
  EXPECT_EQ(std::vector<u8>(SaveRam, SaveRam + kSaveRamSize), expected);
  EXPECT_NE(RegistryText().find("\"FrameSkip\"=dword:00000003"), std::string::npos);
  EXPECT_NE(RegistryText().find("\"Clip\"=dword:00000001"), std::string::npos);
}

TEST_F(ShellTest, ExitStopsClosesAndWritesEverything) {
  CartSpec shape;
  shape.battery = true;
  std::string path = WriteLoopCart("game.nes", shape);
  StartOn(path);
  WindowHandle w = MainWindow;
  // Taken after the start, so that only the writes caused by Exit are counted.
  int writesBefore = RegistryWriteCount();
  headless::OpenMenu(w, 0);
  headless::ChooseCommand(w, IDM_EXIT);
  // Exit stops the emulation while the command is handled; the window goes later, when the posted
  // message is pumped.
  EXPECT_EQ(CurrentEmulationState(), State::None);
  EXPECT_TRUE(headless::WindowAlive(w));  // WM_CLOSE is posted, not sent
  headless::PumpMessages();
  EXPECT_FALSE(headless::WindowAlive(w));
  EXPECT_TRUE(headless::QuitPosted());
  EXPECT_EQ(headless::QuitCode(), 0);
  EXPECT_FALSE(GXDisplayIsOpen());
  EXPECT_EQ(GXInputOpenCount(), 0);
  // Three saves of the settings (two stops and the window's end), each
  // writing both keys and the desktop's own.
  EXPECT_EQ(RegistryWriteCount() - writesBefore, 9);
  std::string text = RegistryText();
  for (const char* name : {"\"FrameSkip\"", "\"Sound\"", "\"Clip\"", "\"A\"", "\"B\"",
                           "\"Select\"", "\"Start\"", "\"Up\"", "\"Down\"", "\"Left\"",
                           "\"Right\"", "\"Exit\""}) {
    EXPECT_NE(text.find(name), std::string::npos) << name;
  }
  EXPECT_TRUE(std::filesystem::exists(SaveFilePath(path.c_str())));
}

TEST_F(ShellTest, AStoreThatFailsIsReported) {
  CartSpec shape;
  shape.battery = true;
  std::string path = WriteLoopCart("game.nes", shape);
  StartOn(path);
  // A directory appears where the save file would go: it cannot be written.
  std::filesystem::create_directories(SaveFilePath(path.c_str()));
  // The directory was made after the start, so the load found no save there and this stop is the
  // first to run into it.
  StopEmulation();
  bool reported = false;
  for (const auto& b : headless::Boxes()) {
    // One box must hold all of it: the Japanese words for "save file", the path, and the system's
    // reason for a write to a directory.
    if (b.icon == BoxIcon::Error && b.text.find("セーブファイル") != std::string::npos &&
        b.text.find(SaveFilePath(path.c_str())) != std::string::npos &&
        b.text.find(std::strerror(EISDIR)) != std::string::npos) {
      reported = true;
    }
  }
  EXPECT_TRUE(reported);
}

// A save that exists but cannot be read (here a read that fails part-way)
// is never stored over: one box names the file and the reason, and the
// save is untouched by Exit.
TEST_F(ShellTest, ASaveThatCannotBeReadIsToldAndKept) {
  CartSpec shape;
  shape.battery = true;
  std::string path = WriteLoopCart("game.nes", shape);
  const std::string save = SaveFilePath(path.c_str());
  // On Linux this file opens normally, but a read at its start fails with EIO because nothing is
  // mapped at address 0. That gives a save that exists and opens yet cannot be read.
  std::filesystem::create_symlink("/proc/self/mem", save);
  StartOn(path);
  // Counted rather than flagged, so that a second box for the same failure makes the test fail.
  int told = 0;
  for (const auto& b : headless::Boxes()) {
    if (b.icon == BoxIcon::Warning && b.text.find(save) != std::string::npos &&
        b.text.find(std::strerror(EIO)) != std::string::npos) {
      told++;
    }
  }
  EXPECT_EQ(told, 1);
  StopEmulation();
  // A store that replaced the file, for example by renaming a new one over it, would leave a
  // regular file here instead of the link.
  EXPECT_TRUE(std::filesystem::is_symlink(save));
  EXPECT_EQ(std::filesystem::read_symlink(save), "/proc/self/mem");
}

TEST_F(ShellTest, ResetAndExitWhilePausedFinishPromptly) {
  StartOn(WriteLoopCart("game.nes"));
  WindowHandle w = MainWindow;
  headless::OpenMenu(w, 0);
  ASSERT_EQ(CurrentEmulationState(), State::Paused);
  // The clock starts with the thread already paused, which is the case in question: a stop that
  // waited for a paused thread without waking it would hang.
  auto start = std::chrono::steady_clock::now();
  headless::ChooseCommand(w, IDM_RESET);
  EXPECT_EQ(CurrentEmulationState(), State::Running);
  WaitForFrames(2);
  headless::OpenMenu(w, 0);
  headless::ChooseCommand(w, IDM_EXIT);
  headless::PumpMessages();
  EXPECT_EQ(CurrentEmulationState(), State::None);
  // A generous limit that also covers the two frames in between; it is there to tell a prompt
  // finish from a long wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

// The emulation thread blocked in the wait for a free sound buffer (the
// device returns none) must not hold up a reset or the exit.
TEST_F(ShellTest, ResetAndExitWhileWaitingForASoundBufferFinishPromptly) {
  Sound = 1;
  std::string path = WriteLoopCart("game.nes");
  // Settings say sound on, so the reloads keep it on.
  SaveSettings();
  StartOn(path);
  WindowHandle w = MainWindow;
  ASSERT_TRUE(SoundDeviceIsOpen());
  // With all the buffers queued at the device and none coming back, the emulation thread has
  // nowhere to put its next sound.
  ASSERT_TRUE(WaitUntil([] { return headless::WaveQueued() == kSoundBuffers; }));
  // Once it has finished the frame in hand (its sampler takes the frame into
  // the rewind ring) the thread waits for the device and stands still.
  EXPECT_TRUE(WaitUntil([] { return StandsStill(); }, 2000ms));

  auto start = std::chrono::steady_clock::now();
  headless::ChooseCommand(w, IDM_RESET);
  // Kept under a second, so that a stop which sat out a long wait for the device would show.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms);
  EXPECT_EQ(CurrentEmulationState(), State::Running);
  // The reset started a new thread with free buffers. Waiting for them to fill again brings it to
  // the same blocked state before the exit is timed.
  ASSERT_TRUE(WaitUntil([] { return headless::WaveQueued() == kSoundBuffers; }));

  start = std::chrono::steady_clock::now();
  headless::OpenMenu(w, 0);  // the pause, too, does not wait for the device
  headless::ChooseCommand(w, IDM_EXIT);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms);
  EXPECT_EQ(CurrentEmulationState(), State::None);
  // The device must be closed although it still held all its buffers when the exit began.
  EXPECT_FALSE(SoundDeviceIsOpen());
}

}  // namespace

namespace {

TEST_F(ShellTest, SoftResetRestartsTheProgramKeepingRamAndSpriteLimitIsAKeptOption) {
  // At reset: INC $0300, then an endless loop. Work RAM outlives the reset
  // button, so the count goes on; Reset (a reload) starts it afresh.
  CartImage image = MakeCart({});
  image.PutAtCpu(0x8000, {0xEE, 0x00, 0x03, 0x4C, 0x03, 0x80});
  image.SetVectors(0x8000, 0x8000, 0x8000);
  std::string path = dir_ + "/counter.nes";
  WriteFile(path, image.bytes);
  StartOn(path);
  WindowHandle w = MainWindow;
  EXPECT_EQ(headless::CommandLabel(w, IDM_SOFT_RESET), "ｿﾌﾄﾘｾｯﾄ");
  // Work RAM is read only while the emulation thread stands (a click on the
  // picture pauses, Escape resumes).
  auto pausedCount = [&] {
    headless::SendMessage(w, WM_LBUTTONDOWN);
    EXPECT_EQ(CurrentEmulationState(), State::Paused);
    u8 count = WorkRam[0x300];
    headless::SendMessage(w, WM_KEYDOWN, 0x1B, 0);
    return count;
  };
  WaitForFrames(2);
  u8 before = pausedCount();
  headless::OpenMenu(w, 0);
  headless::ChooseCommand(w, IDM_SOFT_RESET);
  EXPECT_EQ(CurrentEmulationState(), State::Running);
  WaitForFrames(3);
  EXPECT_EQ(pausedCount(), u8(before + 1));  // once per press

  EXPECT_TRUE(SpriteLimit);
  headless::OpenMenu(w, 1);
  EXPECT_TRUE(headless::IsChecked(w, IDM_SPRITE_LIMIT));
  headless::ChooseCommand(w, IDM_SPRITE_LIMIT);
  EXPECT_FALSE(SpriteLimit);
  EXPECT_EQ(CurrentEmulationState(), State::Running);
  headless::OpenMenu(w, 0);
  headless::ChooseCommand(w, IDM_EXIT);
  headless::PumpMessages();
  EXPECT_NE(RegistryText().find("\"SpriteLimit\"=dword:00000000"), std::string::npos);
  SpriteLimit = true;
  LoadSettings();
  EXPECT_FALSE(SpriteLimit);
  SpriteLimit = true;
}

}  // namespace
