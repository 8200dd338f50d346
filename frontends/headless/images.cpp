#include "frontends/headless/images.h"

#include <png.h>

#include <cstring>

#include "core/host.h"
#include "ppu/ppu.h"

void FrameToRgb(const u16* frame, u8* rgb) {
  for (int i = 0; i < kFrameWidth * kFrameHeight; i++) {
    u16 p = frame[i];
    rgb[3 * i + 0] = Widen5((p >> 10) & 0x1F);
    rgb[3 * i + 1] = Widen5((p >> 5) & 0x1F);
    rgb[3 * i + 2] = Widen5(p & 0x1F);
  }
}

void ScreenToRgb(const u16* screen, u8* rgb) {
  for (int i = 0; i < kScreenWidth * kScreenHeight; i++) {
    u16 p = screen[i];
    rgb[3 * i + 0] = Widen5(p >> 11);
    rgb[3 * i + 1] = Widen6((p >> 5) & 0x3F);
    rgb[3 * i + 2] = Widen5(p & 0x1F);
  }
}

bool WritePngRgb(const std::string& path, int width, int height, const u8* rgb, std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgb, 0, nullptr)) {
    error = "cannot write " + path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}
