// The battery save file: SaveRam kept beside the cartridge image, run-length
// encoded with a marker byte.
#pragma once

#include <cstddef>
#include <cstdio>
#include <span>
#include <string>

#include "core/machine.h"

extern u8 SaveFileInUse;

// Path of the save file for an image path: the extension of the file name
// replaced by "srm" (or ".srm" appended when the name has none).
std::string SaveFilePath(const char* imagePath);

// The file StoreSaveRam writes first and then renames over the save file:
// the save path with ".tmp." and the process number appended.
std::string SaveTempPath(const std::string& savePath);

// The image path of the loaded cartridge (set by LoadCartridge).
extern std::string CartridgePath;

// After a load: 0, or -1 when the cartridge has a battery but no save file
// can be read (or it was loaded without a path). A save that exists but
// cannot be opened or read completely, or is not a regular file, disarms
// the store for this run (SaveFileInUse 0) and leaves a message in
// SaveFileNotice. A damaged or foreign file loads what decodes, the rest of
// SaveRam 0; its original bytes are kept in a backup beside it at the first
// store (SaveFileNotice says where).
int LoadSaveRam();
// After the run: 0, or -1 when the file cannot be written; the previous
// save file is then left as it was and SaveFileNotice gives the reason. The
// save is written through a symbolic link, never over it.
int StoreSaveRam();

// A board whose battery keeps something other than SaveRam (program flash
// the game rewrites) installs its own format from its Init; the save file's
// path, when it is read and armed, and the atomic store stay those above.
// Every load starts without one.
struct BoardSaveFormat {
  // Takes the save file's bytes; false when they are not a save this board
  // can use, which is then neither loaded nor overwritten.
  bool (*Load)(std::span<const u8> data);
  // The bytes to store (valid until the next call).
  std::span<const u8> (*Encode)();
};
extern const BoardSaveFormat* BoardSave;

// What the last LoadSaveRam or StoreSaveRam has to tell the user: one line
// naming the file and the reason, or "" when all went well.
extern std::string SaveFileNotice;

// The backup name for a damaged save: NAME.bak, or NAME.bak.N when a
// differing NAME.bak is there already; the first free name or the one that
// already holds exactly these bytes. "" when a thousand are taken.
std::string SaveBackupPath(const std::string& savePath, const u8* data, size_t size);

// Keeps the save file as it is now on disk (when it exists and differs from
// what the next store writes) as a backup before the next store, as for a
// damaged file. For replacing a save with one brought from elsewhere (an
// imported battery file, the battery RAM of a loaded machine state).
void KeepSaveFileAtNextStore();

// The encoding itself. EncodeSaveRam writes at most kMaxSaveFileSize bytes
// and returns the length; DecodeSaveRam fills out (8192 bytes) from at most
// size bytes and returns how many bytes of out it produced (the rest is 0).
// exact, when given, tells whether the data is a clean encoding: items that
// produce exactly 8192 bytes and end exactly at the end of the data.
constexpr size_t kMaxSaveFileSize = 8257;
size_t EncodeSaveRam(const u8* ram, u8* out);
size_t DecodeSaveRam(const u8* data, size_t size, u8* out, bool* exact = nullptr);
