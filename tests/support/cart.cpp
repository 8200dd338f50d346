#include "tests/support/cart.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

CartImage MakeCart(const CartSpec& shape) {
  CartImage image;
  image.shape = shape;
  std::vector<u8>& b = image.bytes;
  b = {'N', 'E', 'S', 0x1A, u8(shape.prg_count), u8(shape.chr_count), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  b[6] = u8(((shape.mapper & 0x0F) << 4) | (shape.vertical ? 1 : 0) | (shape.battery ? 2 : 0) |
            (shape.trainer ? 4 : 0) | (shape.four_screen ? 8 : 0));
  b[7] = u8(shape.mapper & 0xF0);
  // Appends `count` copies of `value` (resize + fill keeps GCC's bounds
  // analysis quiet where a range insert does not).
  auto append = [&b](size_t count, u8 value) {
    size_t at = b.size();
    b.resize(at + count);
    std::fill(b.begin() + std::ptrdiff_t(at), b.end(), value);
  };
  if (shape.trainer) append(512, 0x7A);
  for (int bank = 0; bank < shape.prg_count * 2; bank++) append(0x2000, u8(bank));
  for (int bank = 0; bank < shape.chr_count * 8; bank++) append(0x400, u8(bank));
  return image;
}

void CartImage::PutAtCpu(u16 address, const std::vector<u8>& data) {
  size_t prgSize = size_t(shape.prg_count) * kPrgUnit;
  for (size_t i = 0; i < data.size(); i++) {
    size_t a = size_t(address) + i - 0x8000;
    // The last 32 KB (or the one 16 KB unit, seen twice) as mapper 0 maps it.
    size_t offset = prgSize >= 0x8000 ? prgSize - 0x8000 + a : a % prgSize;
    Prg(offset) = data[i];
  }
}

void CartImage::SetVectors(u16 nmi, u16 reset, u16 irq) {
  PutAtCpu(0xFFFA, {u8(nmi), u8(nmi >> 8), u8(reset), u8(reset >> 8), u8(irq), u8(irq >> 8)});
}

std::string TempDir() {
  static std::string dir;
  if (dir.empty()) {
    char pattern[] = "/tmp/corvane-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    dir = made;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    });
  }
  return dir;
}

void WriteFile(const std::string& path, const std::vector<u8>& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

std::vector<u8> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int LoadCartFromFile(const CartImage& image, const std::string& path) {
  WriteFile(path, image.bytes);
  return LoadCartridge(path.c_str());
}

int LoadCart(const CartImage& image) {
  return LoadCartridgeFromMemory(image.bytes.data(), image.bytes.size());
}

std::string TestRom(const std::string& name) { return std::string(CORVANE_TEST_ROMS) + "/" + name + ".nes"; }

int PrgBankOf(const u8* window) {
  u32 size = PrgRomSize();
  if (!PrgRom || window < PrgRom || window + 0x2000 > PrgRom + size) return -1;
  size_t offset = size_t(window - PrgRom);
  if (offset % 0x2000) return -1;
  return int(offset / 0x2000);
}

int ChrBankOf(const u8* window) {
  u32 size = ChrRomSize();
  if (!ChrRom || window < ChrRom || window + 0x400 > ChrRom + size) return -1;
  size_t offset = size_t(window - ChrRom);
  if (offset % 0x400) return -1;
  return int(offset / 0x400);
}

int PpuPageOf(const u8* window) {
  if (window < PpuRam || window + 0x400 > PpuRam + kPpuRamSize) return -1;
  size_t offset = size_t(window - PpuRam);
  if (offset % 0x400) return -1;
  return int(offset / 0x400);
}
