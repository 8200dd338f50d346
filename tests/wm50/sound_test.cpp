// The sound output device: the mix, the ring of eight buffers and its
// semaphore, closing under a waiting producer, and the frame clock.
#include <array>

#include "apu/apu.h"
#include "tests/wm50/app_fixture.h"

namespace {

using namespace std::chrono_literals;

// One frame of the machine's mixed samples.
struct Channels {
  std::vector<u8> data;
  explicit Channels(u32 n, u8 value = 128) { data.assign(n, value); }
  void Write(u32 count) { AppSoundWrite(count, data.data()); }
};

class SoundTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    Sound = 1;
  }
};

TEST_F(SoundTest, OpensEightBuffersOfOneFrameInUnsignedEightBitMono) {
  EXPECT_EQ(AppSoundOpen(kSamplesPerFrame, kSampleRate), 1);
  ASSERT_TRUE(SoundDeviceIsOpen());
  WAVEFORMATEX f = headless::WaveLastFormat();
  EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(f.nChannels, 1);
  EXPECT_EQ(f.nSamplesPerSec, 44100u);
  EXPECT_EQ(f.wBitsPerSample, 8);
  EXPECT_EQ(f.nBlockAlign, 1);
  EXPECT_EQ(f.nAvgBytesPerSec, 44100u);
  EXPECT_EQ(f.cbSize, 18);
  EXPECT_TRUE(SoundPacesEmulation());
}

TEST_F(SoundTest, PlaysTheMachinesSamplesAsTheyAre) {
  headless::WaveAutoComplete(true);
  AppSoundOpen(kSamplesPerFrame, kSampleRate);
  Channels ch(kSamplesPerFrame);
  for (u32 i = 0; i < kSamplesPerFrame; i++) ch.data[i] = u8(i * 7);
  ch.Write(kSamplesPerFrame);
  EXPECT_EQ(headless::WaveLastBuffer(), ch.data);

  // More samples than a frame holds: the frame size is the limit.
  Channels big(2000, 100);
  big.Write(2000);
  EXPECT_EQ(headless::WaveLastBuffer().size(), kSamplesPerFrame);
  Channels small(100, 50);
  small.Write(100);
  EXPECT_EQ(headless::WaveLastBuffer(), std::vector<u8>(100, 50));
}

TEST_F(SoundTest, WithSoundOffNothingIsOpenedOrWritten) {
  Sound = 0;
  AppSoundOpen(kSamplesPerFrame, kSampleRate);
  EXPECT_FALSE(SoundDeviceIsOpen());
  auto start = std::chrono::steady_clock::now();
  Channels ch(kSamplesPerFrame);
  for (int i = 0; i < 20; i++) ch.Write(kSamplesPerFrame);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
  EXPECT_EQ(headless::WaveOpens(), 0);
  EXPECT_EQ(headless::WaveWritten(), 0);
  EXPECT_FALSE(SoundPacesEmulation());
}

TEST_F(SoundTest, AFailedOpenLeavesTheDeviceClosed) {
  headless::WaveFailOpen(true);
  AppSoundOpen(kSamplesPerFrame, kSampleRate);
  EXPECT_FALSE(SoundDeviceIsOpen());
  Channels ch(kSamplesPerFrame);
  ch.Write(kSamplesPerFrame);
  EXPECT_EQ(headless::WaveWritten(), 0);
}

TEST_F(SoundTest, TheProducerStaysAtMostEightFramesAhead) {
  AppSoundOpen(kSamplesPerFrame, kSampleRate);
  std::atomic<int> produced{0};
  std::thread producer([&] {
    Channels ch(kSamplesPerFrame, 9);
    for (int i = 0; i < 20; i++) {
      ch.Write(kSamplesPerFrame);
      produced++;
    }
  });
  ASSERT_TRUE(WaitUntil([] { return headless::WaveWritten() == 8; }));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(headless::WaveWritten(), 8);
  EXPECT_EQ(headless::WaveQueued(), 8);
  EXPECT_EQ(headless::WaveComplete(3), 3);
  ASSERT_TRUE(WaitUntil([] { return headless::WaveWritten() == 11; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(headless::WaveWritten(), 11);
  EXPECT_EQ(headless::WaveQueued(), 8);
  while (produced.load() < 20) {
    headless::WaveComplete(1);
    EXPECT_LE(headless::WaveQueued(), 8);
    std::this_thread::sleep_for(1ms);
  }
  producer.join();
  EXPECT_EQ(headless::WaveWritten(), 20);
}

TEST_F(SoundTest, AWaitForABufferEndsAfterASecondWhenTheDeviceStalls) {
  AppSoundOpen(kSamplesPerFrame, kSampleRate);
  Channels ch(kSamplesPerFrame);
  for (int i = 0; i < 8; i++) ch.Write(kSamplesPerFrame);
  auto start = std::chrono::steady_clock::now();
  ch.Write(kSamplesPerFrame);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 900ms);
  EXPECT_LT(waited, 3s);
  EXPECT_EQ(headless::WaveWritten(), 8);  // the frame was dropped
}

TEST_F(SoundTest, ClosingUnderAWaitingProducerReleasesItAndReturnsTheBuffers) {
  AppSoundOpen(kSamplesPerFrame, kSampleRate);
  std::atomic<bool> done{false};
  std::thread producer([&] {
    Channels ch(kSamplesPerFrame);
    for (int i = 0; i < 9; i++) ch.Write(kSamplesPerFrame);
    done = true;
  });
  ASSERT_TRUE(WaitUntil([] { return headless::WaveWritten() == 8; }));
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(done.load());
  auto start = std::chrono::steady_clock::now();
  CloseSoundDevice();
  EXPECT_TRUE(WaitUntil([&] { return done.load(); }, 500ms));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
  producer.join();
  EXPECT_FALSE(SoundDeviceIsOpen());
  EXPECT_FALSE(headless::WaveIsOpen());
  EXPECT_EQ(headless::WaveCloseRefusals(), 0);  // every buffer was back before the close
  // A write after the close returns at once.
  Channels ch(kSamplesPerFrame);
  ch.Write(kSamplesPerFrame);
  EXPECT_EQ(headless::WaveWritten(), 8);
}

TEST_F(SoundTest, OpeningAnOpenDeviceClosesItFirst) {
  AppSoundOpen(kSamplesPerFrame, kSampleRate);
  Channels ch(kSamplesPerFrame);
  for (int i = 0; i < 5; i++) ch.Write(kSamplesPerFrame);
  ASSERT_TRUE(OpenSoundDevice());
  EXPECT_EQ(headless::WaveOpens(), 2);
  EXPECT_EQ(headless::WaveCloseRefusals(), 0);
  EXPECT_EQ(headless::WaveQueued(), 0);
  // The new device has all eight buffers free.
  for (int i = 0; i < 8; i++) ch.Write(kSamplesPerFrame);
  EXPECT_EQ(headless::WaveQueued(), 8);
}

TEST_F(SoundTest, TheSoundCommandOpensWithTheLastFrameSizeAndRate) {
  Sound = 0;
  MainWindow = PlatformCreateWindow("Corvane", MainWindowProc);
  AppSoundOpen(500, 22050);
  EXPECT_FALSE(SoundDeviceIsOpen());
  headless::ChooseCommand(MainWindow, IDM_SOUND);
  ASSERT_TRUE(SoundDeviceIsOpen());
  EXPECT_EQ(headless::WaveLastFormat().nSamplesPerSec, 22050u);
  Channels ch(735, 5);
  ch.Write(735);
  EXPECT_EQ(headless::WaveLastBuffer().size(), 500u);
  headless::ChooseCommand(MainWindow, IDM_SOUND);
  EXPECT_FALSE(SoundDeviceIsOpen());
}

TEST_F(SoundTest, WithoutADevicePacingTheFrameClockKeepsSixtyFramesASecond) {
  Sound = 0;
  SetFramePacing(true);
  StartOn(WriteLoopCart("game.nes"));
  std::uint64_t start = FramesSampled.load();
  auto begin = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitUntil([&] { return FramesSampled.load() >= start + 12; }));
  // An unpaced loop runs these frames in a few milliseconds.
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 150ms);
}

}  // namespace
