// The copy of the frame into the handheld's screen memory: the colour
// conversion, which columns and rows land where, and the same result from
// the straight path (contiguous aligned pixels) and the general one.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "screen/screen.h"
#include "ppu/ppu.h"

namespace {

constexpr u16 kUntouched = 0xA5A5;

// Every frame pixel distinct, with the marked backdrop bit on some.
void FillFrame() {
  for (int i = 0; i < kFrameWidth * kFrameHeight; i++) FrameBuffer[i] = u16((i * 2654435761u) >> 16);
}

u16 To565(u16 p) { return u16(((p & 0x7FE0) << 1) | (p & 0x1F)); }

TEST(ScreenCopy, ConvertsColours) {
  struct Case {
    u16 in, out;
  } cases[] = {{0x7FFF, 0xFFDF}, {0x001F, 0x001F}, {0x03E0, 0x07C0}, {0x7C00, 0xF800},
               {0x8000 | 0x7FFF, 0xFFDF}, {0x8000, 0x0000}, {0x0421, 0x0841}};
  std::vector<u16> screen(kScreenWidth * kScreenHeight);
  for (const Case& c : cases) {
    for (int i = 0; i < kFrameWidth * kFrameHeight; i++) FrameBuffer[i] = c.in;
    CopyFrameToScreen(reinterpret_cast<u8*>(screen.data()), 2, 2 * kScreenWidth);
    EXPECT_EQ(screen[kScreenTop * kScreenWidth], c.out) << std::hex << c.in;
    EXPECT_EQ(screen[(kScreenTop + 239) * kScreenWidth + 239], c.out) << std::hex << c.in;
  }
}

TEST(ScreenCopy, PlacesColumns8To247OfEveryLineFromRow26) {
  FillFrame();
  std::vector<u16> screen(kScreenWidth * kScreenHeight, kUntouched);
  CopyFrameToScreen(reinterpret_cast<u8*>(screen.data()), 2, 2 * kScreenWidth);
  for (int y = 0; y < kScreenHeight; y++) {
    for (int x = 0; x < kScreenWidth; x++) {
      int line = y - kScreenTop;
      u16 want = line >= 0 && line < kFrameHeight ? To565(FrameBuffer[line * kFrameWidth + 8 + x]) : kUntouched;
      ASSERT_EQ(screen[y * kScreenWidth + x], want) << "x " << x << " y " << y;
    }
  }
}

// The general path: pixels apart, rows padded, or not on a 16-bit boundary.
TEST(ScreenCopy, AnyPitchAndAlignmentGivesThePixelsOfTheStraightCopy) {
  FillFrame();
  std::vector<u16> straight(kScreenWidth * kScreenHeight);
  CopyFrameToScreen(reinterpret_cast<u8*>(straight.data()), 2, 2 * kScreenWidth);
  struct Layout {
    int xPitch, yPitch, offset;
  } layouts[] = {{2, 2 * kScreenWidth, 1}, {4, 4 * kScreenWidth, 0}, {2, 2 * kScreenWidth + 6, 0},
                 {2, 2 * kScreenWidth + 3, 1}};
  for (const Layout& l : layouts) {
    std::vector<u8> memory(size_t(l.yPitch) * kScreenHeight + 8, 0x5A);
    u8* dst = memory.data() + l.offset;
    CopyFrameToScreen(dst, l.xPitch, l.yPitch);
    for (int y = kScreenTop; y < kScreenTop + kFrameHeight; y++) {
      for (int x = 0; x < kScreenWidth; x++) {
        u16 got;
        std::memcpy(&got, dst + y * l.yPitch + x * l.xPitch, 2);
        ASSERT_EQ(got, straight[y * kScreenWidth + x])
            << "xPitch " << l.xPitch << " yPitch " << l.yPitch << " offset " << l.offset << " at " << x << "," << y;
      }
    }
    // Nothing above the picture is written.
    for (int i = 0; i < kScreenTop * l.yPitch; i++) ASSERT_EQ(dst[i], 0x5A) << i;
  }
}

}  // namespace
