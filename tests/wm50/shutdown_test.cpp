// Reset and Exit never hang, whatever the emulation thread is doing: halted
// by a pause, blocked on a sound device that returns no buffer, or paused
// while the sound is switched off under it. Every scenario runs on a thread
// of its own and the process fails at once if it has not finished in time,
// so a hang shows as this test failing instead of the whole run stalling.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

#include "tests/wm50/app_fixture.h"

namespace {

using namespace std::chrono_literals;
using State = EmulationState;

constexpr auto kBound = 5s;

void FinishesInTime(const char* what, const std::function<void()>& scenario) {
  std::promise<void> finished;
  std::future<void> done = finished.get_future();
  std::thread runner([&] {
    scenario();
    finished.set_value();
  });
  if (done.wait_for(kBound) != std::future_status::ready) {
    // The application is stuck; nothing after this could run cleanly.
    std::fprintf(stderr, "%s: did not finish within %lld s\n", what,
                 static_cast<long long>(kBound.count()));
    std::fflush(stderr);
    std::_Exit(1);
  }
  runner.join();
}

class ShutdownTest : public AppTest {
 protected:
  // Starts on a looping cartridge; with `sound` the settings keep the device
  // on across reloads, and the device returns no buffer unless told to.
  void Start(bool sound) {
    Sound = sound ? 1 : 0;
    SaveSettings();
    StartOn(WriteLoopCart("game.nes"));
    window_ = MainWindow;
    if (sound) {
      ASSERT_TRUE(SoundDeviceIsOpen());
      // The producer has queued every buffer and waits for a free one.
      ASSERT_TRUE(WaitUntil([] { return headless::WaveQueued() == kSoundBuffers; }));
    }
  }

  void Pause() {
    headless::OpenMenu(window_, 0);
    EXPECT_EQ(CurrentEmulationState(), State::Paused);
  }

  void Reset() {
    headless::ChooseCommand(window_, IDM_RESET);
    EXPECT_EQ(CurrentEmulationState(), State::Running);
  }

  void Exit() {
    headless::ChooseCommand(window_, IDM_EXIT);
    headless::PumpMessages();
    EXPECT_EQ(CurrentEmulationState(), State::None);
    EXPECT_FALSE(SoundDeviceIsOpen());
    EXPECT_FALSE(headless::WindowAlive(window_));
  }

  WindowHandle window_ = nullptr;
};

TEST_F(ShutdownTest, ResetAndExitWhilePaused) {
  Start(false);
  FinishesInTime("reset and exit while paused", [&] {
    Pause();
    Reset();
    WaitForFrames(2);
    Pause();
    Exit();
  });
}

TEST_F(ShutdownTest, ResetAndExitWhileWaitingForASoundBuffer) {
  Start(true);
  FinishesInTime("reset and exit while the thread waits for a buffer", [&] {
    Reset();
    ASSERT_TRUE(SoundDeviceIsOpen());
    ASSERT_TRUE(WaitUntil([] { return headless::WaveQueued() == kSoundBuffers; }));
    Exit();
  });
}

TEST_F(ShutdownTest, ResetAndExitAfterTheSoundWasSwitchedOffWhilePaused) {
  // The thread waits for a buffer, the menu halts it, and the sound goes off
  // with the device still holding all eight buffers.
  Start(true);
  FinishesInTime("reset and exit after sound off while paused", [&] {
    Pause();
    headless::ChooseCommand(window_, IDM_SOUND);
    EXPECT_FALSE(SoundDeviceIsOpen());
    EXPECT_EQ(headless::WaveCloseRefusals(), 0);
    // The command resumed the thread: without the device it runs freely.
    WaitForFrames(3);
    Pause();
    Reset();
    EXPECT_FALSE(SoundDeviceIsOpen());
    WaitForFrames(2);
    Pause();
    Exit();
  });
}

TEST_F(ShutdownTest, ExitWhilePausedWithTheSoundSwitchedOff) {
  Start(true);
  FinishesInTime("exit while paused with sound off", [&] {
    Pause();
    headless::ChooseCommand(window_, IDM_SOUND);
    Pause();
    Exit();
  });
}

TEST_F(ShutdownTest, RepeatedResetsWhileTheDeviceStalls) {
  Start(true);
  FinishesInTime("twenty resets with a stalled device", [&] {
    for (int i = 0; i < 20; i++) {
      Reset();
      if (i % 2) Pause();
    }
    Exit();
  });
}

}  // namespace
