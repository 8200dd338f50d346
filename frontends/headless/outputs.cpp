#include "frontends/headless/outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/savefile.h"
#include "frontends/headless/save_lock.h"

namespace {

// Resolves the folder and adds the name back, since realpath on the whole path would fail for an
// output that does not exist yet.
std::string NormalisedPath(const std::string& path) {
  std::string p = FollowLinks(path);
  if (p.empty()) p = path;
  const std::string name = NameOf(p);
  char* real = realpath(FolderOf(p).c_str(), nullptr);
  if (!real) return p;  // a missing folder: no file there can be one of ours
  std::string full = real;
  std::free(real);
  // The root is the one folder that already ends in a slash: "/" and "a.png" give "/a.png", not
  // "//a.png".
  return (full == "/" ? "" : full) + "/" + name;
}

// Whether path names one of the backups the save may be kept as
// (SAVE.bak, SAVE.bak.N beside it): an input of the run like the save.
bool IsSaveBackup(const std::string& path, const std::string& save) {
  const std::string p = NormalisedPath(path), s = NormalisedPath(save);
  const std::string stem = s + ".bak";
  if (p.compare(0, stem.size(), stem) != 0) return false;
  if (p.size() == stem.size()) return true;
  if (p[stem.size()] != '.' || p.size() == stem.size() + 1) return false;
  for (size_t i = stem.size() + 1; i < p.size(); i++) {
    if (p[i] < '0' || p[i] > '9') return false;
  }
  return true;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  // Device and inode also catch hard links, which no comparison of paths could.
  if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return NormalisedPath(a) == NormalisedPath(b);
}

AtomicFile& RunnerOutputs::Of(std::string RunnerOptions::*path) {
  for (size_t i = 0; i < kRunnerOptionCount; i++) {
    if (kRunnerOptions[i].path == path) return files[i];
  }
  return files[0];  // not an option's field: never asked for
}

bool CheckOutputPaths(const RunnerOptions& options, std::string& error) {
  struct Kept {
    std::string path;
    std::string what;
  };
  std::vector<Kept> kept = {
      {options.cartridge, "the cartridge"},
      {SaveFilePath(options.cartridge.c_str()), "the cartridge's save file"},
      {SaveLockPath(SaveFilePath(options.cartridge.c_str())), "the lock file of the cartridge's save"},
  };
  for (const RunnerOption& row : kRunnerOptions) {
    // Standard input ("-") is no file.
    const std::string& path = row.path ? options.*row.path : std::string();
    if (row.kind == OptionKind::kInput && !path.empty() && path != "-") {
      kept.push_back({path, std::string("the ") + row.name + " file"});
    }
  }
  for (size_t i = 0; i < kRunnerOptionCount; i++) {
    const RunnerOption& row = kRunnerOptions[i];
    if (row.kind != OptionKind::kOutput) continue;
    const std::string& path = options.*row.path;
    if (path.empty()) continue;
    // Standard output is no file of the run's (it may be shared, but by
    // two outputs never).
    const bool standardOutput = path == "-";
    for (const Kept& k : kept) {
      if (standardOutput) break;
      if (!k.path.empty() && SameFile(path, k.path)) {
        error = std::string(row.name) + " " + path + " is " + k.what + "; refusing to write over it";
        return false;
      }
    }
    if (!standardOutput && IsSaveBackup(path, kept[1].path)) {
      error = std::string(row.name) + " " + path +
              " is a backup of the cartridge's save file; refusing to write over it";
      return false;
    }
    for (size_t j = 0; j < i; j++) {
      const RunnerOption& other = kRunnerOptions[j];
      if (other.kind != OptionKind::kOutput) continue;
      const std::string& otherPath = options.*other.path;
      if (!otherPath.empty() && SameFile(path, otherPath)) {
        error = std::string(row.name) + " " + path + " is also the file of " + other.name;
        return false;
      }
    }
  }
  return true;
}

bool OpenRunnerOutputs(const RunnerOptions& options, RunnerOutputs& outputs, std::string& error) {
  for (size_t i = 0; i < kRunnerOptionCount; i++) {
    const RunnerOption& row = kRunnerOptions[i];
    if (row.kind != OptionKind::kOutput || (options.*row.path).empty()) continue;
    const std::string& path = options.*row.path;
    std::string why;
    // "-" is standard output, written in place.
    const bool opened = path == "-" ? AtomicFileOpenStdout(outputs.files[i], why)
                                    : AtomicFileOpen(outputs.files[i], path, 0666, kAtomicAllowDevice, why);
    if (!opened) {
      error = "cannot write " + path + ": " + why;
      DiscardRunnerOutputs(outputs);
      return false;
    }
  }
  return true;
}

// For contents that are ready in memory. A failed write discards the temporary file, so the old
// file at path stays as it was.
bool FinishOutput(AtomicFile& file, const std::string& path, const void* data, size_t size, std::string& error) {
  std::string why;
  if (!AtomicFileWrite(file, data, size, why)) {
    AtomicFileDiscard(file);
    error = "cannot write " + path + ": " + why;
    return false;
  }
  return CommitOutput(file, path, error);
}

// Used directly for the trace and the sound, whose contents were written during the run. Those
// writers must have finished first, or the renamed file could lack its end.
bool CommitOutput(AtomicFile& file, const std::string& path, std::string& error) {
  std::string why;
  if (!AtomicFileCommit(file, why)) {
    error = "cannot write " + path + ": " + why;
    return false;
  }
  return true;
}

void DiscardRunnerOutputs(RunnerOutputs& outputs) {
  for (AtomicFile& file : outputs.files) AtomicFileDiscard(file);
}

bool ReadRawBatteryFile(const std::string& path, std::vector<u8>& ram, std::string& error) {
  // One byte over the size is enough to tell a longer file.
  int why = ReadWholeFile(path, kSaveRamSize + 1, ram);
  // Two ways to a wrong size: EFBIG for a file over the limit, or a clean read of too few or 8193
  // bytes.
  if (why == EFBIG || (why == 0 && ram.size() != kSaveRamSize)) {
    struct stat st;
    // Asks the file system for the size, because ram need not hold all of a longer file; its size
    // is only the fallback.
    off_t size = stat(path.c_str(), &st) == 0 ? st.st_size : off_t(ram.size());
    error = path + " is " + std::to_string(size) + " bytes; a raw battery RAM file has " +
            std::to_string(kSaveRamSize);
    return false;
  }
  if (why != 0) {
    error = "cannot read " + path + ": " + ReadFileReason(why);
    return false;
  }
  return true;
}

// Checks the size alone, at most 4194304 bytes. Whether the contents are a usable state shows only
// when RestoreMachineState takes them.
bool ReadStateFile(const std::string& path, std::vector<u8>& state, std::string& error) {
  int why = ReadWholeFile(path, kMaxStateFileSize, state);
  if (why == EFBIG) {
    error = path + " is larger than any state of a cartridge";
    return false;
  }
  if (why != 0) {
    error = "cannot read " + path + ": " + ReadFileReason(why);
    return false;
  }
  return true;
}
