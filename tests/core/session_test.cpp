// The cartridge session: the save file read at the open and stored at each
// close only when the session keeps it, nothing armed by a failed or
// abandoned session, and the frames ended once, by the run or by the close.
#include "core/session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/frame.h"
#include "core/host.h"
#include "core/savefile.h"
#include "tests/support/cart.h"

namespace {

using Bytes = std::vector<u8>;

int Samples = 0;
int SoundCloses = 0;
void QuitAtThirdSample(u32* pad1, u32* pad2, u32* system) {
  *pad1 = *pad2 = 0;
  *system = ++Samples == 3 ? 1 : 0;
}
void CountSoundClose() { SoundCloses++; }

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int serial = 0;
    dir_ = TempDir() + "/session" + std::to_string(serial++);
    std::filesystem::create_directories(dir_);
    image_ = dir_ + "/game.nes";
    save_ = dir_ + "/game.srm";
    WriteFile(image_, MakeCart({.battery = true}).bytes);
    Samples = SoundCloses = 0;
    HostOps ops{};
    ops.SampleButtons = QuitAtThirdSample;
    ops.SoundClose = CountSoundClose;
    SetHost(&ops);
  }
  void TearDown() override {
    AbandonSession();
    SetHost(nullptr);
  }
  // The save file holding `ram`.
  void PutSave(const Bytes& ram) {
    Bytes file(kMaxSaveFileSize);
    file.resize(EncodeSaveRam(ram.data(), file.data()));
    WriteFile(save_, file);
  }
  Bytes SaveOnDisk() {
    Bytes ram(kSaveRamSize);
    Bytes file = ReadFileBytes(save_);
    DecodeSaveRam(file.data(), file.size(), ram.data());
    return ram;
  }
  static Bytes Filled(u8 value) { return Bytes(kSaveRamSize, value); }

  std::string dir_, image_, save_;
};

TEST_F(SessionTest, AKeptSaveIsReadAtTheOpenAndStoredAtEveryClose) {
  PutSave(Filled(0x11));
  ASSERT_EQ(OpenSession(image_.c_str(), SaveFileUse::Kept), 0);
  EXPECT_EQ(Bytes(SaveRam, SaveRam + kSaveRamSize), Filled(0x11));
  std::memset(SaveRam, 0x22, kSaveRamSize);
  ASSERT_EQ(CloseSession(), 0);
  EXPECT_EQ(SaveOnDisk(), Filled(0x22));
  EXPECT_EQ(PrgRom, nullptr);
  EXPECT_EQ(SoundCloses, 1);
  // A second close stores again (a failed store gets another try) but
  // closes the sound only once.
  std::memset(SaveRam, 0x33, kSaveRamSize);
  ASSERT_EQ(CloseSession(), 0);
  EXPECT_EQ(SaveOnDisk(), Filled(0x33));
  EXPECT_EQ(SoundCloses, 1);
}

TEST_F(SessionTest, UnusedAbandonedAndFailedSessionsLeaveTheSaveFileAlone) {
  PutSave(Filled(0x11));
  ASSERT_EQ(OpenSession(image_.c_str(), SaveFileUse::Unused), 0);
  EXPECT_EQ(Bytes(SaveRam, SaveRam + kSaveRamSize), Filled(0));
  std::memset(SaveRam, 0x22, kSaveRamSize);
  EXPECT_EQ(CloseSession(), 0);
  EXPECT_EQ(SaveOnDisk(), Filled(0x11));

  ASSERT_EQ(OpenSession(image_.c_str(), SaveFileUse::Kept), 0);
  std::memset(SaveRam, 0x22, kSaveRamSize);
  AbandonSession();
  EXPECT_EQ(PrgRom, nullptr);
  EXPECT_EQ(CloseSession(), 0);
  EXPECT_EQ(SaveOnDisk(), Filled(0x11));

  // A kept session, then an open that fails: the first one's save is not
  // stored over by the second's close, and the failed image is released.
  ASSERT_EQ(OpenSession(image_.c_str(), SaveFileUse::Kept), 0);
  ASSERT_EQ(CloseSession(), 0);
  std::string unsupported = dir_ + "/unsupported.nes";
  WriteFile(unsupported, MakeCart({.mapper = 254, .battery = true}).bytes);
  EXPECT_EQ(OpenSession(unsupported.c_str(), SaveFileUse::Kept), -1);
  EXPECT_EQ(LastLoadError, LoadError::UnsupportedBoard);
  EXPECT_EQ(PrgRom, nullptr);
  std::memset(SaveRam, 0x44, kSaveRamSize);
  EXPECT_EQ(CloseSession(), 0);
  EXPECT_EQ(OpenSession((dir_ + "/missing.nes").c_str(), SaveFileUse::Kept), -1);
  EXPECT_EQ(CloseSession(), 0);
  EXPECT_EQ(SaveOnDisk(), Filled(0x11));
}

TEST_F(SessionTest, RunSessionEndsTheFramesAtTheQuitBit) {
  ASSERT_EQ(OpenSession(image_.c_str(), SaveFileUse::Kept), 0);
  RunSession();
  EXPECT_EQ(Samples, 3);
  EXPECT_EQ(FrameNumber, 3u);
  EXPECT_EQ(PrgRom, nullptr);
  EXPECT_EQ(SoundCloses, 1);
  ASSERT_EQ(CloseSession(), 0);
  EXPECT_EQ(SoundCloses, 1);
  EXPECT_TRUE(std::filesystem::exists(save_));
}

TEST_F(SessionTest, AnImageInMemoryHasNoSaveFile) {
  CartImage image = MakeCart({.battery = true});
  ASSERT_EQ(OpenSessionFromMemory(image.bytes.data(), image.bytes.size()), 0);
  EXPECT_EQ(SaveFileInUse, 0);
  EXPECT_EQ(CloseSession(), 0);
  EXPECT_EQ(SoundCloses, 1);
  EXPECT_EQ(OpenSessionFromMemory(image.bytes.data(), 8), -1);
  EXPECT_EQ(PrgRom, nullptr);
}

}  // namespace
