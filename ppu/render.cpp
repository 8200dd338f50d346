// Placeholder until the renderer lands.
#include "ppu/ppu.h"

u16 FrameBuffer[kFrameWidth * kFrameHeight];
u8 PatternCache[8 * 4096];
const u8* PatternCacheSource[8];
u8 PatternCacheDirty;
u16 Sprite0Line = 241;

void RenderLine() {}
void RefreshPatternCache() { PatternCacheDirty = 0; }
void FindSprite0Line() { Sprite0Line = 241; }
