// End to end: a program of ours on an MMC3 image splits the screen with the
// scanline interrupt; the picture the runner writes shows the split.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/cart.h"

namespace {

// Runs the headless binary for ten frames on a test ROM and judges the split from the two files it
// leaves behind, a PNG and a RAM dump. The process has to exit with 0 before either file is read.
// Two corner pixels of the decoded picture become the reference colours for all 240 rows, and the
// RAM counters then tie the picture to the interrupts.
struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

bool ReadPng(const std::string& path, int& width, int& height, std::vector<u8>& pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Set before PNG_IMAGE_SIZE, which depends on the format: three bytes per pixel give 256 * 240 *
  // 3 = 184320.
  image.format = PNG_FORMAT_RGB;
  width = int(image.width);
  height = int(image.height);
  pixels.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
}

TEST(Mmc3Split, BackdropChangesAtLine120) {
  const std::string dir = TempDir();
  const std::string png = dir + "/mmc3_split.png";
  const std::string ram = dir + "/mmc3_split.ram";
  const std::string command = std::string(CORVANE_BINARY_DIR) +
                              "/corvane-headless --frames 10 --no-save --png " + png +
                              " --dump-ram " + ram + " " + TestRom("mmc3_split");
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  int width = 0, height = 0;
  std::vector<u8> pixels;
  ASSERT_TRUE(ReadPng(png, width, height, pixels));
  ASSERT_EQ(width, 256);
  ASSERT_EQ(height, 240);
  auto at = [&](int x, int y) {
    // Rows are packed without padding, so pixel (0, 239) starts at byte 239 * 256 * 3 = 183552.
    const u8* p = &pixels[(size_t(y) * width + x) * 3];
    return Rgb{p[0], p[1], p[2]};
  };

  const Rgb top = at(0, 0);
  const Rgb bottom = at(0, 239);
  EXPECT_GT(top.b, top.r) << "top is the light blue backdrop";
  EXPECT_GT(bottom.r, bottom.b) << "bottom is the red backdrop";
  int wrongRows = 0;
  for (int y = 0; y < height; y++) {
    const Rgb expected = y < 120 ? top : bottom;
    for (int x = 0; x < width; x++) {
      if (!(at(x, y) == expected)) {
        ADD_FAILURE() << "row " << y << " column " << x << " is not the "
                      << (y < 120 ? "top" : "bottom") << " colour";
        wrongRows++;
        // Leaving at the first bad pixel makes wrongRows count rows, so a broken picture reports
        // six failures at most.
        break;
      }
    }
    if (wrongRows > 5) break;
  }

  // One interrupt per frame: the handler counts at $01, the NMI at $00.
  std::vector<u8> dump = ReadFileBytes(ram);
  ASSERT_GE(dump.size(), 2u);
  EXPECT_GE(dump[0], 8);
  EXPECT_EQ(dump[1], dump[0]);
}

}  // namespace
