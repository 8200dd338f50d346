// The scanline renderer, the pattern cache and the sprite-0 line.
#include <cstring>
#include <vector>

#include "tests/ppu/ppu_fixture.h"

namespace ppu_test {
namespace {

constexpr Row kSolid1 = {1, 1, 1, 1, 1, 1, 1, 1};
constexpr Row kSolid2 = {2, 2, 2, 2, 2, 2, 2, 2};
constexpr Row kSolid3 = {3, 3, 3, 3, 3, 3, 3, 3};
constexpr Row kClear = {0, 0, 0, 0, 0, 0, 0, 0};

void FillNameTable(int bank, u8 tile, u8 attr = 0) {
  std::memset(PpuBank[bank], tile, 0x3C0);
  std::memset(PpuBank[bank] + 0x3C0, attr, 0x40);
}

class Renderer : public PpuTest {
 protected:
  void SetUp() override {
    PpuTest::SetUp();
    SetTestPalette();
    HideSprites();
  }
};

// ---- Background ----------------------------------------------------------------

// The colour a background pixel of the line must have, worked out from the
// line's position and the raw name table, attribute and bit-plane bytes in
// picture memory (rows 30 and 31 read the attribute bytes as tiles).
u16 ExpectedBackground(int x) {
  int vx = LineCoarseX * 8 + LineFineX + x;
  int row = LineCoarseY;
  int fy = LineFineY;
  int nt = NameTableSel ^ ((vx >> 8) & 1);
  int col = (vx >> 3) & 31, cx = vx & 7;
  const u8* table = PpuBank[nt];
  u8 tile = table[row * 32 + col];
  u8 attr = table[0x3C0 + (row / 4) * 8 + col / 4];
  int quadrant = (row % 4 >= 2 ? 2 : 0) + (col % 4 >= 2 ? 1 : 0);
  int group = (attr >> (quadrant * 2)) & 3;
  u16 a = u16(BgPatternBase * 0x1000 + tile * 16 + fy);
  int p = ((Vram(a) >> (7 - cx)) & 1) | (((Vram(u16(a + 8)) >> (7 - cx)) & 1) << 1);
  return PaletteLookup[group * 4 + p];
}

TEST_F(Renderer, BackgroundScrollMatchesPictureMemory) {
  SetMirroring(kMirrorFourScreen);
  u32 seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return u8(seed >> 16);
  };
  for (int a = 0; a < 0x2000; a++) Vram(u16(a)) = next();  // both pattern tables
  for (int a = 0x2000; a < 0x3000; a++) Vram(u16(a)) = next();  // four name tables
  Decode();
  PpuMask = 0x0A;

  struct Case {
    u8 coarse_x, fine_x, coarse_y, fine_y, sel;
    int line;
    u8 bg_table;
  } cases[] = {
      {0, 0, 0, 0, 8, 0, 0},     {4, 3, 0, 0, 8, 0, 0},     {31, 7, 0, 0, 9, 5, 0},
      {0, 0, 29, 7, 8, 1, 0},    {0, 0, 29, 7, 10, 1, 1},   {13, 5, 20, 6, 11, 100, 1},
      {0, 0, 0, 0, 8, 239, 0},   {7, 1, 12, 3, 9, 230, 1},  {20, 0, 29, 0, 11, 239, 0},
      {3, 2, 30, 4, 8, 40, 0},   {30, 6, 31, 7, 10, 41, 1},
  };
  for (const Case& c : cases) {
    LineCoarseX = c.coarse_x;
    LineFineX = c.fine_x;
    LineCoarseY = c.coarse_y;
    LineFineY = c.fine_y;
    NameTableSel = c.sel;
    BgPatternBase = c.bg_table;
    Render(c.line);
    int wrong = 0, first = -1;
    for (int x = 0; x < kFrameWidth; x++) {
      if (Line(c.line)[x] != ExpectedBackground(x)) {
        if (first < 0) first = x;
        wrong++;
      }
    }
    EXPECT_EQ(wrong, 0) << "scroll " << int(c.coarse_x) << "." << int(c.fine_x) << ", "
                        << int(c.coarse_y) << "." << int(c.fine_y) << " table " << int(c.sel)
                        << " line " << c.line << ": first wrong pixel " << first;
  }
}

TEST_F(Renderer, FineScrollTakesTheLastPixelsFromTheNextTable) {
  Load(0, /*vertical=*/true);  // $2000 and $2400 are different pages
  SetTestPalette();
  SetTile(0, 1, {0, 1, 2, 3, 0, 1, 2, 3});
  SetTile(0, 2, kSolid3);
  Decode();
  FillNameTable(8, 1);
  FillNameTable(9, 2, 0x55);  // palette group 1
  PpuMask = 0x0A;
  LineFineX = 3;
  Render(0);
  const u16* px = Line(0);
  const u16 start[5] = {BgColour(3), BgColour(0), BgColour(1), BgColour(2), BgColour(3)};
  for (int x = 0; x < 5; x++) EXPECT_EQ(px[x], start[x]) << x;
  EXPECT_EQ(px[252], BgColour(3));  // last pixel of column 31
  for (int x = 253; x < 256; x++) EXPECT_EQ(px[x], BgColour(4 + 3)) << x;
}

// Each line drawn, as the frame loop does it: the line, then the position of
// the next.
void RenderAndStep(int line) {
  Render(line);
  LatchLineScroll();
}

TEST_F(Renderer, RowsStepDownLineByLineAndWrap) {
  SetMirroring(kMirrorFourScreen);
  SetTile(0, 1, kSolid1);
  SetTileRow(0, 2, 0, kSolid2);
  for (int r = 1; r < 8; r++) SetTileRow(0, 2, r, kSolid3);
  SetTile(0, 0x55, kSolid2);  // the attribute bytes of rows 30 and 31 taken as tiles
  Decode();
  FillNameTable(8, 1, 0x55);  // palette group 1 everywhere
  FillNameTable(10, 2);
  PpuMask = 0x0A;

  // Row 29 goes on into row 0 of the table below.
  LineCoarseY = 29;
  LineFineY = 7;
  RenderAndStep(0);
  EXPECT_EQ(Line(0)[100], BgColour(4 + 1));  // row 29 of $2000
  RenderAndStep(1);
  EXPECT_EQ(Line(1)[100], BgColour(2));  // row 0, pixel row 0, of $2800
  EXPECT_EQ(NameTableSel, 10);
  RenderAndStep(2);
  EXPECT_EQ(Line(2)[100], BgColour(3));
  EXPECT_EQ(LineCoarseY, 0);
  EXPECT_EQ(LineFineY, 2);

  // Rows 30 and 31 draw the attribute bytes and wrap inside the same table.
  NameTableSel = 8;
  LineCoarseY = 30;
  LineFineY = 0;
  for (int line = 10; line < 26; line++) {
    RenderAndStep(line);
    EXPECT_EQ(Line(line)[100], BgColour(4 + 2)) << line;  // tile $55 in group 1
  }
  RenderAndStep(26);
  EXPECT_EQ(Line(26)[100], BgColour(4 + 1));  // row 0 of $2000 again
  EXPECT_EQ(NameTableSel, 8);

  // Lines with rendering off leave the position where it is.
  PpuMask = 0x00;
  RenderAndStep(27);
  EXPECT_EQ(LineCoarseY, 0);
  EXPECT_EQ(LineFineY, 1);
}

TEST_F(Renderer, AttributeQuadrantsPickPaletteGroups) {
  SetTile(0, 1, kSolid1);
  Decode();
  FillNameTable(8, 1);
  PpuBank[8][0x3C0] = 0xE4;  // groups 0 1 / 2 3
  PpuBank[8][0x3C1] = 0x03;  // next 4x4 block: group 3 top left
  PpuMask = 0x0A;
  Render(0);
  LineCoarseY = 2;
  Render(16);
  EXPECT_EQ(Line(0)[0], BgColour(1));
  EXPECT_EQ(Line(0)[16], BgColour(5));
  EXPECT_EQ(Line(16)[0], BgColour(9));
  EXPECT_EQ(Line(16)[16], BgColour(13));
  EXPECT_EQ(Line(0)[32], BgColour(13));
  EXPECT_EQ(Line(16)[32], BgColour(1));
}

TEST_F(Renderer, DrawsFromPatternRom) {
  Load(1);  // pattern bank c holds the byte c: page 1 tiles are pixel 7 = 3
  SetTestPalette();
  HideSprites();
  FillNameTable(8, 64);  // tile 64 = first tile of page 1
  PpuMask = 0x0A;
  Render(10);
  for (int x = 0; x < 16; x++) {
    EXPECT_EQ(Line(10)[x], x % 8 == 7 ? BgColour(3) : BgColour(0)) << x;
  }
}

TEST_F(Renderer, BackgroundOffShowsTheBackdrop) {
  SetTile(0, 0, kSolid1);
  Decode();
  std::memset(FrameBuffer, 0xFF, sizeof FrameBuffer);
  PpuMask = 0x00;
  Render(5);
  for (int x = 0; x < kFrameWidth; x++) ASSERT_EQ(Line(5)[x], BgColour(0)) << x;
  EXPECT_EQ(Line(4)[0], 0xFFFF);  // other lines untouched
  EXPECT_EQ(Line(6)[0], 0xFFFF);

  // Lines outside the picture are not drawn.
  Render(240);
  EXPECT_EQ(Line(239)[255], 0xFFFF);
}

TEST_F(Renderer, GreyscaleAndEmphasisApplyFromTheLineDrawnWithThem) {
  SetTile(0, 1, kSolid1);
  Decode();
  FillNameTable(8, 1);
  WriteVram(0x3F00, {0x0F, 0x16});  // backdrop black, colour 1 red
  const u16 red = NesPalette[0x16];
  auto darker = [](u16 c, int keep) {  // channels other than `keep` at three quarters
    int out = 0;
    for (int ch = 0; ch < 3; ch++) {
      const int shift = 10 - 5 * ch;
      const int level = (c >> shift) & 31;
      out |= (ch == keep ? level : level * 3 / 4) << shift;
    }
    return u16(out);
  };
  struct Case {
    u8 mask;
    u16 want;
  } cases[] = {
      {0x0A, red},
      {0x0B, NesPalette[0x10]},                // greyscale: $16 AND $30
      {0x2A, darker(red, 0)},                  // red emphasis: green and blue darker
      {0x4A, darker(red, 1)},                  // green
      {0x8A, darker(red, 2)},                  // blue
      {0xEA, darker(darker(red, -1), -1)},     // all three: every channel darkened by the two others
      {0x6A, darker(darker(red, 0), 1)},       // red and green: blue twice, red and green once
      {0x2B, darker(NesPalette[0x10], 0)},     // both
      {0x0A, red},                             // and back
  };
  for (const Case& c : cases) {
    PpuMask = c.mask;
    Render(30);
    EXPECT_EQ(Line(30)[100], c.want) << "mask " << int(c.mask);
  }
  // A palette write under a mode (made in vertical blank) takes the mode's
  // colour at once.
  PpuMask = 0x2A;
  Render(31);
  ScanLine = kVBlankLine;
  WriteVram(0x3F01, {0x30});
  Render(32);
  EXPECT_EQ(Line(32)[100], darker(NesPalette[0x30], 0));
  EXPECT_EQ(PaletteLookup[0], NesPalette[0x0F] | kBackdropMark);
}

// ---- Board hooks -----------------------------------------------------------------

std::vector<int> g_events;  // -1/-2: line render phase 1/0; else pattern address

void RecordFetch(u16 address) { g_events.push_back(address); }
void RecordLine(int phase) { g_events.push_back(phase ? -1 : -2); }

TEST_F(Renderer, HooksSeeThirtyThreeFetchesInDrawingOrder) {
  Load(0, /*vertical=*/true);
  for (int c = 0; c < 32; c++) {
    PpuBank[8][64 + c] = u8(c);          // row 2 of $2000
    PpuBank[9][64 + c] = u8(0x80 + c);   // row 2 of $2400
  }
  MapperHooks.OnPatternFetch = RecordFetch;
  MapperHooks.OnLineRender = RecordLine;
  struct Case {
    u8 coarse_x, fine_x, ctrl;
  } cases[] = {{5, 0, 0x10}, {5, 3, 0x10}, {0, 0, 0x00}, {31, 7, 0x00}};
  for (const Case& c : cases) {
    g_events.clear();
    PpuWriteRegister(0, c.ctrl);
    PpuMask = 0x0A;
    LineCoarseX = c.coarse_x;
    LineFineX = c.fine_x;
    LineCoarseY = 2;
    LineFineY = 3;
    Render(19);
    std::vector<int> want = {-1};
    for (int k = 0; k < 33; k++) {
      int col = c.coarse_x + k;
      int tile = col < 32 ? col : 0x80 + col - 32;
      want.push_back(((c.ctrl >> 4) & 1) * 0x1000 + tile * 16 + 3 * 2);
    }
    want.push_back(-2);
    EXPECT_EQ(g_events, want) << int(c.coarse_x) << "." << int(c.fine_x);
  }
  // No fetches with the background off, but both line phases.
  g_events.clear();
  PpuMask = 0x10;
  Render(19);
  EXPECT_EQ(g_events, (std::vector<int>{-1, -2}));
}

// A board that switches pattern banks on a fetch, as latch boards do: the
// tiles after the fetch are drawn from the new banks.
void SwitchOnTileFE(u16 address) {
  if ((address & 0x0FF0) == 0x0FE0) {
    for (int i = 0; i < 4; i++) PpuBank[i] = PpuRam + (4 + i) * 0x400;
    RefreshPatternCache();
  }
}

TEST_F(Renderer, BankSwitchInAFetchHookAppliesToTheFollowingTiles) {
  SetTile(0, 1, kSolid1);
  SetTile(1, 1, kSolid2);
  Decode();
  FillNameTable(8, 1);
  PpuBank[8][10] = 0xFE;
  MapperHooks.OnPatternFetch = SwitchOnTileFE;
  PpuMask = 0x0A;
  Render(0);
  EXPECT_EQ(Line(0)[0], BgColour(1));
  EXPECT_EQ(Line(0)[79], BgColour(1));
  EXPECT_EQ(Line(0)[88], BgColour(2));
  EXPECT_EQ(Line(0)[255], BgColour(2));
}

// ---- Sprites -----------------------------------------------------------------------

// Background: columns 0-15 transparent (tile 0), 16-31 opaque (tile 1).
// Sprite tiles in table 1: 1, 2, 3 solid in that value, 0 transparent.
class Sprites : public Renderer {
 protected:
  void SetUp() override {
    Renderer::SetUp();
    SetTile(0, 1, kSolid1);
    SetTile(1, 1, kSolid1);
    SetTile(1, 2, kSolid2);
    SetTile(1, 3, kSolid3);
    Decode();
    for (int r = 0; r < 30; r++) {
      for (int c = 0; c < 32; c++) PpuBank[8][r * 32 + c] = c < 16 ? 0 : 1;
    }
    PpuMask = 0x1E;
  }
};

constexpr int kClearX = 40;   // over background value 0
constexpr int kOpaqueX = 200;  // over background value 1
constexpr u8 kBehind = 0x20;

TEST_F(Sprites, PriorityAgainstBackgroundAndOtherSprites) {
  struct S {
    int n;
    u8 tile, attr;
  };
  struct Case {
    const char* name;
    std::vector<S> sprites;
    int x;
    u16 want;
  } cases[] = {
      {"front over backdrop", {{5, 1, 0}}, kClearX, SpriteColour(17)},
      {"front over opaque", {{5, 1, 0}}, kOpaqueX, SpriteColour(17)},
      {"behind over backdrop", {{5, 1, kBehind}}, kClearX, SpriteColour(17)},
      {"behind over opaque", {{5, 1, kBehind}}, kOpaqueX, BgColour(1)},
      {"lower front hides higher behind", {{0, 1, 0}, {1, 2, kBehind}}, kOpaqueX, SpriteColour(17)},
      {"lower behind hides higher front", {{0, 1, kBehind}, {1, 2, 0}}, kOpaqueX, BgColour(1)},
      {"lower behind wins over backdrop", {{0, 1, kBehind}, {1, 2, 0}}, kClearX, SpriteColour(17)},
      {"lower front wins", {{3, 1, 0}, {9, 2, 0}}, kOpaqueX, SpriteColour(17)},
      {"transparent lower shows higher", {{0, 0, 0}, {1, 2, kBehind}}, kClearX, SpriteColour(18)},
      {"palette group", {{7, 3, 2}}, kOpaqueX, SpriteColour(16 + 8 + 3)},
  };
  for (const Case& c : cases) {
    HideSprites();
    for (const S& s : c.sprites) SetSprite(s.n, 49, s.tile, s.attr, u8(c.x - 3));
    Render(50);
    EXPECT_EQ(Line(50)[c.x], c.want) << c.name;
  }
}

TEST_F(Sprites, WithBackgroundOffEverySpriteShowsOverTheBackdrop) {
  PpuMask = 0x16;
  SetSprite(0, 49, 1, 0, 10);
  SetSprite(1, 49, 1, kBehind, 100);
  Render(50);
  EXPECT_EQ(Line(50)[12], SpriteColour(17));
  EXPECT_EQ(Line(50)[102], SpriteColour(17));
  EXPECT_EQ(Line(50)[200], BgColour(0));
}

TEST_F(Sprites, FlipsSelectRowAndColumn) {
  for (int r = 0; r < 8; r++) {
    Row row = kClear;
    row[r] = u8(1 + r % 3);
    SetTileRow(1, 4, r, row);
  }
  Decode();
  const int x = 20;
  for (u8 flip : {0x00, 0x40, 0x80, 0xC0}) {
    SetSprite(0, 99, 4, flip, x);
    for (int dy = 0; dy < 8; dy++) {
      int row = (flip & 0x80) ? 7 - dy : dy;
      int col = (flip & 0x40) ? 7 - row : row;
      Render(100 + dy);
      for (int k = 0; k < 8; k++) {
        u16 want = k == col ? SpriteColour(16 + 1 + row % 3) : BgColour(0);
        EXPECT_EQ(Line(100 + dy)[x + k], want) << "attr " << int(flip) << " dy " << dy << " k " << k;
      }
    }
  }
}

TEST_F(Sprites, TallSpritesUseTwoTilesFromTheTileTable) {
  SetTile(1, 4, kSolid1);
  SetTile(1, 5, kSolid2);
  SetTile(0, 4, kSolid3);
  SetTile(0, 5, kSolid3);
  Decode();
  PpuWriteRegister(0, 0x20);  // 8x16; the 8x8 sprite table (0) does not apply
  struct Case {
    u8 tile, attr;
    int top_value, bottom_value;
  } cases[] = {{0x05, 0x00, 1, 2}, {0x04, 0x00, 3, 3}, {0x05, 0x80, 2, 1}};
  for (const Case& c : cases) {
    SetSprite(0, 99, c.tile, c.attr, 60);
    for (int line : {100, 107, 108, 115, 116}) {
      Render(line);
      u16 want = line < 108   ? SpriteColour(16 + c.top_value)
                 : line < 116 ? SpriteColour(16 + c.bottom_value)
                              : BgColour(0);
      EXPECT_EQ(Line(line)[62], want) << int(c.tile) << " " << int(c.attr) << " line " << line;
    }
  }
}

TEST_F(Sprites, VerticalAndHorizontalRange) {
  struct Case {
    u8 y;
    int line;
    bool drawn;
  } cases[] = {{0, 0, false}, {0, 1, true},    {0, 8, true},     {0, 9, false},
               {238, 239, true}, {239, 239, false}, {255, 0, false}};
  for (const Case& c : cases) {
    HideSprites();
    SetSprite(0, c.y, 1, 0, 30);
    Render(c.line);
    EXPECT_EQ(Line(c.line)[30] == SpriteColour(17), c.drawn) << int(c.y) << " line " << c.line;
  }

  // At the right edge the sprite is cut off, not wrapped.
  HideSprites();
  SetSprite(0, 49, 1, 0, 253);
  Render(50);
  for (int x = 253; x < 256; x++) EXPECT_EQ(Line(50)[x], SpriteColour(17)) << x;
  EXPECT_EQ(Line(50)[252], BgColour(1));
  for (int x = 0; x < 8; x++) EXPECT_EQ(Line(50)[x], BgColour(0)) << x;
}

TEST_F(Sprites, EightALineUnlessTheLimitIsOff) {
  for (bool limit : {true, false}) {
    SpriteLimit = limit;
    for (int count : {7, 8, 9, 12}) {
      HideSprites();
      for (int n = 0; n < count; n++) SetSprite(n, 49, 1, 0, u8(n * 16));
      Render(50);
      // The first eight are drawn; the rest only without the limit.
      for (int n = 0; n < count; n++) {
        EXPECT_EQ(Line(50)[n * 16 + 1] == SpriteColour(17), n < 8 || !limit) << n << " of " << count;
      }
    }
  }
  SpriteLimit = true;
}

TEST_F(Sprites, OverflowIsEvaluatedForTheLineBelowWithRenderingOn) {
  struct Case {
    int count;
    u8 y, mask;
    int line;  // the line that evaluates
    bool overflow;
  } cases[] = {
      {8, 49, 0x18, 49, false}, {9, 49, 0x18, 49, true},  {12, 49, 0x10, 49, true},
      {9, 49, 0x08, 49, true},  // the background alone evaluates too
      {9, 49, 0x00, 49, false}, {9, 49, 0x18, 50, true},  {9, 49, 0x18, 48, false},
      {9, 239, 0x18, 239, true},  // sprites at y 239, for line 240
      {9, 239, 0x18, 240, false},
  };
  for (const Case& c : cases) {
    HideSprites();
    for (int n = 0; n < c.count; n++) SetSprite(n, c.y, 1, 0, u8(n * 16));
    PpuMask = c.mask;
    PpuStatus = 0x40;
    ScanLine = u16(c.line);
    EvaluateSpriteOverflow();
    EXPECT_EQ(PpuStatus, c.overflow ? 0x60 : 0x40) << c.count << " at y " << int(c.y) << " mask " << int(c.mask)
                                                    << " line " << c.line;
  }
  // A later line with fewer sprites leaves the bit up (line 0 of the next
  // frame clears the whole status).
  PpuStatus = 0x20;
  ScanLine = 70;
  EvaluateSpriteOverflow();
  EXPECT_EQ(PpuStatus, 0x20);
}

TEST_F(Sprites, LeftColumnMasks) {
  // Opaque background everywhere, a front sprite covering pixels 4-11.
  std::memset(PpuBank[8], 1, 0x3C0);
  SetSprite(0, 49, 1, 0, 4);
  const u16 B = BgColour(1), S = SpriteColour(17), D = BgColour(0);
  struct Case {
    u8 mask;
    u16 want[12];
  } cases[] = {
      // A hidden background column shows the backdrop; hidden sprites leave
      // the background there.
      {0x1E, {B, B, B, B, S, S, S, S, S, S, S, S}},
      {0x1C, {D, D, D, D, S, S, S, S, S, S, S, S}},
      {0x1A, {B, B, B, B, B, B, B, B, S, S, S, S}},
      {0x18, {D, D, D, D, D, D, D, D, S, S, S, S}},
      {0x0A, {B, B, B, B, B, B, B, B, B, B, B, B}},
      {0x08, {D, D, D, D, D, D, D, D, B, B, B, B}},
      {0x16, {D, D, D, D, S, S, S, S, S, S, S, S}},
      {0x12, {D, D, D, D, D, D, D, D, S, S, S, S}},
  };
  for (const Case& c : cases) {
    PpuMask = c.mask;
    Render(50);
    for (int x = 0; x < 12; x++) EXPECT_EQ(Line(50)[x], c.want[x]) << "mask " << int(c.mask) << " x " << x;
  }
}

TEST_F(Sprites, ClipBlanksTopAndBottomLines) {
  std::memset(PpuBank[8], 1, 0x3C0);
  Clip = 1;
  struct Case {
    int line;
    bool blank;
  } cases[] = {{0, true}, {1, true}, {7, true}, {8, false}, {232, false}, {233, true}, {239, true}};
  for (const Case& c : cases) {
    HideSprites();
    if (c.line > 0) {
      SetSprite(0, u8(c.line - 1), 1, 0, 10);
      SetSprite(1, u8(c.line - 1), 1, kBehind, 50);
    }
    Render(c.line);
    const u16* px = Line(c.line);
    u16 bg = c.blank ? 0 : BgColour(1);
    EXPECT_EQ(px[100], bg) << c.line;
    EXPECT_EQ(px[52], bg) << c.line;  // behind sprite never shows over opaque or blank
    if (c.line > 0) {
      EXPECT_EQ(px[12], SpriteColour(17)) << c.line;
    }
  }
  Clip = 0;
  Render(0);
  EXPECT_EQ(Line(0)[100], BgColour(1));
}

// ---- Sprite-0 line ----------------------------------------------------------------

TEST_F(Renderer, SpriteZeroLine) {
  SetTileRow(1, 1, 2, {0, 0, 0, 0, 0, 0, 0, 1});  // only row 2
  SetTileRow(1, 2, 0, {1, 0, 0, 0, 0, 0, 0, 0});  // only row 0
  SetTileRow(1, 7, 4, {0, 0, 2, 0, 0, 0, 0, 0});  // tall sprite 6/7: row 12
  SetTileRow(0, 9, 5, {0, 0, 0, 3, 0, 0, 0, 0});  // only in table 0
  Decode();
  struct Case {
    u8 ctrl, y, tile, attr;
    int want;
  } cases[] = {
      {0x08, 100, 1, 0x00, 103}, {0x08, 100, 1, 0x40, 103},  // horizontal flip is ignored
      {0x08, 100, 2, 0x80, 108}, {0x08, 100, 3, 0x00, 241},  // fully transparent
      {0x08, 0, 1, 0x00, 3},     {0x08, 240, 1, 0x00, 241}, {0x08, 239, 2, 0x00, 240},
      {0x28, 100, 7, 0x00, 113}, {0x28, 100, 7, 0x80, 104}, {0x20, 100, 6, 0x00, 241},
      {0x00, 50, 9, 0x00, 56},   {0x08, 50, 9, 0x00, 241},
  };
  for (const Case& c : cases) {
    PpuWriteRegister(0, c.ctrl);
    SetSprite(0, c.y, c.tile, c.attr, 77);
    FindSprite0Line();
    EXPECT_EQ(Sprite0Line, c.want) << int(c.ctrl) << " y " << int(c.y) << " tile " << int(c.tile)
                                   << " attr " << int(c.attr);
  }
}

// ---- Pattern cache -------------------------------------------------------------------

const u8* CachedRow(int page, int tile, int row) { return PatternCache + page * 4096 + tile * 64 + row * 8; }

TEST_F(PpuTest, PatternCacheDecodesBitPlanes) {
  // Page 1, tile 1 (tile 65 of table 0), row 5 through the data port.
  WriteVram(0x0415, {0xA5});
  WriteVram(0x041D, {0x0F});
  EXPECT_EQ(PatternCacheDirty & 2, 2);
  RefreshPatternCache();
  const u8 want[8] = {1, 0, 1, 0, 2, 3, 2, 3};
  EXPECT_EQ(std::memcmp(CachedRow(1, 1, 5), want, 8), 0);
  EXPECT_EQ(PatternCacheDirty, 0);

  // Pattern ROM is decoded when the board sets its banks: bank c holds c.
  Load(1);
  const u8 rom3[8] = {0, 0, 0, 0, 0, 0, 3, 3};  // lo = hi = 3
  const u8 rom5[8] = {0, 0, 0, 0, 0, 3, 0, 3};  // lo = hi = 5
  EXPECT_EQ(std::memcmp(CachedRow(3, 17, 6), rom3, 8), 0);
  EXPECT_EQ(std::memcmp(CachedRow(5, 63, 7), rom5, 8), 0);
  for (int i = 0; i < 8; i++) EXPECT_EQ(PatternCacheSource[i], PpuBank[i]);
}

TEST_F(PpuTest, PatternCacheDecodesOnlyChangedOrDirtyPages) {
  RefreshPatternCache();
  std::memset(PpuRam, 0xFF, 0x2000);  // behind the cache's back
  std::memset(PatternCache, 0xEE, sizeof PatternCache);
  RefreshPatternCache();
  for (int i = 0; i < 8; i++) EXPECT_EQ(PatternCache[i * 4096], 0xEE) << i;

  PatternCacheDirty = 1 << 3;
  RefreshPatternCache();
  for (int i = 0; i < 8; i++) EXPECT_EQ(PatternCache[i * 4096 + 100], i == 3 ? 3 : 0xEE) << i;

  std::memset(PpuRam + 0x3000, 0x00, 0x400);
  PpuBank[5] = PpuRam + 0x3000;  // a board retargets page 5
  RefreshPatternCache();
  EXPECT_EQ(PatternCacheSource[5], PpuRam + 0x3000);
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(PatternCache[i * 4096 + 4095], i == 3 ? 3 : i == 5 ? 0 : 0xEE) << i;
  }
  EXPECT_EQ(PatternCacheDirty, 0);
}

}  // namespace
}  // namespace ppu_test
