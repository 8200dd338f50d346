// The save of a cartridge that keeps its data in its own rewritable program
// flash: only the 4 KB sectors that differ from the image's program ROM, so
// the file stays small and the image itself is never written.
//
// Format (numbers little-endian):
//   offset 0   8 bytes  "CVNFLASH"
//   offset 8   4 bytes  flash size in bytes (the image's program ROM size)
//   offset 12  4 bytes  number of sector records N
//   offset 16  N records: the sector number (4 bytes), then its 4096 bytes,
//              in ascending sector order
//   then       the 8192 bytes of battery RAM at $6000 (a file written
//              before the board kept them ends with the records; its RAM
//              then stays as the loader left it)
#pragma once

#include <span>

#include <cstddef>
#include <cstdio>

#include "core/machine.h"

constexpr u32 kFlashSectorSize = 0x1000;
constexpr size_t kFlashSaveHeaderSize = 16;
constexpr size_t kFlashSaveRecordSize = 4 + kFlashSectorSize;
// The largest flash a save may describe (the biggest chip of these boards).
constexpr u32 kFlashSaveMaxFlash = 0x80000;
constexpr size_t kFlashSaveRamSize = kSaveRamSize;
constexpr size_t kFlashSaveMaxSize =
    kFlashSaveHeaderSize + (kFlashSaveMaxFlash / kFlashSectorSize) * kFlashSaveRecordSize + kFlashSaveRamSize;

// Writes the save of `flash` against `image` (both `size` bytes, a multiple
// of the sector size, at most kFlashSaveMaxFlash) into out, which holds
// kFlashSaveMaxSize bytes, followed by `ram` (kFlashSaveRamSize bytes) when
// given. Returns the length.
size_t EncodeFlashSave(const u8* image, const u8* flash, u32 size, u8* out, const u8* ram = nullptr);

// Checks the whole save first and only then copies its sectors into `flash`
// (`size` bytes): a save for another flash size, a record out of range or
// out of order, or a length that does not match N changes nothing and gives
// false. The RAM part, when the file has one, goes into `ram` (when given).
bool DecodeFlashSave(const u8* data, size_t length, u8* flash, u32 size, u8* ram = nullptr);

// Decodes a whole save file as above; an empty file is a save
// with no sectors.
bool ReadFlashSave(std::span<const u8> data, u8* flash, u32 size, u8* ram = nullptr);
