// The scanline renderer and its cache of decoded patterns.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "core/frame.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

u16 FrameBuffer[kFrameWidth * kFrameHeight];
u8 PatternCache[8 * 4096];
const u8* PatternCacheSource[8];
u8 PatternCacheDirty;
u16 Sprite0Line = kNoSprite0Line;
bool SpriteLimit = true;
bool SpriteListsChecked = false;

namespace {

constexpr int kTableBytes = 0x4000;  // one decoded pattern table (256 tiles)
constexpr int kTileBytes = 64;       // 8 rows of 8 one-byte pixels
constexpr int kSpriteLineBytes = kFrameWidth + 7;

// Bit plane byte -> its eight pixels (leftmost first), each 0 or 1.
constexpr auto kPlaneSpread = [] {
  std::array<std::array<u8, 8>, 256> t{};
  for (int b = 0; b < 256; b++) {
    for (int c = 0; c < 8; c++) t[b][c] = u8((b >> (7 - c)) & 1);
  }
  return t;
}();

// The background's copy of every decoded row, packed: two bytes a row, the
// values of its left and right four pixels two bits each (leftmost in bits
// 0-1), the indexes into QuadColours. Packed once at decode, so drawing a
// background tile row is two table copies. Laid out as PatternCache at a
// quarter of its offsets.
u8 PatternQuads[sizeof PatternCache / 4];

// Four pixel values (bytes of 0-3, leftmost first) packed two bits each.
inline u8 PackQuad(const u8* p) {
  return u8(p[0] | (p[1] << 2) | (p[2] << 4) | (p[3] << 6));
}

void DecodePage(u8* out, const u8* src) {
  u8* quads = PatternQuads + (out - PatternCache) / 4;
  for (int tile = 0; tile < 64; tile++, src += 16) {
    for (int r = 0; r < 8; r++, out += 8, quads += 2) {
      u64 lo, hi;
      std::memcpy(&lo, kPlaneSpread[src[r]].data(), 8);
      std::memcpy(&hi, kPlaneSpread[src[r + 8]].data(), 8);
      // Every byte holds 0 or 1, so the shift stays inside its byte.
      u64 row = lo | (hi << 1);
      std::memcpy(out, &row, 8);
      quads[0] = PackQuad(out);
      quads[1] = PackQuad(out + 4);
    }
  }
}

// Decoded row `row` (0-7 of an 8x8, 0-15 of an 8x16 sprite) of a sprite.
inline const u8* SpriteRow(u8 tile, int row) {
  if (SpriteHeight == 16) {
    return PatternCache + (tile & 1) * kTableBytes + ((tile & 0xFE) + (row >> 3)) * kTileBytes +
           (row & 7) * 8;
  }
  return PatternCache + SpritePatternBase * kTableBytes + tile * kTileBytes + row * 8;
}

// ---- Background ------------------------------------------------------------------
// Finished colours four pixels at a time: QuadColours[g][q] holds the colours
// of palette group g for the four pixel values packed into q (leftmost in
// bits 0-1). Rebuilt, group by group, whenever background entries 0-15 of
// PaletteLookup differ from the ones it was made from.
u16 QuadColours[4][256][4];
u16 QuadSource[16];
bool QuadBuilt = false;

void RefreshQuadColours() {
  if (QuadBuilt && std::memcmp(QuadSource, PaletteLookup, sizeof QuadSource) == 0) return;
  for (int g = 0; g < 4; g++) {
    const u16* pal = PaletteLookup + g * 4;
    if (QuadBuilt && std::memcmp(QuadSource + g * 4, pal, 4 * sizeof(u16)) == 0) continue;
    // Two pixels at a time: the 16 colour pairs, then each quad as its low
    // and high pair (a rebuild happens at every mid-frame palette change).
    u16 pairs[16][2];
    for (int v = 0; v < 16; v++) pairs[v][0] = pal[v & 3], pairs[v][1] = pal[v >> 2];
    for (int q = 0; q < 256; q++) {
      std::memcpy(&QuadColours[g][q][0], pairs[q & 15], sizeof pairs[0]);
      std::memcpy(&QuadColours[g][q][2], pairs[q >> 4], sizeof pairs[0]);
    }
  }
  std::memcpy(QuadSource, PaletteLookup, sizeof QuadSource);
  QuadBuilt = true;
}

// Eight pixels of one packed tile row (PatternQuads) in one palette group.
inline void DrawTile(u16* d, const u8* q, const u16 (*quads)[4]) {
  std::memcpy(d, quads[q[0]], 4 * sizeof(u16));
  std::memcpy(d + 4, quads[q[1]], 4 * sizeof(u16));
}

// The packed rows of the decoded pattern table at patterns (in PatternCache).
inline const u8* PackedRows(const u8* patterns) { return PatternQuads + (patterns - PatternCache) / 4; }
constexpr int kPackedTileBytes = kTileBytes / 4;

// The packed row of tile `name` among rows. The index is widened unsigned,
// so the address is a shift and an add with no sign extension per tile
// (replaces rows + name * kPackedTileBytes in int).
inline const u8* TileRow(const u8* rows, u8 name) { return rows + std::size_t(name) * kPackedTileBytes; }

// Draws tiles [first, last] of one name-table row into d, 8 pixels each.
// With kFetchHook each tile's pattern fetch is announced to the board after
// the tile is drawn (a board may switch banks there, which the following
// tiles then show); without it no call is made, and the attribute byte is
// read once per block of four columns.
// Returns the next pixel.
template <bool kFetchHook>
u16* DrawTileRun(u16* d, const u8* table, int row, int first, int last, const u8* patterns,
                 u16 fetchBase, int fy) {
  const u8* names = table + row * 32;
  const u8* attrs = table + 0x3C0 + (row >> 2) * 8;
  const int attrShift = (row & 2) * 2;
  const u8* rows = PackedRows(patterns) + fy * 2;
  auto quadsOf = [&](int col) { return QuadColours[(attrs[col >> 2] >> ((col & 2) + attrShift)) & 3]; };
  if constexpr (kFetchHook) {
    for (int col = first; col <= last; col++, d += 8) {
      u8 tile = names[col];
      DrawTile(d, TileRow(rows, tile), quadsOf(col));
      MapperHooks.OnPatternFetch(u16(fetchBase + tile * 16 + fy * 2));
    }
  } else {
    int col = first;
    // The columns before the first whole block share one attribute byte:
    // read once (replaces quadsOf(col), which reads it for every tile).
    if (col & 3) {
      const int a = attrs[col >> 2] >> attrShift;
      for (; col <= last && (col & 3); col++, d += 8) {
        DrawTile(d, TileRow(rows, names[col]), QuadColours[(a >> (col & 2)) & 3]);
      }
    }
    // Whole attribute blocks: one attribute byte gives the groups of both
    // column pairs.
    for (; col + 3 <= last; col += 4, d += 32) {
      const int a = attrs[col >> 2] >> attrShift;
      const u16(*left)[4] = QuadColours[a & 3];
      const u16(*right)[4] = QuadColours[(a >> 2) & 3];
      DrawTile(d, TileRow(rows, names[col]), left);
      DrawTile(d + 8, TileRow(rows, names[col + 1]), left);
      DrawTile(d + 16, TileRow(rows, names[col + 2]), right);
      DrawTile(d + 24, TileRow(rows, names[col + 3]), right);
    }
    // And so do the columns after the last whole block.
    if (col <= last) {
      const int a = attrs[col >> 2] >> attrShift;
      for (; col <= last; col++, d += 8) DrawTile(d, TileRow(rows, names[col]), QuadColours[(a >> (col & 2)) & 3]);
    }
  }
  return d;
}

// With a fetch hook: all 33 tiles (col..31 of this table, then 0..col of
// the one beside it) into a staging line, each fetch announced, and the
// line taken from it LineFineX pixels in.
void DrawBackgroundWithFetches(u16* out, int nt, int row, int fy) {
  const int col = LineCoarseX;
  const u8* patterns = PatternCache + BgPatternBase * kTableBytes;
  const u16 fetchBase = u16(BgPatternBase * 0x1000);
  u16 tiles[33 * 8];
  u16* d = DrawTileRun<true>(tiles, PpuBank[nt], row, col, 31, patterns, fetchBase, fy);
  DrawTileRun<true>(d, PpuBank[nt ^ 1], row, 0, col, patterns, fetchBase, fy);
  std::memcpy(out, tiles + LineFineX, kFrameWidth * sizeof(u16));
}

// Without one: the same pixels drawn straight into the line. Only the two
// tiles cut by the fine scroll go through an 8-pixel staging buffer; with
// no fine scroll the 33rd tile is not needed at all.
void DrawBackground(u16* out, int nt, int row, int fy) {
  const int col = LineCoarseX;
  const int fx = LineFineX;
  const u8* patterns = PatternCache + BgPatternBase * kTableBytes;
  const u8* here = PpuBank[nt];
  const u8* beside = PpuBank[nt ^ 1];
  if (fx == 0) {
    u16* d = DrawTileRun<false>(out, here, row, col, 31, patterns, 0, fy);
    DrawTileRun<false>(d, beside, row, 0, col - 1, patterns, 0, fy);
    return;
  }
  // The tile of column col in a table.
  auto edgeTile = [&](u16* e, const u8* table) {
    const int a = table[0x3C0 + (row >> 2) * 8 + (col >> 2)] >> ((col & 2) + (row & 2) * 2);
    DrawTile(e, TileRow(PackedRows(patterns) + fy * 2, table[row * 32 + col]), QuadColours[a & 3]);
  };
  // The first tile: all 8 of its staged pixels from fx on are copied, so
  // the copy has a fixed size; the 8 - fx beyond its own are drawn over by
  // the next tiles right after.
  u16 edge[16] = {};
  edgeTile(edge, here);
  std::memcpy(out, edge + fx, 8 * sizeof(u16));
  u16* d = DrawTileRun<false>(out + 8 - fx, here, row, col + 1, 31, patterns, 0, fy);
  d = DrawTileRun<false>(d, beside, row, 0, col - 1, patterns, 0, fy);
  edgeTile(edge, beside);
  for (int k = 0; k < fx; k++) d[k] = edge[k];
}

// The line is drawn from the position the frame loop latched for it (rows
// 30 and 31 are the attribute bytes of the table, drawn as tiles).
void RenderBackground(u16* out) {
  const int nt = NameTableSel;
  const int row = LineCoarseY;
  const int fy = LineFineY;
  RefreshQuadColours();
  if (MapperHooks.OnPatternFetch == DefaultOnPatternFetch) {
    DrawBackground(out, nt, row, fy);
  } else {
    DrawBackgroundWithFetches(out, nt, row, fy);
  }

  // Hidden, the background's leftmost 8 pixels are the backdrop
  // (tests/asm/left_column.s).
  if (!(PpuMask & kMaskBackgroundLeft)) std::fill_n(out, 8, PaletteLookup[0]);
}

// A whole line of one backdrop colour (all 0, black, until first made).
u16 BackdropLine[kFrameWidth];

// ---- Sprites ---------------------------------------------------------------------
// For each visible line, the sprites on it (lowest number first), made from a
// copy of SpriteRam, the sprite height and SpriteLimit; rebuilt whenever one
// differs, so any change of sprite memory (DMA, the data port, a direct
// store) shows on the next line drawn. With SpriteLimit a line keeps the
// first eight, as the console's sprite evaluation does; SpriteLineOverflow
// records the lines that hold more than eight either way.
u8 SpriteListSource[kSpriteRamSize];
u16 SpriteListHeight;
bool SpriteListLimit;
bool SpriteListsBuilt = false;
u8 SpriteLineCount[kFrameHeight];
u8 SpriteLineList[kFrameHeight][64];
u8 SpriteLineOverflow[kFrameHeight + 1];

void RefreshSpriteLists() {
  if (SpriteListsBuilt && SpriteListHeight == SpriteHeight && SpriteListLimit == SpriteLimit &&
      std::memcmp(SpriteListSource, SpriteRam, kSpriteRamSize) == 0) {
    return;
  }
  std::memcpy(SpriteListSource, SpriteRam, kSpriteRamSize);
  SpriteListHeight = SpriteHeight;
  SpriteListLimit = SpriteLimit;
  SpriteListsBuilt = true;
  std::memset(SpriteLineCount, 0, sizeof SpriteLineCount);
  std::memset(SpriteLineOverflow, 0, sizeof SpriteLineOverflow);
  u8 found[kFrameHeight + 1] = {};
  const int limit = SpriteLimit ? 8 : 64;
  for (int n = 0; n < 64; n++) {
    // A sprite at y covers lines y + 1 to y + height.
    int top = SpriteRam[n * 4] + 1;
    int bottom = std::min(top + int(SpriteHeight), kFrameHeight + 1);
    for (int line = top; line < bottom; line++) {
      if (++found[line] > 8) SpriteLineOverflow[line] = 1;
      if (line < kFrameHeight && SpriteLineCount[line] < limit) {
        SpriteLineList[line][SpriteLineCount[line]++] = u8(n);
      }
    }
  }
}

// Sprite pixels of the line being drawn: bit 7 front priority, bits 2-3 the
// palette, bits 0-1 the pixel value; 0 where no sprite is opaque. The 7
// bytes past the line take what sprites near the right edge draw beyond it.
// Every byte a line fills is cleared again as it is merged, so the buffer is
// all 0 between lines and needs no clearing.
u8 SpriteLine[kSpriteLineBytes];

void RenderSprites(u16* out, int line) {
  // Right after the line's overflow check the lists are current: the second
  // 256-byte compare of sprite memory a line is left out.
  if (!SpriteListsChecked) RefreshSpriteLists();
  const int count = SpriteLineCount[line];
  const int height = SpriteHeight;

  if (count) {
    constexpr u64 kBytes = 0x0101010101010101ull;
    const u8* list = SpriteLineList[line];
    // Highest number first, so lower numbers overwrite: the lowest-numbered
    // opaque sprite pixel wins whatever its priority.
    for (int i = count - 1; i >= 0; i--) {
      const u8* s = SpriteRam + list[i] * 4;
      const int dy = line - (s[0] + 1);
      const u8 attr = s[2];
      u64 pixels;
      std::memcpy(&pixels, SpriteRow(s[1], (attr & 0x80) ? height - 1 - dy : dy), 8);
      if (attr & 0x40) pixels = __builtin_bswap64(pixels);  // reverses the pixel order
      // 0xFF in every byte whose pixel is opaque.
      const u64 opaque = ((pixels | (pixels >> 1)) & kBytes) * 0xFF;
      const u8 tag = u8(((attr & 3) << 2) | ((attr & 0x20) ? 0 : 0x80));
      u8* b = SpriteLine + s[3];
      u64 old;
      std::memcpy(&old, b, 8);
      old = (old & ~opaque) | ((pixels | tag * kBytes) & opaque);
      std::memcpy(b, &old, 8);
    }

    // Merged sprite by sprite, over the 8 pixels each covers (the bytes of
    // an overlap are merged by the first and are 0 for the others).
    // Hidden in the leftmost 8 pixels, the sprites leave the background
    // there as it is.
    const int left = (PpuMask & kMaskSpritesLeft) ? 0 : 8;
    const u16* pal = PaletteLookup + 16;
    for (int i = 0; i < count; i++) {
      const int x = SpriteRam[list[i] * 4 + 3];
      u8* b = SpriteLine + x;
      u8 span[8];
      std::memcpy(span, b, 8);
      std::memset(b, 0, 8);
      const int n = std::min(8, kFrameWidth - x);
      u16* o = out + x;
      for (int k = std::max(0, left - x); k < n; k++) {
        const u8 v = span[k];
        // Front sprites (bit 7) and backdrop pixels (bit 15) in one test.
        if (v && ((v | (o[k] >> 8)) & 0x80)) o[k] = pal[v & 0xF];
      }
    }
  }
}

}  // namespace

void RefreshPatternCache() {
  for (int i = 0; i < 8; i++) {
    if (PpuBank[i] == PatternCacheSource[i] && !(PatternCacheDirty & (1u << i))) continue;
    DecodePage(PatternCache + i * 4096, PpuBank[i]);
    PatternCacheSource[i] = PpuBank[i];
  }
  PatternCacheDirty = 0;
}

namespace {
u8 HeldPages[8][0x400];
}  // namespace

void HoldPatternPages() {
  for (int i = 0; i < 8; i++) {
    if (PatternCacheSource[i]) std::memcpy(HeldPages[i], PatternCacheSource[i], 0x400);
  }
}

void RefreshChangedPatternPages() {
  for (int i = 0; i < 8; i++) {
    if (PpuBank[i] == PatternCacheSource[i] && PatternCacheSource[i] &&
        std::memcmp(HeldPages[i], PatternCacheSource[i], 0x400) != 0) {
      PatternCacheDirty |= u8(1u << i);
    }
  }
  RefreshPatternCache();
}

void RenderLine() {
  const int line = ScanLine;
  if (line >= kFrameHeight) return;
  u16* out = FrameBuffer + line * kFrameWidth;

  if ((PpuMask & 0xE1) != ColourMode) ApplyColourMode();
  MapperHooks.OnLineRender(1);
  if (PpuMask & kMaskBackground) {
    RenderBackground(out);
  } else {
    // Without the background the line is the backdrop colour, copied from a
    // line of it made again only when the colour changes.
    if (BackdropLine[0] != PaletteLookup[0]) std::fill_n(BackdropLine, kFrameWidth, PaletteLookup[0]);
    std::memcpy(out, BackdropLine, sizeof BackdropLine);
  }
  if (Clip && (line < 8 || line > 232)) std::memset(out, 0, kFrameWidth * sizeof(u16));
  MapperHooks.OnLineRender(0);
  if (PpuMask & kMaskSprites) RenderSprites(out, line);
}

void FindSprite0Line() {
  const u8 y = SpriteRam[0], tile = SpriteRam[1], attr = SpriteRam[2];
  Sprite0Line = kNoSprite0Line;
  // At y 0 the sprite is on lines 1-8, drawn lines where it can hit
  // (tests/asm/ppu_sprite0_hit.s).
  if (y >= kFrameHeight) return;
  const int height = SpriteHeight;
  for (int i = 0; i < height; i++) {
    u64 pixels;
    std::memcpy(&pixels, SpriteRow(tile, (attr & 0x80) ? height - 1 - i : i), 8);
    if (pixels) {
      Sprite0Line = u16(y + 1 + i);
      return;
    }
  }
}

int Sprite0HitX() {
  if ((PpuMask & kMaskRendering) != kMaskRendering) return -1;
  const int line = ScanLine;
  const u8 y = SpriteRam[0], tile = SpriteRam[1], attr = SpriteRam[2], sx = SpriteRam[3];
  const int dy = line - (y + 1);
  const int height = SpriteHeight;
  if (dy < 0 || dy >= height) return -1;
  u8 sprite[8];
  std::memcpy(sprite, SpriteRow(tile, (attr & 0x80) ? height - 1 - dy : dy), 8);
  if (attr & 0x40) std::reverse(sprite, sprite + 8);
  const int first = (PpuMask & (kMaskBackgroundLeft | kMaskSpritesLeft)) ==
                            (kMaskBackgroundLeft | kMaskSpritesLeft)
                        ? 0
                        : 8;
  // The background under the sprite, from the line's position and the
  // pattern banks its background is drawn with.
  MapperHooks.OnLineRender(1);
  const u8* patterns = PatternCache + BgPatternBase * kTableBytes + LineFineY * 8;
  int hit = -1;
  for (int k = 0; k < 8 && hit < 0; k++) {
    const int x = sx + k;
    if (x >= kFrameWidth - 1) break;
    if (x < first || !sprite[k]) continue;
    const int px = LineCoarseX * 8 + LineFineX + x;
    const u8* table = PpuBank[(px >= 256) ? (NameTableSel ^ 1) : NameTableSel];
    const u8 name = table[LineCoarseY * 32 + ((px >> 3) & 31)];
    if (patterns[name * kTileBytes + (px & 7)]) hit = x;
  }
  MapperHooks.OnLineRender(0);
  return hit;
}

bool EvaluateSpriteOverflow() {
  if (ScanLine >= kFrameHeight || !RenderingEnabled()) return false;
  RefreshSpriteLists();
  if (SpriteLineOverflow[ScanLine + 1]) PpuStatus |= kStatusOverflow;
  return true;
}
