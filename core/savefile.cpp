// The battery save file: SaveRam kept beside the cartridge image in a
// run-length encoding with a marker byte.
//
// Format: the first byte is the marker; then items until 8192 bytes are
// produced. An item is either a literal byte (any value but the marker) or
// three bytes: marker, value, count - 1, standing for count copies of value.
#include "core/savefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/atomic_file.h"

u8 SaveFileInUse;
std::string CartridgePath;
const BoardSaveFormat* BoardSave = nullptr;
std::string SaveFileNotice;

namespace {

// The save file path of the loaded cartridge, built by LoadSaveRam and kept
// for the store after the run.
std::string SavePath;

// A file longer than this is read no further and left alone: no save of
// ours or of anyone else's comes near it.
constexpr size_t kMaxKeptSize = size_t(1) << 20;

// The bytes of a damaged or replaced save, kept until the next store has
// written them to their backup.
std::vector<u8> Original;
bool BackupPending = false;

std::string ReasonText(int why) { return ReadFileReason(why); }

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
  // write into each other's file; beside the file a link names.
  std::string target = FollowLinks(savePath);
  return AtomicTempPath(target.empty() ? savePath : target, long(getpid()));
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

size_t DecodeSaveRam(const u8* data, size_t size, u8* out, bool* exact) {
  size_t produced = 0;
  bool clean = size > 0;
  size_t pos = 1;
  if (size > 0) {
    u8 marker = data[0];
    while (produced < kSaveRamSize && pos < size) {
      u8 b = data[pos++];
      if (b != marker) {
        out[produced++] = b;
        continue;
      }
      // A run cut off by the end of the data is dropped; one that would
      // pass the end of SaveRam is clamped.
      if (size - pos < 2) {
        clean = false;
        break;
      }
      u8 value = data[pos];
      size_t count = size_t(data[pos + 1]) + 1;
      pos += 2;
      if (count > kSaveRamSize - produced) {
        count = kSaveRamSize - produced;
        clean = false;
      }
      std::memset(out + produced, value, count);
      produced += count;
    }
  }
  std::memset(out + produced, 0, kSaveRamSize - produced);
  if (exact) *exact = clean && produced == kSaveRamSize && pos == size;
  return produced;
}

std::string SaveBackupPath(const std::string& savePath, const u8* data, size_t size) {
  std::vector<u8> existing;
  for (int n = 0; n < 1000; n++) {
    std::string name = savePath + ".bak" + (n ? "." + std::to_string(n) : "");
    int why = ReadWholeFile(name, size, existing);
    if (why == ENOENT) return name;
    if (why == 0 && existing.size() == size && std::memcmp(existing.data(), data, size) == 0) return name;
  }
  return "";
}

namespace {

void Disarm(const std::string& why) {
  SaveFileInUse = 0;
  SaveFileNotice = "cannot read the save file " + SavePath + ": " + why +
                   "; it is left as it is, and this run's progress is not stored";
}

// Chooses the backup for Original and says so; disarms when none is free.
void PlanBackup(const char* what) {
  std::string backup = SaveBackupPath(SavePath, Original.data(), Original.size());
  if (backup.empty()) {
    Disarm(std::string(what) + ", and every backup name is taken");
    return;
  }
  BackupPending = true;
  SaveFileNotice = SavePath + " " + what + "; its original bytes are kept as " + backup +
                   " before it is stored over";
}

}  // namespace

int LoadSaveRam() {
  SaveFileInUse = 0;
  SaveFileNotice.clear();
  Original.clear();
  BackupPending = false;
  if (!HasBattery) return 0;
  // A cartridge loaded without a path (from memory) has no place for a save.
  if (CartridgePath.empty()) return -1;
  SaveFileInUse = 1;
  SavePath = SaveFilePath(CartridgePath.c_str());

  std::vector<u8> data;
  int why = ReadWholeFile(SavePath, kMaxKeptSize, data);
  // Only a save that does not exist yet is created at the next store; one
  // that exists but cannot be read completely must not be replaced by this
  // run's (it would be replaced by what little was read, or by zeros).
  if (why == ENOENT) return -1;
  if (why == EFBIG) {
    Disarm("larger than " + std::to_string(kMaxKeptSize) + " bytes, so not a save file");
    return -1;
  }
  if (why != 0) {
    Disarm(ReasonText(why));
    return -1;
  }
  if (BoardSave) {
    // A file the board cannot use stays as it is for the user to recover.
    if (BoardSave->Load(data)) return 0;
    Disarm("is not a save of this cartridge's board");
    return -1;
  }
  // An empty file holds nothing, not even a marker: keep what the loader left.
  if (data.empty()) return 0;
  bool exact = false;
  DecodeSaveRam(data.data(), data.size(), SaveRam, &exact);
  if (!exact) {
    Original = std::move(data);
    PlanBackup("is damaged or not a save file of ours (what decodes is loaded)");
  }
  return 0;
}

void KeepSaveFileAtNextStore() {
  SaveFileNotice.clear();
  if (!SaveFileInUse || SavePath.empty() || BackupPending) return;
  std::vector<u8> data;
  if (ReadWholeFile(SavePath, kMaxKeptSize, data) != 0 || data.empty()) return;
  if (BoardSave) {
    // A board's own format: the file is replaced unless it already holds
    // exactly what the next store writes.
    const std::span<const u8> next = BoardSave->Encode();
    if (next.size() == data.size() && std::memcmp(next.data(), data.data(), data.size()) == 0) return;
  } else {
    static u8 decoded[kSaveRamSize];
    bool exact = false;
    DecodeSaveRam(data.data(), data.size(), decoded, &exact);
    if (exact && std::memcmp(decoded, SaveRam, kSaveRamSize) == 0) return;
  }
  Original = std::move(data);
  PlanBackup("is replaced");
}

int StoreSaveRam() {
  SaveFileNotice.clear();
  if (!SaveFileInUse) return 0;
  if (SavePath.empty()) return -1;
  std::string error;
  if (BackupPending) {
    // The damaged original goes to its backup first; without the backup
    // the save is not stored over it.
    std::string backup = SaveBackupPath(SavePath, Original.data(), Original.size());
    if (backup.empty()) error = "every backup name is taken";
    else if (!WriteFileAtomically(backup, Original.data(), Original.size(), 0666, error)) error = backup + ": " + error;
    if (!error.empty()) {
      SaveFileNotice = "cannot keep the original of " + SavePath + " (" + error + "); the save is not stored";
      return -1;
    }
    BackupPending = false;
    Original.clear();
  }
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
  // A failed or interrupted store keeps the previous save.
  if (!WriteFileAtomically(SavePath, bytes, size, 0666, error)) {
    SaveFileNotice = "cannot write the save file " + SavePath + ": " + error;
    return -1;
  }
  return 0;
}
