// Play aids: a frame at a time while paused, the volume, and the slot menu
// that says when each state was saved.
#include <fstream>
#include <regex>

#include "tests/wm50/app_fixture.h"

namespace {

using PlayAidsTest = AppTest;
using State = EmulationState;

TEST_F(PlayAidsTest, FrameAdvanceRunsOneFrameAndStaysPaused) {
  StartOn(WriteLoopCart("game.nes"));
  WindowHandle w = MainWindow;
  EXPECT_FALSE(FrameAdvance());  // running: nothing to step
  headless::SendMessage(w, WM_LBUTTONDOWN);
  ASSERT_TRUE(StandsStill());
  for (int step = 1; step <= 3; step++) {
    std::uint64_t before = FramesSampled.load();
    if (step == 2) {
      headless::SendMessage(w, WM_KEYDOWN, kFrameAdvanceKey, 0);  // F6
    } else if (step == 3) {
      headless::OpenMenu(w, 0);
      headless::ChooseCommand(w, IDM_FRAME_ADVANCE);
    } else {
      ASSERT_TRUE(FrameAdvance());
    }
    EXPECT_EQ(FramesSampled.load(), before + 1) << step;
    EXPECT_EQ(CurrentEmulationState(), State::Paused);
    EXPECT_TRUE(StandsStill());
    EXPECT_FALSE(GXIsSuspended());  // the stepped picture is not dimmed
    EXPECT_EQ(headless::WindowTitle(w), "Corvane - game.nes (paused)");
  }
  headless::PressMenuBarButton(w, 2);
  EXPECT_EQ(CurrentEmulationState(), State::Running);
}

TEST_F(PlayAidsTest, TheVolumeScalesEverySampleAndIsKept) {
  Sound = 1;
  AppSoundOpen(735, 44100);
  // Silence is 128: a loud sample comes nearer to it, a quiet one stays.
  std::vector<u8> loud(735, 228);
  loud[200] = 28;
  loud[300] = 128;
  for (u32 volume : {100u, 50u, 25u}) {
    Volume = volume;
    headless::WaveAutoComplete(true);
    AppSoundWrite(735, loud.data());
    std::vector<u8> played = headless::WaveLastBuffer();
    ASSERT_EQ(played.size(), 735u);
    EXPECT_EQ(played[100], u8(128 + 100 * volume / 100)) << volume;
    EXPECT_EQ(played[200], u8(128 - 100 * volume / 100)) << volume;
    EXPECT_EQ(played[300], 128) << volume;
  }
  CloseSoundDevice();
  StartOn(WriteLoopCart("game.nes"));
  headless::OpenMenu(MainWindow, 1);
  headless::ChooseCommand(MainWindow, IDM_VOLUME_0 + 1);  // 75%
  EXPECT_EQ(Volume.load(), 75u);
  headless::OpenMenu(MainWindow, 1);
  EXPECT_TRUE(headless::IsChecked(MainWindow, IDM_VOLUME_0 + 1));
  EXPECT_FALSE(headless::IsChecked(MainWindow, IDM_VOLUME_0));
  headless::ChooseCommand(MainWindow, IDM_EXIT);
  headless::PumpMessages();
  std::ifstream in(RegistryFilePath());
  std::string registry((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(registry.find("\"Volume\"=dword:0000004b"), std::string::npos) << registry;
  Volume = 100;
  LoadSettings();
  EXPECT_EQ(Volume.load(), 75u);
  Volume = 100;
}

TEST_F(PlayAidsTest, TheSlotMenuSaysWhichSlotsHoldAStateAndWhen) {
  StartOn(WriteLoopCart("game.nes"));
  WindowHandle w = MainWindow;
  SelectStateSlot(2);
  SaveStateToSlot();
  headless::OpenMenu(w, 0);
  std::string filled = headless::CommandLabel(w, IDM_STATE_SLOT_0 + 2);
  EXPECT_TRUE(std::regex_match(filled, std::regex("2  20[0-9]{2}-[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9]")))
      << filled;
  EXPECT_EQ(headless::CommandLabel(w, IDM_STATE_SLOT_0 + 3), "3  -");
  EXPECT_TRUE(headless::IsChecked(w, IDM_STATE_SLOT_0 + 2));
  EXPECT_EQ(SlotLabel(2), filled);
}

}  // namespace

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(RecordingTextTest, LinesAreTheRunnersButtonScript) {
  EXPECT_EQ(RecordingText({{0, 0}, {5, 0x81}, {9, 0x100}, {10, 0x0C}}, 12, "game.nes", ""),
            "# Buttons of pad 1 recorded by Corvane from game.nes\n"
            "# corvane-headless --frames 12 --input THIS_FILE CARTRIDGE\n"
            "0 -\n5 A+Right\n9 Reset\n10 Select+Start\n");
  // With battery RAM, the run starts from the one written beside.
  EXPECT_NE(RecordingText({{0, 0}}, 1, "game.nes", "game-1.sav")
                .find("--frames 1 --no-save --import-sav game-1.sav --input"),
            std::string::npos);
}

TEST_F(PlayAidsTest, ARecordingStartsAfreshAndKeepsEveryChangeOfTheButtons) {
  KeyMap[0] = 0x58;  // X: A
  std::string cart = WriteLoopCart("game.nes");
  StartOn(cart);
  WindowHandle w = MainWindow;
  WaitForFrames(20);
  headless::OpenMenu(w, 0);
  headless::ChooseCommand(w, IDM_RECORD);
  EXPECT_TRUE(IsRecording());
  EXPECT_EQ(CurrentEmulationState(), State::Running);
  WaitForFrames(5);
  PlatformKeyEvent(0x58, true);
  WaitForFrames(5);
  PlatformKeyEvent(0x58, false);
  WaitForFrames(5);
  headless::OpenMenu(w, 0);
  headless::ChooseCommand(w, IDM_SOFT_RESET);
  WaitForFrames(5);
  headless::OpenMenu(w, 0);
  EXPECT_TRUE(headless::IsChecked(w, IDM_RECORD));
  headless::ChooseCommand(w, IDM_RECORD);
  EXPECT_FALSE(IsRecording());
  EXPECT_EQ(CurrentEmulationState(), State::Running);

  std::string title = headless::WindowTitle(w);
  const std::string note = "Corvane - game.nes - recorded to ";
  ASSERT_EQ(title.rfind(note, 0), 0u) << title;
  std::string path = title.substr(note.size());
  EXPECT_EQ(path.rfind(dir_ + "/game-", 0), 0u) << path;
  std::string text = ReadText(path);
  // From frame 0 of the fresh start: nothing, A for a while, nothing, the
  // reset button for one frame, nothing.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      text, m, std::regex("\n0 -\n([0-9]+) A\n([0-9]+) -\n([0-9]+) Reset\n([0-9]+) -\n$")))
      << text;
  int a = std::stoi(m[1]), released = std::stoi(m[2]), reset = std::stoi(m[3]),
      after = std::stoi(m[4]);
  EXPECT_GE(a, 5);
  EXPECT_GE(released - a, 5);
  EXPECT_GE(reset - released, 5);
  EXPECT_EQ(after, reset + 1);
  std::smatch frames;
  ASSERT_TRUE(std::regex_search(text, frames, std::regex("--frames ([0-9]+) ")));
  EXPECT_GT(std::stoi(frames[1]), after);
}

TEST_F(PlayAidsTest, ALoadedStateEndsTheRecordingWhereItWas) {
  StartOn(WriteLoopCart("game.nes"));
  WindowHandle w = MainWindow;
  SaveStateToSlot();
  headless::OpenMenu(w, 0);
  headless::ChooseCommand(w, IDM_RECORD);
  WaitForFrames(3);
  LoadStateFromSlot();
  ASSERT_TRUE(WaitUntil([] {
    headless::PumpMessages();
    return !IsRecording();
  }));
  std::string title = headless::WindowTitle(w);
  const std::string note = "Corvane - game.nes - recording ended (state loaded): ";
  ASSERT_EQ(title.rfind(note, 0), 0u) << title;
  EXPECT_NE(ReadText(title.substr(note.size())).find("\n0 -\n"), std::string::npos);
}

}  // namespace
