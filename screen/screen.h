// The handheld's screen memory, which both front ends show: 240 x 320 pixels
// of 5-6-5, the picture at rows 26-265, and the copy of the machine's frame
// into it.
#pragma once

#include "core/machine.h"

constexpr int kScreenWidth = 240;
constexpr int kScreenHeight = 320;
constexpr int kScreenTop = 26;
// Copies FrameBuffer columns 8-247 of all 240 lines to the screen memory at
// dst (pitches in bytes), 26 rows down, converting 15-bit colour to 5-6-5.
void CopyFrameToScreen(u8* dst, int xPitch, int yPitch);
