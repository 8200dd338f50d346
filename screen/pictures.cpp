#include "screen/pictures.h"

#include <png.h>

#include <cstring>
#include <vector>

#include "base/atomic_file.h"
#include "screen/screen.h"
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

bool EncodePngRgb(int width, int height, const u8* rgb, std::vector<u8>& png, std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_RGB;
  // Encoded in memory and written with our own checks: the library's own
  // file writer removes the named path when a write fails, which would
  // delete whatever stood there (a link, or as root even a device).
  png_alloc_size_t size = 0;
  png.clear();
  if (png_image_write_get_memory_size(image, size, 0, rgb, 0, nullptr)) {
    png.resize(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgb, 0, nullptr)) size = 0;
  }
  if (size == 0) {
    error = image.message;
    png_image_free(&image);
    png.clear();
    return false;
  }
  png.resize(size);
  return true;
}

bool WritePngRgb(const std::string& path, int width, int height, const u8* rgb, std::string& error) {
  std::vector<u8> png;
  std::string why;
  if (!EncodePngRgb(width, height, rgb, png, why) ||
      !WriteFileAtomically(path, png.data(), png.size(), 0666, why, kAtomicAllowDevice)) {
    error = "cannot write " + path + ": " + why;
    return false;
  }
  return true;
}
