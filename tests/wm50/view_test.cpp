// The console view: the whole 256 x 240 picture in a window of its shape,
// kept in the settings; the screenshot is what the view shows.
#include <png.h>

#include <filesystem>
#include <fstream>

#include "tests/wm50/app_fixture.h"

namespace {

using ViewTest = AppTest;

// A picture whose every pixel differs from its neighbours: edges included.
void FillFrameBufferWithPattern() {
  for (int y = 0; y < kFrameHeight; y++) {
    for (int x = 0; x < kFrameWidth; x++) FrameBuffer[y * kFrameWidth + x] = u16((x * 37 + y * 11) & 0x7FFF);
  }
}

u16 Rgb565Of(u16 p) { return u16(((p & 0x7FE0) << 1) | (p & 0x1F)); }

std::string Registry() {
  std::ifstream in(RegistryFilePath());
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(ViewTest, TheConsoleViewShowsEveryColumnInAWindowOfItsShape) {
  std::string cart = WriteLoopCart("game.nes");
  StartOn(cart);
  WindowHandle w = MainWindow;
  // The handheld's screen is the default.
  EXPECT_EQ(GXGetLayout(), DisplayLayout::Handheld);
  headless::OpenMenu(w, 1);
  EXPECT_TRUE(headless::IsChecked(w, IDM_VIEW_HANDHELD));
  EXPECT_EQ(headless::CommandLabel(w, IDM_VIEW_CONSOLE), "ｹﾞｰﾑ機の画面全体");
  headless::ChooseCommand(w, IDM_VIEW_CONSOLE);
  EXPECT_EQ(CurrentEmulationState(), EmulationState::Running);
  EXPECT_EQ(GXGetLayout(), DisplayLayout::Console);
  WindowPlacement placement;
  ASSERT_TRUE(GetWindowPlacement(w, &placement));
  EXPECT_EQ(placement.width, 512);
  EXPECT_EQ(placement.height, 480);

  // The frame copy takes all 256 columns of all 240 lines.
  headless::SendMessage(w, WM_LBUTTONDOWN);  // paused: the thread stands at a frame boundary
  FillFrameBufferWithPattern();
  AppPresentFrame();
  std::vector<u16> shown = GXLastFrame();
  ASSERT_EQ(shown.size(), size_t(256 * 240));
  for (int i : {0, 7, 8, 247, 248, 255, 256, 239 * 256, 239 * 256 + 255}) {
    EXPECT_EQ(shown[size_t(i)], Rgb565Of(FrameBuffer[i])) << i;
  }

  // F12 writes what the view shows: 256 x 240, its left column included.
  std::string pictures = dir_ + "/pictures";
  std::filesystem::create_directories(pictures);
  setenv("XDG_PICTURES_DIR", pictures.c_str(), 1);
  headless::SendMessage(w, WM_KEYDOWN, kScreenshotKey, 0);
  unsetenv("XDG_PICTURES_DIR");
  auto shot = std::filesystem::directory_iterator(pictures)->path();
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, shot.c_str()));
  image.format = PNG_FORMAT_RGB;
  std::vector<u8> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  EXPECT_EQ(image.width, 256u);
  EXPECT_EQ(image.height, 240u);
  for (int x : {0, 255}) {
    u16 p = shown[size_t(x)];
    EXPECT_EQ(rgb[size_t(x) * 3 + 1] >> 2, (p >> 5) & 0x3F) << x;
    EXPECT_EQ(rgb[size_t(x) * 3] >> 3, p >> 11) << x;
  }

  // 8:7 pixels make the window wider; the choice is kept with the view.
  headless::OpenMenu(w, 1);
  headless::ChooseCommand(w, IDM_WIDE_ASPECT);
  ASSERT_TRUE(GetWindowPlacement(w, &placement));
  EXPECT_EQ(placement.width, 585);
  EXPECT_TRUE(w->wideAspect);
  headless::OpenMenu(w, 1);
  EXPECT_TRUE(headless::IsChecked(w, IDM_VIEW_CONSOLE));
  EXPECT_TRUE(headless::IsChecked(w, IDM_WIDE_ASPECT));
  headless::ChooseCommand(w, IDM_EXIT);
  headless::PumpMessages();
  std::string registry = Registry();
  EXPECT_NE(registry.find("\"View\"=dword:00000001"), std::string::npos) << registry;
  EXPECT_NE(registry.find("\"Aspect\"=dword:00000001"), std::string::npos) << registry;

  // The next start is in the console view at the stored size.
  UseHeadlessBackend();
  View = kViewHandheld;
  WideAspect = 0;
  StartOn(cart);
  EXPECT_EQ(GXGetLayout(), DisplayLayout::Console);
  EXPECT_EQ(MainWindow->layout, DisplayLayout::Console);
  EXPECT_TRUE(MainWindow->wideAspect);
  ASSERT_TRUE(GetWindowPlacement(MainWindow, &placement));
  EXPECT_EQ(placement.width, 585);
  // And back to the handheld's screen, in its shape.
  headless::OpenMenu(MainWindow, 1);
  headless::ChooseCommand(MainWindow, IDM_VIEW_HANDHELD);
  EXPECT_EQ(GXGetLayout(), DisplayLayout::Handheld);
  EXPECT_EQ(GXLastFrame().size(), size_t(240 * 320));
  ASSERT_TRUE(GetWindowPlacement(MainWindow, &placement));
  EXPECT_EQ(placement.width, 480);
  EXPECT_EQ(placement.height, 640);
}

TEST_F(ViewTest, SmoothingAndScanlinesAreOffByDefaultAndKept) {
  std::string cart = WriteLoopCart("game.nes");
  StartOn(cart);
  WindowHandle w = MainWindow;
  EXPECT_FALSE(w->smooth);
  EXPECT_FALSE(w->scanlines);
  for (int id : {IDM_SMOOTH, IDM_SCANLINES}) {
    headless::OpenMenu(w, 1);
    EXPECT_FALSE(headless::IsChecked(w, id));
    headless::ChooseCommand(w, id);
    EXPECT_EQ(CurrentEmulationState(), EmulationState::Running);
  }
  EXPECT_TRUE(w->smooth);
  EXPECT_TRUE(w->scanlines);
  WindowPlacement placement;
  ASSERT_TRUE(GetWindowPlacement(w, &placement));
  EXPECT_EQ(placement.width, 480);  // the window keeps its size
  headless::OpenMenu(w, 1);
  headless::ChooseCommand(w, IDM_EXIT);
  headless::PumpMessages();
  std::string registry = Registry();
  EXPECT_NE(registry.find("\"Smooth\"=dword:00000001"), std::string::npos) << registry;
  EXPECT_NE(registry.find("\"Scanlines\"=dword:00000001"), std::string::npos) << registry;
  UseHeadlessBackend();
  Smooth = 0;
  Scanlines = 0;
  StartOn(cart);
  EXPECT_TRUE(MainWindow->smooth);
  EXPECT_TRUE(MainWindow->scanlines);
}

}  // namespace
