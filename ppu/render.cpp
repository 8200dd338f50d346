// The scanline renderer and its cache of decoded patterns.
#include <array>
#include <cstring>

#include "core/frame.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

u16 FrameBuffer[kFrameWidth * kFrameHeight];
u8 PatternCache[8 * 4096];
const u8* PatternCacheSource[8];
u8 PatternCacheDirty;
u16 Sprite0Line = 241;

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

void DecodePage(u8* out, const u8* src) {
  for (int tile = 0; tile < 64; tile++, src += 16) {
    for (int r = 0; r < 8; r++, out += 8) {
      u64 lo, hi;
      std::memcpy(&lo, kPlaneSpread[src[r]].data(), 8);
      std::memcpy(&hi, kPlaneSpread[src[r + 8]].data(), 8);
      // Every byte holds 0 or 1, so the shift stays inside its byte.
      u64 row = lo | (hi << 1);
      std::memcpy(out, &row, 8);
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

// Eight pixels of one tile row with one palette group.
inline void DrawTile(u16* d, const u8* p, const u16* pal) {
  d[0] = pal[p[0]];
  d[1] = pal[p[1]];
  d[2] = pal[p[2]];
  d[3] = pal[p[3]];
  d[4] = pal[p[4]];
  d[5] = pal[p[5]];
  d[6] = pal[p[6]];
  d[7] = pal[p[7]];
}

// Draws tiles [first, last] of one name-table row into d, 8 pixels each,
// announcing each tile's pattern fetch to the board. Returns the next pixel.
inline u16* DrawTileRun(u16* d, const u8* table, int row, int first, int last, const u8* patterns,
                        u16 fetchBase, int fy) {
  const u8* names = table + row * 32;
  const u8* attrs = table + 0x3C0 + (row >> 2) * 8;
  const int attrShift = (row & 2) * 2;
  for (int col = first; col <= last; col++, d += 8) {
    u8 tile = names[col];
    int group = (attrs[col >> 2] >> ((col & 2) + attrShift)) & 3;
    DrawTile(d, patterns + tile * kTileBytes + fy * 8, PaletteLookup + group * 4);
    MapperHooks.OnPatternFetch(u16(fetchBase + tile * 16 + fy * 2));
  }
  return d;
}

void RenderBackground(u16* out, int line) {
  int nt = NameTableSel;
  int row = LineCoarseY + (line >> 3);
  int fy = LineFineY + (line & 7);
  if (fy > 7) {
    row += 1;
    fy &= 7;
  }
  if (row > 29) {
    nt ^= 2;
    row -= 30;
  }
  const int col = LineCoarseX;
  const u8* patterns = PatternCache + BgPatternBase * kTableBytes;
  const u16 fetchBase = u16(BgPatternBase * 0x1000);

  // 33 tiles: col..31 of this table, then 0..col of the one beside it. The
  // line starts LineFineX pixels into the first.
  u16 tiles[33 * 8];
  u16* d = DrawTileRun(tiles, PpuBank[nt], row, col, 31, patterns, fetchBase, fy);
  DrawTileRun(d, PpuBank[nt ^ 1], row, 0, col, patterns, fetchBase, fy);
  std::memcpy(out, tiles + LineFineX, kFrameWidth * sizeof(u16));

  if (!(PpuMask & 0x02)) std::memset(out, 0, 8 * sizeof(u16));
  if (Clip && (line < 8 || line > 232)) std::memset(out, 0, kFrameWidth * sizeof(u16));
}

void RenderSprites(u16* out, int line) {
  PpuStatus &= u8(~0x20);
  u8 buffer[kSpriteLineBytes] = {};
  int count = 0;
  const int height = SpriteHeight;

  for (int n = 63; n >= 0; n--) {
    const u8* s = SpriteRam + n * 4;
    int top = s[0] + 1;
    int dy = line - top;
    if (dy < 0 || dy >= height) continue;
    count++;
    const u8 attr = s[2];
    const u8* p = SpriteRow(s[1], (attr & 0x80) ? height - 1 - dy : dy);
    const u8 tag = u8(((attr & 3) << 2) | ((attr & 0x20) ? 0 : 0x80));
    u8* b = buffer + s[3];
    if (attr & 0x40) {
      for (int k = 0; k < 8; k++) {
        if (p[7 - k]) b[k] = u8(tag | p[7 - k]);
      }
    } else {
      for (int k = 0; k < 8; k++) {
        if (p[k]) b[k] = u8(tag | p[k]);
      }
    }
  }

  if (count) {
    const u16* pal = PaletteLookup + 16;
    for (int c = 0; c < kFrameWidth; c++) {
      const u16 b = buffer[c];
      // Front sprites (buffer bit 7) and backdrop pixels (bit 15) in one test.
      if (b && (((b << 8) | out[c]) & 0x8000)) out[c] = pal[b & 0xF];
    }
  }
  if (!(PpuMask & 0x04)) std::memset(out, 0, 8 * sizeof(u16));
  if (count >= 8) PpuStatus |= 0x20;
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

void RenderLine() {
  const int line = ScanLine;
  if (line >= kFrameHeight) return;
  u16* out = FrameBuffer + line * kFrameWidth;

  MapperHooks.OnLineRender(1);
  if (PpuMask & 0x08) {
    RenderBackground(out, line);
  } else {
    std::memset(out, 0, kFrameWidth * sizeof(u16));
  }
  MapperHooks.OnLineRender(0);
  if (PpuMask & 0x10) RenderSprites(out, line);
}

void FindSprite0Line() {
  const u8 y = SpriteRam[0], tile = SpriteRam[1], attr = SpriteRam[2];
  Sprite0Line = 241;
  if (y >= 240 || y == 0) return;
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
