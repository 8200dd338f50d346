// End to end: programs of ours (tests/asm) run through the runner; the
// picture it writes shows each rule of the picture: splits through the
// scroll latch, rows 30 and 31, the backdrop with the background off, the
// greys, greyscale and emphasis, an interrupt handler that acknowledges,
// and an MMC5 split with 8x8 sprites.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "screen/pictures.h"
#include "frontends/headless/runner.h"
#include "ppu/ppu.h"
#include "tests/support/cart.h"

namespace {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// A 15-bit colour as the runner's picture shows it.
Rgb Shown(u16 colour) {
  return {Widen5((colour >> 10) & 31), Widen5((colour >> 5) & 31), Widen5(colour & 31)};
}
Rgb Console(int index) { return Shown(NesPalette[index]); }

class Picture {
 public:
  // Runs the program for a few frames and keeps the last picture.
  explicit Picture(const std::string& program, const std::vector<std::string>& extra = {}) {
    const std::string png = TempDir() + "/" + program + ".png";
    ram_path_ = TempDir() + "/" + program + ".ram";
    std::vector<std::string> args = {"corvane-headless", "--frames", "6", "--no-save", "--no-sound",
                                     "--png", png, "--dump-ram", ram_path_};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(TestRom(program));
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    status_ = HeadlessMain(int(args.size()), argv.data());
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, png.c_str())) return;
    image.format = PNG_FORMAT_RGB;
    pixels_.resize(PNG_IMAGE_SIZE(image));
    read_ = png_image_finish_read(&image, nullptr, pixels_.data(), 0, nullptr) != 0 &&
            image.width == kFrameWidth && image.height == kFrameHeight;
  }
  bool ok() const { return status_ == 0 && read_; }
  // Work RAM and save RAM as the run left them.
  std::vector<u8> Ram() const { return ReadFileBytes(ram_path_); }
  Rgb At(int x, int y) const {
    const u8* p = &pixels_[(size_t(y) * kFrameWidth + x) * 3];
    return {p[0], p[1], p[2]};
  }
  // The lines [first, last] in column x that are not `want` (at most a few).
  std::vector<int> WrongLines(int x, int first, int last, Rgb want) const {
    std::vector<int> wrong;
    for (int y = first; y <= last && wrong.size() < 4; y++) {
      if (!(At(x, y) == want)) wrong.push_back(y);
    }
    return wrong;
  }

 private:
  int status_ = -1;
  bool read_ = false;
  std::string ram_path_;
  std::vector<u8> pixels_;
};

struct Band {
  int first, last;
  Rgb colour;
};

void ExpectBands(const std::string& program, std::initializer_list<Band> bands) {
  Picture picture(program);
  ASSERT_TRUE(picture.ok()) << program;
  for (const Band& b : bands) {
    for (int x : {16, 128, 255}) {
      EXPECT_EQ(picture.WrongLines(x, b.first, b.last, b.colour), std::vector<int>{})
          << program << ": lines " << b.first << "-" << b.last << " column " << x << " should be "
          << b.colour << ", line " << b.first << " is " << picture.At(x, b.first);
    }
  }
}

TEST(PicturePrograms, StatusBarSetThroughTheAddressRegister) {
  // The hit at line 100; the $2006 split to $2400 from line 101. Written
  // before dot 256, the split takes that line's vertical step: row 0 (tile
  // 3, colour $12) from its second pixel row, seven lines, then tile 2
  // (colour $2A).
  ExpectBands("split_status", {{0, 100, Console(0x27)}, {101, 107, Console(0x12)},
                               {108, 239, Console(0x2A)}});
  // Written after dot 256, it draws from its first pixel row: eight lines.
  ExpectBands("split_late", {{0, 100, Console(0x27)}, {101, 108, Console(0x12)},
                             {109, 239, Console(0x2A)}});
}

TEST(PicturePrograms, TheHorizontalScrollAfterASplitIsTheLatchs) {
  // $2005 = 128 after the split: from line 101 the left half is $2400, the
  // right half $2000.
  Picture picture("split_xscroll");
  ASSERT_TRUE(picture.ok());
  EXPECT_EQ(picture.At(16, 101), Console(0x12));
  EXPECT_EQ(picture.At(200, 101), Console(0x27));
  EXPECT_EQ(picture.WrongLines(16, 108, 239, Console(0x2A)), std::vector<int>{});
  EXPECT_EQ(picture.WrongLines(200, 101, 239, Console(0x27)), std::vector<int>{});
}

TEST(PicturePrograms, SplitIntoRowThirtyDrawsTheAttributesThenWrapsInTheTable) {
  // Rows 30 and 31 of $2000 are its attribute bytes $55: tile $55 (colour 3)
  // in group 1 ($38), from the second pixel row (the split is written before
  // dot 256); then row 0 of the same table (tile 1, group 1, $27).
  ExpectBands("split_row30", {{0, 100, Console(0x27)}, {101, 115, Console(0x38)},
                              {116, 239, Console(0x27)}});
}

TEST(PicturePrograms, BackgroundOffShowsTheBackdrop) {
  ExpectBands("backdrop_off", {{0, 99, Console(0x27)}, {100, 239, Console(0x21)}});
}

TEST(PicturePrograms, TheGreys) {
  Picture picture("greys");
  ASSERT_TRUE(picture.ok());
  const Rgb dark = {Widen5(9), Widen5(9), Widen5(9)};
  const Rgb light = {Widen5(22), Widen5(22), Widen5(22)};
  EXPECT_EQ(picture.At(4, 103), dark);  // sprite 0 in $2D
  EXPECT_EQ(picture.At(100, 103), light);  // the background in $3D
  EXPECT_EQ(picture.WrongLines(200, 0, 239, light), std::vector<int>{});
}

TEST(PicturePrograms, GreyscaleAndEmphasisBand) {
  // From line 100 on: greyscale keeps white ($30) white, the red sprite
  // ($16) becomes grey $10; red emphasis darkens green and blue to three
  // quarters.
  const u16 grey = NesPalette[0x10];
  const int g = (grey >> 5) & 31;
  const Rgb white_emphasised = {Widen5(31), Widen5(31 * 3 / 4), Widen5(31 * 3 / 4)};
  const Rgb grey_emphasised = {Widen5((grey >> 10) & 31), Widen5(g * 3 / 4), Widen5((grey & 31) * 3 / 4)};
  ExpectBands("emphasis", {{0, 99, Console(0x30)}, {100, 239, white_emphasised}});
  Picture picture("emphasis");
  ASSERT_TRUE(picture.ok());
  EXPECT_EQ(picture.At(4, 104), grey_emphasised);
}

TEST(PicturePrograms, AHandlerThatAcknowledgesRunsOncePerFrame) {
  // The handler acknowledges lines after it was entered; a request left
  // behind would enter it again at once and turn the bottom green ($2A).
  Picture picture("mmc3_ack");
  ASSERT_TRUE(picture.ok());
  const std::vector<u8> ram = picture.Ram();
  ASSERT_GE(ram.size(), 3u);
  EXPECT_GE(ram[0], 3);           // frames
  EXPECT_EQ(ram[1], ram[0]);      // interrupts: one per frame
  EXPECT_EQ(ram[2], 1);           // in the last frame
  EXPECT_EQ(picture.WrongLines(128, 0, 119, Console(0x21)), std::vector<int>{});
  EXPECT_EQ(picture.WrongLines(128, 130, 239, Console(0x16)), std::vector<int>{});
}

TEST(PicturePrograms, Mmc5WithSmallSpritesDrawsFromTheSetWrittenLast) {
  // Set A (bank 0, colour 1) written in vertical blank, set B (bank 8,
  // colour 2) at the hit on line 100.
  ExpectBands("mmc5_split", {{0, 99, Console(0x16)}, {101, 239, Console(0x2A)}});
}

TEST(PicturePrograms, EightSpritesALineUnlessTheLimitIsOff) {
  // Sprites 1-10 on line 53 at x 20, 40, ... 200: white ($30) where drawn,
  // the background ($27) where dropped.
  const Rgb sprite = Console(0x30), background = Console(0x27);
  for (bool limit : {true, false}) {
    Picture picture("sprite_limit", limit ? std::vector<std::string>{} : std::vector<std::string>{"--no-sprite-limit"});
    ASSERT_TRUE(picture.ok());
    for (int n = 1; n <= 10; n++) {
      const Rgb want = n <= 8 || !limit ? sprite : background;
      EXPECT_EQ(picture.At(20 * n + 3, 53), want) << "sprite " << n << (limit ? "" : " without the limit");
    }
  }
  SpriteLimit = true;
}

TEST(PicturePrograms, AHiddenLeftColumnShowsTheBackdropAndKeepsTheBackground) {
  Picture picture("left_column");
  ASSERT_TRUE(picture.ok());
  for (int x : {0, 3, 7}) {
    EXPECT_EQ(picture.WrongLines(x, 0, 99, Console(0x21)), std::vector<int>{}) << "column " << x;
    EXPECT_EQ(picture.WrongLines(x, 100, 239, Console(0x27)), std::vector<int>{}) << "column " << x;
  }
  EXPECT_EQ(picture.At(130, 103), Console(0x30));  // sprite 0, out of the column, is drawn
}

TEST(PicturePrograms, Mmc5LineInterruptComesAsItsLineBegins) {
  ExpectBands("mmc5_irq_split", {{0, 99, Console(0x16)}, {100, 239, Console(0x0F)}});
}

TEST(PicturePrograms, SpriteDmaHaltsTheProcessorForFourAndAHalfLines) {
  // Rendering goes off at the hit on line 100, and on again right after a
  // DMA: that write lands 513 cycles later, in line 105.
  ExpectBands("dma_time", {{0, 99, Console(0x27)}, {100, 104, Console(0x21)}, {105, 239, Console(0x27)}});
}

TEST(PicturePrograms, AStatusReadInVerticalBlankKeepsTheNameTable) {
  ExpectBands("ctrl_nametable", {{0, 7, Console(0x12)}, {8, 239, Console(0x2A)}});
}

TEST(PicturePrograms, EachEmphasisBitDarkensTheOtherTwoChannels) {
  // White ($30) under red and green emphasis: red and green darkened once
  // (by the other bit), blue twice.
  const Rgb white = {Widen5(31 * 3 / 4), Widen5(31 * 3 / 4), Widen5(31 * 3 / 4 * 3 / 4)};
  ExpectBands("emphasis_two", {{0, 99, Console(0x30)}, {100, 239, white}});
}

TEST(PicturePrograms, DataPortWritesWhileDrawingLandNowhere) {
  // The attribute byte written at the hit would turn the top-left block to
  // group 2 ($16); it stays group 1 ($27).
  Picture picture("ppu_write_rendering");
  ASSERT_TRUE(picture.ok());
  EXPECT_EQ(picture.At(16, 16), Console(0x27));
  EXPECT_EQ(picture.At(100, 16), Console(0x27));
}

TEST(PicturePrograms, Mmc3InterruptComesWithinItsLine) {
  // The split written in the interrupt of line 98 draws line 99 on.
  ExpectBands("mmc3_irq_time", {{0, 98, Console(0x16)}, {99, 239, Console(0x0F)}});
}

}  // namespace
