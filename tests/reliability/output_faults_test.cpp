// The runner's output files when writing fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "screen/pictures.h"
#include "tests/support/cart.h"

namespace {

// The PNG writer must not remove the path it was given when the write
// fails: here a link to a full device, which must survive (as must the
// device, which a removal by root would delete).
TEST(OutputFiles, FailedPictureWriteLeavesTheNamedPathInPlace) {
  if (!std::filesystem::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full device";
  const std::string dir = TempDir() + "/png-out";
  std::filesystem::create_directories(dir);
  const std::string link = dir + "/picture.png";
  std::filesystem::remove(link);
  std::filesystem::create_symlink("/dev/full", link);

  const std::vector<u8> rgb(16 * 16 * 3, 0x80);
  std::string error;
  EXPECT_FALSE(WritePngRgb(link, 16, 16, rgb.data(), error));
  EXPECT_NE(error.find(link), std::string::npos) << error;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));

  // A writable path gets the whole picture.
  const std::string file = dir + "/ok.png";
  ASSERT_TRUE(WritePngRgb(file, 16, 16, rgb.data(), error)) << error;
  std::vector<u8> bytes = ReadFileBytes(file);
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(std::vector<u8>(bytes.begin(), bytes.begin() + 8),
            (std::vector<u8>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
}

}  // namespace
