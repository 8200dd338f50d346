// The flash save: only the sectors that differ from the image, and a file
// that is checked whole before any sector of it is used.
#include "core/flashsave.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr u32 kSize = 0x20000;  // 128 KB, 32 sectors

std::vector<u8> Image() {
  std::vector<u8> image(kSize);
  for (u32 i = 0; i < kSize; i++) image[i] = u8(i * 13 + (i >> 12));
  return image;
}

std::vector<u8> Encode(const std::vector<u8>& image, const std::vector<u8>& flash) {
  std::vector<u8> out(kFlashSaveMaxSize);
  out.resize(EncodeFlashSave(image.data(), flash.data(), kSize, out.data()));
  return out;
}

TEST(FlashSave, RoundTripKeepsOnlyChangedSectors) {
  const std::vector<u8> image = Image();
  std::vector<u8> flash = image;
  EXPECT_EQ(Encode(image, flash).size(), kFlashSaveHeaderSize) << "nothing changed, no record";

  flash[0x0000] ^= 1;    // sector 0
  flash[0x1FFFF] = 0;    // sector 31, its last byte
  flash[0x5800] = 0xFF;  // sector 5
  const std::vector<u8> save = Encode(image, flash);
  ASSERT_EQ(save.size(), kFlashSaveHeaderSize + 3 * kFlashSaveRecordSize);
  // Records in ascending sector order.
  EXPECT_EQ(save[16], 0);
  EXPECT_EQ(save[16 + kFlashSaveRecordSize], 5);
  EXPECT_EQ(save[16 + 2 * kFlashSaveRecordSize], 31);

  std::vector<u8> loaded = image;
  ASSERT_TRUE(DecodeFlashSave(save.data(), save.size(), loaded.data(), kSize));
  EXPECT_EQ(loaded, flash);
}

TEST(FlashSave, ADamagedOrForeignFileChangesNothing) {
  const std::vector<u8> image = Image();
  std::vector<u8> flash = image;
  flash[0x3000] = 0;
  flash[0x9000] = 0;
  const std::vector<u8> good = Encode(image, flash);
  const size_t second = kFlashSaveHeaderSize + kFlashSaveRecordSize;  // second record's number

  struct Case {
    const char* name;
    size_t at;  // byte changed (or the new length, for cuts)
    int value;  // -1: cut the file at `at`; -2: append a byte
  } cases[] = {
      {"other magic", 0, 'X'},
      {"other flash size", 10, 0x03},
      {"more records than sent", 12, 3},
      {"fewer records than sent", 12, 1},
      {"sector out of range", second, 32},
      {"same sector twice", second, 3},
      {"sectors out of order", second, 1},
      {"cut inside a record", good.size() - 1, -1},
      {"cut inside the header", 15, -1},
      {"a byte too many", 0, -2},
  };
  for (const Case& c : cases) {
    std::vector<u8> save = good;
    if (c.value == -1) {
      save.resize(c.at);
    } else if (c.value == -2) {
      save.push_back(0);
    } else {
      save[c.at] = u8(c.value);
    }
    std::vector<u8> loaded = image;
    EXPECT_FALSE(DecodeFlashSave(save.data(), save.size(), loaded.data(), kSize)) << c.name;
    EXPECT_EQ(loaded, image) << c.name;
  }
}

}  // namespace
