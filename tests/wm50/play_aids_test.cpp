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
  std::vector<u8> loud(735, 180), none(735, 0);
  for (u32 volume : {100u, 50u, 25u}) {
    Volume = volume;
    headless::WaveAutoComplete(true);
    AppSoundWrite(735, loud.data(), loud.data(), loud.data(), loud.data(), loud.data());
    std::vector<u8> played = headless::WaveLastBuffer();
    ASSERT_EQ(played.size(), 735u);
    EXPECT_EQ(played[100], u8(180 * volume / 100)) << volume;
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
