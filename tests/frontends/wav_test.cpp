// The sound file at its size limit: a plain WAV file stops whole at the most
// its header can count and says so; a run known to pass it is RF64.
#include "frontends/headless/wav.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/cart.h"

namespace {

struct Written {
  bool closed = false;
  std::string error;
  bool limitReached = false;
  bool rf64 = false;
};

// Writes three frames of 735 samples with the given limit.
Written WriteThreeFrames(const std::string& path, u64 expected, u64 limit) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(fd, 0);
  WavWriter wav;
  Written w;
  EXPECT_TRUE(wav.Open(fd, path, expected, w.error, limit)) << w.error;
  w.rf64 = wav.IsRf64();
  std::vector<u8> frame(735);
  for (int f = 0; f < 3; f++) {
    for (size_t i = 0; i < frame.size(); i++) frame[i] = u8(f * 50 + i);
    wav.Write(frame.data(), frame.size());
  }
  w.closed = wav.Close(w.error);
  w.limitReached = wav.LimitReached();
  close(fd);
  return w;
}

TEST(WavLimit, APlainFileStopsWholeAtItsLimitAndSaysSo) {
  // Fewer samples expected than come: only the guard keeps the header right.
  const std::string path = TempDir() + "/limit.wav";
  Written w = WriteThreeFrames(path, 500, 1000);
  EXPECT_FALSE(w.rf64);
  EXPECT_FALSE(w.closed);
  EXPECT_TRUE(w.limitReached);
  EXPECT_NE(w.error.find(path), std::string::npos) << w.error;
  EXPECT_NE(w.error.find("first 1000 samples"), std::string::npos) << w.error;

  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
  EXPECT_EQ(info.frames, 1000);
  std::vector<u8> data(1000);
  EXPECT_EQ(sf_read_raw(f, data.data(), 1000), 1000);
  sf_close(f);
  EXPECT_EQ(data[999], u8(50 + 999 - 735));  // the second frame, cut
  // The RIFF size counts the file exactly.
  std::vector<u8> bytes = ReadFileBytes(path);
  u32 riff = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | u32(bytes[7]) << 24;
  EXPECT_EQ(riff, bytes.size() - 8);
}

TEST(WavLimit, ARunKnownToPassTheLimitIsWrittenAsRf64) {
  const std::string path = TempDir() + "/long.wav";
  Written w = WriteThreeFrames(path, 3 * 735, 2000);
  ASSERT_TRUE(w.rf64);
  EXPECT_TRUE(w.closed) << w.error;
  EXPECT_FALSE(w.limitReached);
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.format, SF_FORMAT_RF64 | SF_FORMAT_PCM_U8);
  EXPECT_EQ(info.frames, 3 * 735);
  sf_close(f);
}

}  // namespace
