// The battery save file: SaveRam kept beside the cartridge image in a
// run-length encoding with a marker byte.
//
// Format: the first byte is the marker; then items until 8192 bytes are
// produced. An item is either a literal byte (any value but the marker) or
// three bytes: marker, value, count - 1, standing for count copies of value.
#include "core/savefile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

u8 SaveFileInUse;
std::string CartridgePath;
const BoardSaveFormat* BoardSave = nullptr;

namespace {

// The save file path of the loaded cartridge, built by LoadSaveRam and kept
// for the store after the run.
std::string SavePath;

// No file can usefully be longer than this: the longest decodable item
// sequence spends three bytes on each of the 8192 bytes it produces.
constexpr size_t kMaxDecodableSize = 1 + 3 * kSaveRamSize;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string SaveFilePath(const char* imagePath) {
  std::string path(imagePath ? imagePath : "");
  // Only the file name's own dot counts: a dot in a folder name is not an
  // extension.
  size_t nameStart = 0;
  for (size_t i = path.size(); i > 0; i--) {
    if (IsSeparator(path[i - 1])) {
      nameStart = i;
      break;
    }
  }
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < nameStart) return path + ".srm";
  return path.substr(0, dot + 1) + "srm";
}

std::string SaveTempPath(const std::string& savePath) {
  // One name per process, so two runs storing the same save at once never
  // write into each other's file.
  return savePath + ".tmp." + std::to_string(getpid());
}

size_t EncodeSaveRam(const u8* ram, u8* out) {
  u32 counts[256] = {};
  for (u32 i = 0; i < kSaveRamSize; i++) counts[ram[i]]++;
  // The least frequent value is the marker; among equal counts the lowest.
  u8 marker = 0;
  for (int v = 1; v < 256; v++) {
    if (counts[v] < counts[marker]) marker = u8(v);
  }

  size_t n = 0;
  out[n++] = marker;
  u32 i = 0;
  while (i < kSaveRamSize) {
    u8 value = ram[i];
    u32 run = 1;
    while (i + run < kSaveRamSize && run < 256 && ram[i + run] == value) run++;
    if (run >= 4 || value == marker) {
      out[n++] = marker;
      out[n++] = value;
      out[n++] = u8(run - 1);
    } else {
      for (u32 k = 0; k < run; k++) out[n++] = value;
    }
    i += run;
  }
  return n;
}

size_t DecodeSaveRam(const u8* data, size_t size, u8* out) {
  size_t produced = 0;
  if (size > 0) {
    u8 marker = data[0];
    size_t pos = 1;
    while (produced < kSaveRamSize && pos < size) {
      u8 b = data[pos++];
      if (b != marker) {
        out[produced++] = b;
        continue;
      }
      // A run cut off by the end of the data is dropped; one that would
      // pass the end of SaveRam is clamped.
      if (size - pos < 2) break;
      u8 value = data[pos];
      size_t count = size_t(data[pos + 1]) + 1;
      pos += 2;
      if (count > kSaveRamSize - produced) count = kSaveRamSize - produced;
      std::memset(out + produced, value, count);
      produced += count;
    }
  }
  std::memset(out + produced, 0, kSaveRamSize - produced);
  return produced;
}

int LoadSaveRam() {
  SaveFileInUse = 0;
  if (!HasBattery) return 0;
  // A cartridge loaded without a path (from memory) has no place for a save.
  if (CartridgePath.empty()) return -1;
  SaveFileInUse = 1;
  SavePath = SaveFilePath(CartridgePath.c_str());

  std::FILE* file = std::fopen(SavePath.c_str(), "rb");
  if (!file) {
    // Only a save that does not exist yet is created at the next store; one
    // that exists but cannot be read must not be replaced by this run's.
    if (errno != ENOENT) SaveFileInUse = 0;
    return -1;
  }
  if (BoardSave) {
    const bool loaded = BoardSave->Load(file);
    std::fclose(file);
    // A file the board cannot use stays as it is for the user to recover.
    if (!loaded) SaveFileInUse = 0;
    return loaded ? 0 : -1;
  }
  static u8 data[kMaxDecodableSize];
  size_t size = 0;
  while (size < sizeof data) {
    size_t got = std::fread(data + size, 1, sizeof data - size, file);
    if (got == 0) break;
    size += got;
  }
  std::fclose(file);
  // An empty file holds nothing, not even a marker: keep what the loader left.
  if (size > 0) DecodeSaveRam(data, size, SaveRam);
  return 0;
}

int StoreSaveRam() {
  if (!SaveFileInUse) return 0;
  if (SavePath.empty()) return -1;
  static u8 encoded[kMaxSaveFileSize];
  const u8* bytes = encoded;
  size_t size = 0;
  if (BoardSave) {
    const std::span<const u8> board = BoardSave->Encode();
    bytes = board.data();
    size = board.size();
  } else {
    size = EncodeSaveRam(SaveRam, encoded);
  }

  // Write a new file beside the old one and rename it over only when every
  // byte has reached the disk, so a failed or interrupted store keeps the
  // previous save.
  std::string temp = SaveTempPath(SavePath);
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  std::FILE* file = fdopen(fd, "wb");
  if (!file) {
    close(fd);
    unlink(temp.c_str());
    return -1;
  }
  bool ok = std::fwrite(bytes, 1, size, file) == size;
  ok = std::fflush(file) == 0 && ok;
  ok = fsync(fileno(file)) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  if (!ok || std::rename(temp.c_str(), SavePath.c_str()) != 0) {
    unlink(temp.c_str());
    return -1;
  }
  // Make the rename itself durable; a failure here no longer risks the data.
  size_t slash = SavePath.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : SavePath.substr(0, slash);
  int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return 0;
}
