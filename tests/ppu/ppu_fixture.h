// Shared set-up for the picture-processor tests: a mapper-0 machine, port
// helpers and pattern, name-table and sprite fixtures written in place.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>

#include "core/frame.h"
#include "core/machine.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"
#include "tests/support/cart.h"

namespace ppu_test {

inline void SetAddress(u16 a) {
  PpuWriteRegister(6, u8(a >> 8));
  PpuWriteRegister(6, u8(a));
}

inline void WriteVram(u16 a, std::initializer_list<u8> bytes) {
  SetAddress(a);
  for (u8 b : bytes) PpuWriteRegister(7, b);
}

// Reads one byte at a through the data port (priming read included).
inline u8 ReadVram(u16 a) {
  SetAddress(a);
  PpuReadRegister(7);
  return PpuReadRegister(7);
}

// Byte of the picture address space as the banks show it.
inline u8& Vram(u16 a) { return PpuBank[(a >> 10) & 15][a & 0x3FF]; }

using Row = std::array<u8, 8>;  // pixel values 0-3, leftmost first

// Writes one pixel row of a tile into pattern memory (bit planes).
inline void SetTileRow(int table, int tile, int row, const Row& px) {
  u8 lo = 0, hi = 0;
  for (int c = 0; c < 8; c++) {
    lo = u8(lo | ((px[c] & 1) << (7 - c)));
    hi = u8(hi | (((px[c] >> 1) & 1) << (7 - c)));
  }
  u16 a = u16(table * 0x1000 + tile * 16 + row);
  Vram(a) = lo;
  Vram(u16(a + 8)) = hi;
}

inline void SetTile(int table, int tile, const Row& every_row) {
  for (int r = 0; r < 8; r++) SetTileRow(table, tile, r, every_row);
}

// Decodes every pattern page again after the fixture wrote pattern memory.
inline void Decode() {
  PatternCacheDirty = 0xFF;
  RefreshPatternCache();
}

inline void SetSprite(int n, u8 y, u8 tile, u8 attr, u8 x) {
  SpriteRam[n * 4 + 0] = y;
  SpriteRam[n * 4 + 1] = tile;
  SpriteRam[n * 4 + 2] = attr;
  SpriteRam[n * 4 + 3] = x;
}

// Hides every sprite below the picture.
inline void HideSprites() {
  for (int n = 0; n < 64; n++) SetSprite(n, 0xF0, 0, 0, 0);
}

// Distinct colours: background entries 0x1000 + i (the four backdrops
// marked), sprite entries 0x2000 + i.
inline u16 BgColour(int i) { return u16(0x1000 + i + ((i & 3) == 0 ? kBackdropMark : 0)); }
inline u16 SpriteColour(int i) { return u16(0x2000 + i); }
inline void SetTestPalette() {
  for (int i = 0; i < 16; i++) PaletteLookup[i] = BgColour(i);
  for (int i = 16; i < 32; i++) PaletteLookup[i] = SpriteColour(i);
}

inline const u16* Line(int line) { return FrameBuffer + line * kFrameWidth; }

inline void Render(int line) {
  ScanLine = u16(line);
  RenderLine();
}

// A mapper-0 machine with pattern RAM (chr_count 0), or with pattern ROM.
class PpuTest : public ::testing::Test {
 protected:
  void Load(int chr_count, bool vertical = false) {
    ASSERT_EQ(LoadCart(MakeCart({.mapper = 0, .prg_count = 1, .chr_count = chr_count,
                                 .vertical = vertical})),
              0);
  }
  void SetUp() override { Load(0); }
  void TearDown() override {
    InstallDefaultHooks();
    ScanLine = 0;
  }
};

}  // namespace ppu_test
