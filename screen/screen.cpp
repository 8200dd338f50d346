// The copy of the machine's frame into the handheld's screen memory.
#include "screen/screen.h"

#include <cstdint>
#include <cstring>

#include "ppu/ppu.h"

namespace {

// 15-bit colour (red in bits 14-10, bit 15 the backdrop mark) to 5-6-5:
// red and green move up one bit, blue stays. The shift drops the mark, and
// taking blue off once undoes its share of the doubling (the same value as
// ((pixel & 0x7FE0) << 1) | (pixel & 0x1F), in fewer vector steps).
inline u16 To565(u16 pixel) { return u16(u16(pixel << 1) - (pixel & 0x1F)); }

// A 16-bit store into screen memory that the compiler may not assume to be
// of another type than the bytes the caller passed.
using ScreenPixel = u16 __attribute__((may_alias));

// The contiguous copy, built twice and chosen when the program starts: with
// AVX2 (16 pixels a step, about a third of the SSE2 build's instructions)
// where the processor has it, plain x86-64 otherwise, so the program stays
// portable. Other architectures build it once.
#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define CORVANE_COPY_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define CORVANE_COPY_CLONES
#endif

CORVANE_COPY_CLONES void CopyContiguous(u8* row, const u16* src, int yPitch) {
  for (int line = 0; line < kFrameHeight; line++, src += kFrameWidth, row += yPitch) {
    ScreenPixel* out = reinterpret_cast<ScreenPixel*>(row);
    for (int x = 0; x < kScreenWidth; x++) out[x] = To565(src[x]);
  }
}

}  // namespace

void CopyFrameToScreen(u8* dst, int xPitch, int yPitch) {
  u8* row = dst + kScreenTop * yPitch;
  const u16* src = FrameBuffer + 8;
  // Contiguous, aligned pixels (the usual screen memory): one straight loop
  // per line that the compiler turns into vector code.
  if (xPitch == int(sizeof(u16)) && reinterpret_cast<std::uintptr_t>(dst) % alignof(u16) == 0 &&
      yPitch % int(alignof(u16)) == 0) {
    CopyContiguous(row, src, yPitch);
    return;
  }
  for (int line = 0; line < kFrameHeight; line++, src += kFrameWidth, row += yPitch) {
    u8* out = row;
    for (int x = 0; x < kScreenWidth; x++, out += xPitch) {
      u16 converted = To565(src[x]);
      std::memcpy(out, &converted, sizeof converted);
    }
  }
}
