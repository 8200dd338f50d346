// The flash save of cartridges that rewrite their own program flash.
#include "core/flashsave.h"

#include <cstring>

namespace {

constexpr char kMagic[8] = {'C', 'V', 'N', 'F', 'L', 'A', 'S', 'H'};

void PutU32(u8* p, u32 v) {
  for (int i = 0; i < 4; i++) p[i] = u8(v >> (8 * i));
}

u32 GetU32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

}  // namespace

size_t EncodeFlashSave(const u8* image, const u8* flash, u32 size, u8* out, const u8* ram) {
  std::memcpy(out, kMagic, sizeof kMagic);
  PutU32(out + 8, size);
  size_t n = kFlashSaveHeaderSize;
  u32 records = 0;
  for (u32 at = 0; at + kFlashSectorSize <= size && at < kFlashSaveMaxFlash;
       at += kFlashSectorSize) {
    if (std::memcmp(image + at, flash + at, kFlashSectorSize) == 0) continue;
    PutU32(out + n, at / kFlashSectorSize);
    std::memcpy(out + n + 4, flash + at, kFlashSectorSize);
    n += kFlashSaveRecordSize;
    records++;
  }
  PutU32(out + 12, records);
  if (ram) {
    std::memcpy(out + n, ram, kFlashSaveRamSize);
    n += kFlashSaveRamSize;
  }
  return n;
}

bool DecodeFlashSave(const u8* data, size_t length, u8* flash, u32 size, u8* ram) {
  if (length < kFlashSaveHeaderSize || std::memcmp(data, kMagic, sizeof kMagic) != 0) return false;
  if (GetU32(data + 8) != size) return false;
  const u32 sectors = size / kFlashSectorSize;
  const u32 records = GetU32(data + 12);
  const size_t sectorsEnd = kFlashSaveHeaderSize + size_t(records) * kFlashSaveRecordSize;
  if (records > sectors || (length != sectorsEnd && length != sectorsEnd + kFlashSaveRamSize)) return false;
  // Ascending sector numbers: no record out of range, none twice.
  for (u32 r = 0; r < records; r++) {
    const u32 sector = GetU32(data + kFlashSaveHeaderSize + size_t(r) * kFlashSaveRecordSize);
    if (sector >= sectors) return false;
    if (r > 0 &&
        sector <= GetU32(data + kFlashSaveHeaderSize + size_t(r - 1) * kFlashSaveRecordSize)) {
      return false;
    }
  }
  for (u32 r = 0; r < records; r++) {
    const u8* record = data + kFlashSaveHeaderSize + size_t(r) * kFlashSaveRecordSize;
    std::memcpy(flash + size_t(GetU32(record)) * kFlashSectorSize, record + 4, kFlashSectorSize);
  }
  if (ram && length == sectorsEnd + kFlashSaveRamSize) std::memcpy(ram, data + sectorsEnd, kFlashSaveRamSize);
  return true;
}

bool ReadFlashSave(std::span<const u8> data, u8* flash, u32 size, u8* ram) {
  // An empty file holds nothing yet (as an empty battery save): the flash
  // stays the image, and the next store fills the file.
  return data.empty() || DecodeFlashSave(data.data(), data.size(), flash, size, ram);
}
