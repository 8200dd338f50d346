#include "frontends/headless/images.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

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
  // Encoded in memory first and written with our own checks: the library's
  // own file writer removes the named path when a write fails, which would
  // delete whatever stood there (a link, or as root even a device).
  png_alloc_size_t size = 0;
  std::vector<u8> encoded;
  if (png_image_write_get_memory_size(image, size, 0, rgb, 0, nullptr)) {
    encoded.resize(size);
    if (!png_image_write_to_memory(&image, encoded.data(), &size, 0, rgb, 0, nullptr)) size = 0;
  }
  if (size == 0) {
    error = "cannot write " + path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(encoded.data(), 1, size, file) == size;
  int writeError = ok ? 0 : errno;
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    writeError = errno;
  }
  if (!ok) {
    error = "cannot write " + path + ": " + std::strerror(writeError ? writeError : EIO);
    return false;
  }
  return true;
}
