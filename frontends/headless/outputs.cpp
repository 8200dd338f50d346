#include "frontends/headless/outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/savefile.h"

namespace {

struct OutputSlot {
  const char* option;
  std::string RunnerOptions::*path;
  AtomicFile RunnerOutputs::*file;
};

constexpr OutputSlot kOutputSlots[] = {
    {"--png", &RunnerOptions::png, &RunnerOutputs::png},
    {"--screen-png", &RunnerOptions::screenPng, &RunnerOutputs::screenPng},
    {"--dump-ram", &RunnerOptions::dumpRam, &RunnerOutputs::dumpRam},
    {"--trace", &RunnerOptions::trace, &RunnerOutputs::trace},
    {"--wav", &RunnerOptions::wav, &RunnerOutputs::wav},
    {"--export-sav", &RunnerOptions::exportSav, &RunnerOutputs::exportSav},
};

std::string NormalisedPath(const std::string& path) {
  std::string p = FollowLinks(path);
  if (p.empty()) p = path;
  size_t slash = p.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  char* real = realpath(folder.c_str(), nullptr);
  if (!real) return p;  // a missing folder: no file there can be one of ours
  std::string full = real;
  std::free(real);
  return (full == "/" ? "" : full) + "/" + name;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return NormalisedPath(a) == NormalisedPath(b);
}

bool CheckOutputPaths(const RunnerOptions& options, std::string& error) {
  struct Kept {
    std::string path;
    std::string what;
  };
  const Kept kept[] = {
      {options.cartridge, "the cartridge"},
      {SaveFilePath(options.cartridge.c_str()), "the cartridge's save file"},
      {options.input, "the --input script"},
      {options.importSav, "the --import-sav file"},
  };
  for (size_t i = 0; i < std::size(kOutputSlots); i++) {
    const OutputSlot& slot = kOutputSlots[i];
    const std::string& path = options.*slot.path;
    if (path.empty()) continue;
    for (const Kept& k : kept) {
      if (!k.path.empty() && SameFile(path, k.path)) {
        error = std::string(slot.option) + " " + path + " is " + k.what + "; refusing to write over it";
        return false;
      }
    }
    for (size_t j = 0; j < i; j++) {
      const std::string& other = options.*kOutputSlots[j].path;
      if (!other.empty() && SameFile(path, other)) {
        error = std::string(slot.option) + " " + path + " is also the file of " + kOutputSlots[j].option;
        return false;
      }
    }
  }
  return true;
}

bool OpenRunnerOutputs(const RunnerOptions& options, RunnerOutputs& outputs, std::string& error) {
  for (const OutputSlot& slot : kOutputSlots) {
    const std::string& path = options.*slot.path;
    if (path.empty()) continue;
    std::string why;
    if (!AtomicFileOpen(outputs.*slot.file, path, 0666, kAtomicAllowDevice, why)) {
      error = "cannot write " + path + ": " + why;
      DiscardRunnerOutputs(outputs);
      return false;
    }
  }
  return true;
}

bool FinishOutput(AtomicFile& file, const std::string& path, const void* data, size_t size, std::string& error) {
  std::string why;
  if (!AtomicFileWrite(file, data, size, why)) {
    AtomicFileDiscard(file);
    error = "cannot write " + path + ": " + why;
    return false;
  }
  return CommitOutput(file, path, error);
}

bool CommitOutput(AtomicFile& file, const std::string& path, std::string& error) {
  std::string why;
  if (!AtomicFileCommit(file, why)) {
    error = "cannot write " + path + ": " + why;
    return false;
  }
  return true;
}

void DiscardRunnerOutputs(RunnerOutputs& outputs) {
  for (const OutputSlot& slot : kOutputSlots) AtomicFileDiscard(outputs.*slot.file);
}

bool ReadRawBatteryFile(const std::string& path, std::vector<u8>& ram, std::string& error) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    error = "cannot read " + path + ": not a regular file";
    return false;
  }
  if (st.st_size != off_t(kSaveRamSize)) {
    close(fd);
    error = path + " is " + std::to_string(st.st_size) + " bytes; a raw battery RAM file has " +
            std::to_string(kSaveRamSize);
    return false;
  }
  ram.assign(kSaveRamSize, 0);
  size_t done = 0;
  while (done < ram.size()) {
    ssize_t n = read(fd, ram.data() + done, ram.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = "cannot read " + path + ": " + (n < 0 ? std::strerror(errno) : "shorter than it was");
      close(fd);
      return false;
    }
    done += size_t(n);
  }
  close(fd);
  return true;
}
