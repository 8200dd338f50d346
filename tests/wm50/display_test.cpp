// Opening the display and buttons, the frame copy and the button sample.
#include "tests/wm50/app_fixture.h"

namespace {

// Runs the display and input code against the headless backend. SetUp runs the base fixture first
// and then stores a new window in MainWindow; tests that draw or sample pad bits call
// OpenDisplayAndInput before they do so. Pixels go from FrameBuffer through AppPresentFrame to
// GXLastFrame, and keys from PlatformKeyEvent through KeyMap to AppSampleButtons. FrameBuffer,
// KeyMap and QuitFlag are shared globals that the tests write directly.
class DisplayTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    MainWindow = PlatformCreateWindow("Corvane", MainWindowProc);
  }
};

TEST_F(DisplayTest, UnusableDevicesAreRefusedWithTheirMessage) {
  struct Case {
    const char* name;
    GxSettings settings;
    const char* message;
  } cases[] = {
      {"display does not open", {true, false, {240, 320, 2, 480, 16, kfDirect | kfDirect565}},
       "GXOpenDisplayエラー"},
      {"landscape screen", {false, false, {320, 240, 2, 640, 16, kfDirect | kfDirect565}},
       "使用できない画面モードです"},
      {"not 16 bits", {false, false, {240, 320, 4, 960, 32, kfDirect | kfDirect565}},
       "使用できない画面モードです"},
      {"5-5-5 pixels", {false, false, {240, 320, 2, 480, 16, kfDirect | kfDirect555}},
       "使用できない画面モードです"},
      {"input does not open", {false, true, {240, 320, 2, 480, 16, kfDirect | kfDirect565}},
       "GXOpenInputエラー"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UseHeadlessBackend();
    SetGxSettings(c.settings);
    EXPECT_FALSE(OpenDisplayAndInput());
    auto boxes = headless::Boxes();
    // Exactly one box per round: one left over from the round before fails here, and the assert
    // keeps boxes[0] from being read in an empty list.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, BoxIcon::Warning);
    EXPECT_EQ(boxes[0].title, "Corvane");
    EXPECT_EQ(boxes[0].text, c.message);
  }
}

// Column x, row y of FrameBuffer lands at x - 8, y + 26, so (247, 239) shows at (239, 265). Red
// and green move up one bit while blue stays: 0x7FFF becomes 0xFFDF, and 0x83E0 loses its top bit
// to give 0x07C0.
TEST_F(DisplayTest, FramesAreCopiedBelowTheTitleRowsInFiveSixFive) {
  ASSERT_TRUE(OpenDisplayAndInput());
  for (auto& p : FrameBuffer) p = 0x0421;
  FrameBuffer[0 * kFrameWidth + 7] = 0x7FFF;    // column 7: not shown
  FrameBuffer[0 * kFrameWidth + 8] = 0x7FFF;    // first shown column
  FrameBuffer[0 * kFrameWidth + 9] = 0x001F;
  FrameBuffer[239 * kFrameWidth + 247] = 0x83E0;  // backdrop mark dropped
  FrameBuffer[239 * kFrameWidth + 248] = 0x7FFF;  // not shown
  AppPresentFrame();
  std::vector<std::uint16_t> screen = GXLastFrame();
  auto at = [&](int x, int y) { return screen[size_t(y) * 240 + size_t(x)]; };
  EXPECT_EQ(at(0, 25), 0);  // the rows above the picture stay
  EXPECT_EQ(at(0, 26), 0xFFDF);
  EXPECT_EQ(at(1, 26), 0x001F);
  EXPECT_EQ(at(2, 26), 0x0841);
  EXPECT_EQ(at(239, 265), 0x07C0);
  EXPECT_EQ(at(238, 265), 0x0841);
  // Also the place column 248 of the last row would spill to if the copy ran one pixel too wide.
  EXPECT_EQ(at(0, 266), 0);
}

TEST_F(DisplayTest, NoFrameIsDrawnWithTheDisplayClosed) {
  ASSERT_TRUE(OpenDisplayAndInput());
  GXCloseDisplay();
  for (auto& p : FrameBuffer) p = 0x7FFF;
  AppPresentFrame();
  std::vector<std::uint16_t> screen = GXLastFrame();
  EXPECT_EQ(screen[26 * 240], 0);
}

TEST_F(DisplayTest, HeldKeysSetTheirPadBits) {
  ASSERT_TRUE(OpenDisplayAndInput());
  KeyMap[8] = 0;
  // The nonzero starting values show that the call overwrites pad2 and system even when nothing is
  // held for them.
  u32 pad1 = 0, pad2 = 7, system = 7;
  PlatformKeyEvent('X', true);     // A
  PlatformKeyEvent(0x0D, true);    // Start (Return)
  PlatformKeyEvent(0x27, true);    // Right
  AppSampleButtons(&pad1, &pad2, &system);
  EXPECT_EQ(pad1, 0x01u | 0x08u | 0x80u);
  EXPECT_EQ(pad2, 0u);
  EXPECT_EQ(system, 0u);
  PlatformKeyEvent(0x0D, false);
  AppSampleButtons(&pad1, &pad2, &system);
  EXPECT_EQ(pad1, 0x81u);
  // Focus leaving the window lets every key go.
  PlatformReleaseAllKeys();
  AppSampleButtons(&pad1, &pad2, &system);
  EXPECT_EQ(pad1, 0u);
  EXPECT_EQ(headless::QueuedMessages(), 0u);  // no Exit key assigned, nothing posted
  QuitFlag = 1;
  AppSampleButtons(&pad1, &pad2, &system);
  QuitFlag = 0;
  EXPECT_EQ(system, 1u);
}

TEST_F(DisplayTest, KeyCodesOutsideTheTableNeverReadAsHeld) {
  // Cut to sixteen bits 0x10000 would turn into 0, and 0xFFFFFFFF is -1 when taken as signed, so
  // both catch a range check made after a narrowing.
  for (u32 code : {0u, u32(kMaxKeyCode + 1), 0x10000u, 0xFFFFFFFFu}) {
    PlatformKeyEvent(code, true);
    EXPECT_EQ(GetAsyncKeyState(code), 0) << code;
    for (auto& k : KeyMap) k = code;
    u32 pad1 = 1, pad2 = 1, system = 1;
    AppSampleButtons(&pad1, &pad2, &system);
    EXPECT_EQ(pad1, 0u) << code;
  }
  EXPECT_EQ(headless::QueuedMessages(), 0u);
}

}  // namespace
