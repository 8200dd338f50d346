// What the renderer derives and keeps between lines (background colours by
// palette group, the sprites of each line, the sprite line buffer) must
// follow every change made between two lines, and the background drawn
// straight into the frame must equal the one drawn with fetch announcements.
#include <cstring>
#include <vector>

#include "tests/ppu/ppu_fixture.h"

namespace ppu_test {
namespace {

constexpr Row kSolid1 = {1, 1, 1, 1, 1, 1, 1, 1};
constexpr Row kClear = {0, 0, 0, 0, 0, 0, 0, 0};

class RenderCaches : public PpuTest {
 protected:
  void SetUp() override {
    PpuTest::SetUp();
    SetTestPalette();
    HideSprites();
    SetTile(0, 1, kSolid1);
    SetTile(1, 1, kSolid1);
    SetTile(0, 3, {3, 3, 3, 3, 3, 3, 3, 3});
    Decode();
    PpuMask = 0x1E;
  }
  // A palette write through the data port, made in vertical blank (one
  // made while the picture is drawn lands nowhere).
  static void WritePaletteEntry(u16 a, u8 v) {
    const u16 line = ScanLine;
    ScanLine = kVBlankLine;
    WriteVram(a, {v});
    ScanLine = line;
  }
  static void FillNameTable(int bank, u8 tile, u8 attr) {
    std::memset(PpuBank[bank], tile, 0x3C0);
    std::memset(PpuBank[bank] + 0x3C0, attr, 0x40);
  }
};

TEST_F(RenderCaches, BackgroundColoursFollowThePaletteFromLineToLine) {
  FillNameTable(8, 1, 0xFF);  // every tile value 1 in group 3
  Render(0);
  EXPECT_EQ(Line(0)[40], BgColour(13));
  PaletteLookup[13] = 0x1234;  // stored directly
  Render(1);
  EXPECT_EQ(Line(1)[40], 0x1234);
  WritePaletteEntry(0x3F0D, 0x21);  // through the data port
  Render(2);
  EXPECT_EQ(Line(2)[40], NesPalette[0x21]);
  // Another group's change leaves group 3 as it is.
  WritePaletteEntry(0x3F01, 0x05);
  Render(3);
  EXPECT_EQ(Line(3)[40], NesPalette[0x21]);
  // The last entry of the group, with tiles of value 3.
  FillNameTable(8, 3, 0xFF);
  Render(5);
  EXPECT_EQ(Line(5)[40], BgColour(15));
  PaletteLookup[15] = 0x4321;
  Render(6);
  EXPECT_EQ(Line(6)[40], 0x4321);
  // The backdrop, under transparent tiles, for every group.
  FillNameTable(8, 0, 0xFF);
  WritePaletteEntry(0x3F00, 0x16);
  Render(4);
  EXPECT_EQ(Line(4)[40], NesPalette[0x16] | kBackdropMark);
}

// The background of a line worked out pixel by pixel from its position and
// picture memory.
u16 Reference(int x) {
  int vx = LineCoarseX * 8 + LineFineX + x;
  int row = LineCoarseY;
  int fy = LineFineY;
  int nt = NameTableSel ^ ((vx >> 8) & 1);
  int col = (vx >> 3) & 31, cx = vx & 7;
  const u8* table = PpuBank[nt];
  u8 tile = table[row * 32 + col];
  u8 attr = table[0x3C0 + (row / 4) * 8 + col / 4];
  int group = (attr >> (((row % 4) >= 2 ? 4 : 0) + ((col % 4) >= 2 ? 2 : 0))) & 3;
  u16 a = u16(BgPatternBase * 0x1000 + tile * 16 + fy);
  int p = ((Vram(a) >> (7 - cx)) & 1) | (((Vram(u16(a + 8)) >> (7 - cx)) & 1) << 1);
  return PaletteLookup[group * 4 + p];
}

int Fetches = 0;
void CountFetch(u16) { Fetches++; }

TEST_F(RenderCaches, BackgroundWithAndWithoutFetchHookAgreeForEveryScroll) {
  Load(0, /*vertical=*/true);
  SetTestPalette();
  // Distinct patterns and names in both tables, attributes varied.
  for (int t = 0; t < 256; t++) {
    for (int r = 0; r < 8; r++) {
      Row px;
      for (int c = 0; c < 8; c++) px[c] = u8((t + r * 3 + c * 5) & 3);
      SetTileRow(0, t, r, px);
    }
  }
  Decode();
  for (int i = 0; i < 0x3C0; i++) {
    PpuBank[8][i] = u8(i * 7);
    PpuBank[9][i] = u8(i * 13 + 1);
  }
  for (int i = 0; i < 0x40; i++) {
    PpuBank[8][0x3C0 + i] = u8(i * 37);
    PpuBank[9][0x3C0 + i] = u8(i * 91 + 5);
  }
  PpuMask = 0x0A;
  for (u8 coarse : {0, 1, 3, 4, 29, 30, 31}) {
    for (u8 fine = 0; fine < 8; fine++) {
      LineCoarseX = coarse;
      LineFineX = fine;
      LineCoarseY = 3;
      LineFineY = 5;
      MapperHooks.OnPatternFetch = DefaultOnPatternFetch;
      Render(17);
      std::vector<u16> direct(Line(17), Line(17) + kFrameWidth);
      Fetches = 0;
      MapperHooks.OnPatternFetch = CountFetch;
      Render(17);
      std::vector<u16> hooked(Line(17), Line(17) + kFrameWidth);
      EXPECT_EQ(Fetches, 33);
      std::vector<u16> want(kFrameWidth);
      for (int x = 0; x < kFrameWidth; x++) want[x] = Reference(x);
      EXPECT_EQ(direct, want) << "coarse " << int(coarse) << " fine " << int(fine);
      EXPECT_EQ(hooked, want) << "coarse " << int(coarse) << " fine " << int(fine);
    }
  }
}

TEST_F(RenderCaches, SpriteChangesShowOnTheNextLine) {
  FillNameTable(8, 0, 0);
  SetSprite(0, 9, 1, 0, 100);  // lines 10-17
  Render(10);
  EXPECT_EQ(Line(10)[100], SpriteColour(17));
  // Moved by a direct store between two lines.
  SpriteRam[3] = 50;
  Render(11);
  EXPECT_EQ(Line(11)[50], SpriteColour(17));
  EXPECT_EQ(Line(11)[100], PaletteLookup[0]);
  // Through the data port.
  PpuWriteRegister(3, 3);
  PpuWriteRegister(4, 150);
  Render(12);
  EXPECT_EQ(Line(12)[150], SpriteColour(17));
  // Line 18 lies below an 8-line sprite but inside a 16-line one; the lower
  // half of tile 1 is tile 1 of table 1.
  Render(18);
  EXPECT_EQ(Line(18)[150], PaletteLookup[0]);
  PpuWriteRegister(0, 0x20);
  Render(18);
  EXPECT_EQ(Line(18)[150], SpriteColour(17));
}

TEST_F(RenderCaches, NoSpritePixelIsLeftForALaterLine) {
  FillNameTable(8, 0, 0);
  SetSprite(0, 9, 1, 0, 100);  // lines 10-17
  SetSprite(1, 10, 1, 0, 20);  // lines 11-18
  SetSprite(2, 9, 1, 0, 252);  // lines 10-17, half beyond the right edge
  Render(17);
  EXPECT_EQ(Line(17)[100], SpriteColour(17));
  EXPECT_EQ(Line(17)[255], SpriteColour(17));
  // Line 18 has sprite 1 only.
  Render(18);
  EXPECT_EQ(Line(18)[20], SpriteColour(17));
  for (int x : {0, 3, 100, 107, 252, 255}) EXPECT_EQ(Line(18)[x], PaletteLookup[0]) << x;
  // A transparent sprite row over the place of an opaque one before.
  SetTile(1, 2, kClear);
  Decode();
  SetSprite(0, 18, 2, 0, 100);  // lines 19-26
  Render(19);
  EXPECT_EQ(Line(19)[100], PaletteLookup[0]);
}

}  // namespace
}  // namespace ppu_test
