// The battery save file: SaveRam kept beside the cartridge image, run-length
// encoded with a marker byte.
#pragma once

#include <cstddef>
#include <string>

#include "core/machine.h"

extern u8 SaveFileInUse;

// Path of the save file for an image path: the extension of the file name
// replaced by "srm" (or ".srm" appended when the name has none).
std::string SaveFilePath(const char* imagePath);

// The image path of the loaded cartridge (set by LoadCartridge).
extern std::string CartridgePath;

int LoadSaveRam();
int StoreSaveRam();

// The encoding itself. EncodeSaveRam writes at most kMaxSaveFileSize bytes
// and returns the length; DecodeSaveRam fills out (8192 bytes) from at most
// size bytes and returns how many bytes of out it produced (the rest is 0).
constexpr size_t kMaxSaveFileSize = 8257;
size_t EncodeSaveRam(const u8* ram, u8* out);
size_t DecodeSaveRam(const u8* data, size_t size, u8* out);
