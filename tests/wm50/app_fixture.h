// The application on the headless backend: a fresh backend, a settings
// directory of the test's own and cartridge images written to files.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "core/frame.h"
#include "core/host.h"
#include "platform/headless.h"
#include "ppu/ppu.h"
#include "tests/support/cart.h"
#include "wm50/app.h"

// Polls `done` until it holds or `limit` passes.
template <class Done>
bool WaitUntil(Done done, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int cases = 0;
    dir_ = TempDir() + "/app-" + std::to_string(++cases);
    std::filesystem::create_directories(dir_);
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    // The handheld's own texts are what the tests check: a Japanese locale.
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    LanguageSetting = kLanguageAuto;
    ApplyLanguageSetting();
    UseHeadlessBackend();
    MainWindow = nullptr;
    MenuBar = nullptr;
    InstallAppHost();
    SetFramePacing(false);
    Sound = 0;  // tests that want the device switch it on
    FrameSkip = 0;
    Clip = 0;
    View = kViewHandheld;
    WideAspect = 0;
    Smooth = 0;
    Scanlines = 0;
    for (auto& k : KeyMap) k = 0;
  }

  void TearDown() override {
    if (CurrentEmulationState() != EmulationState::None) StopEmulation();
    CloseSoundDevice();
    MainWindow = nullptr;
    MenuBar = nullptr;
    SetHost(nullptr);
  }

  // A mapper-0 image whose program is one endless loop at $8000.
  std::string WriteLoopCart(const std::string& name, CartSpec shape = {}) {
    CartImage image = MakeCart(shape);
    image.PutAtCpu(0x8000, {0x4C, 0x00, 0x80});
    image.SetVectors(0x8000, 0x8000, 0x8000);
    std::string path = dir_ + "/" + name;
    WriteFile(path, image.bytes);
    return path;
  }

  // Starts the application on a cartridge and waits for the first frames.
  void StartOn(const std::string& path) {
    ASSERT_TRUE(AppStartup(path));
    ASSERT_EQ(CurrentEmulationState(), EmulationState::Running);
    WaitForFrames(2);
  }

  void WaitForFrames(std::uint64_t n) {
    std::uint64_t start = FramesSampled.load();
    ASSERT_TRUE(WaitUntil([&] { return FramesSampled.load() >= start + n; }))
        << "the emulation thread did not run";
  }

  // True when no frame passes within `span` (the thread stands still).
  static bool StandsStill(std::chrono::milliseconds span = std::chrono::milliseconds(60)) {
    std::uint64_t before = FramesSampled.load();
    std::this_thread::sleep_for(span);
    return FramesSampled.load() == before;
  }

  std::string dir_;
};
