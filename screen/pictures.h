// The machine's pictures for people: the frame buffer and the handheld screen
// as 8-bit RGB, and a PNG writer (the runner's outputs, the desktop's screenshots).
#pragma once

#include <string>
#include <vector>

#include "core/machine.h"

// Widens a 5- or 6-bit channel to 8 bits by repeating its top bits.
constexpr u8 Widen5(u32 c) { return u8((c << 3) | (c >> 2)); }
constexpr u8 Widen6(u32 c) { return u8((c << 2) | (c >> 4)); }

// 256 x 240 pixels of 15-bit colour (bit 15 ignored) to RGB triplets.
void FrameToRgb(const u16* frame, u8* rgb);
// 240 x 320 pixels of 5-6-5 to RGB triplets.
void ScreenToRgb(const u16* screen, u8* rgb);

// Encodes width x height RGB triplets as an 8-bit RGB PNG in memory. On
// failure gives false with the library's reason.
bool EncodePngRgb(int width, int height, const u8* rgb, std::vector<u8>& png, std::string& error);
// Encodes and writes the file whole (temporary file, then rename; a device
// is written in place). On failure gives false with a message naming path.
bool WritePngRgb(const std::string& path, int width, int height, const u8* rgb, std::string& error);
