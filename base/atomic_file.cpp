#include "base/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kMaxLinks = 40;

// The temporary files now open, where a signal handler can reach them
// without allocating or locking. Slot states: 0 free, 1 being filled, 2 live.
constexpr int kTempSlots = 16;
constexpr size_t kTempPathMax = 4096;
char TempSlotPath[kTempSlots][kTempPathMax];
std::atomic<int> TempSlotState[kTempSlots];

std::mutex TempSlotClaims;  // one claim at a time, so that two never take one name

bool TempInUse(const std::string& path) {
  for (int i = 0; i < kTempSlots; i++) {
    if (TempSlotState[i].load() == 2 && path == TempSlotPath[i]) return true;
  }
  return false;
}

// Claims the first of base, base.1, base.2 ... that no open AtomicFile of
// this process has (two writes of one target at once, such as an output
// named after the save's backup and the backup itself, never share a
// temporary file) and gives it.
std::string ClaimTempSlot(const std::string& base) {
  std::lock_guard<std::mutex> lock(TempSlotClaims);
  std::string path = base;
  for (int n = 1; TempInUse(path); n++) path = base + "." + std::to_string(n);
  if (path.size() >= kTempPathMax) return path;
  for (int i = 0; i < kTempSlots; i++) {
    int expected = 0;
    if (!TempSlotState[i].compare_exchange_strong(expected, 1)) continue;
    std::memcpy(TempSlotPath[i], path.c_str(), path.size() + 1);
    TempSlotState[i].store(2);
    return path;
  }
  return path;  // more open at once than slots: only the signal clean-up misses it
}

// The part of a temporary file's name before its process number: NAME.tmp.
// when NAME.tmp.PID.N fits the longest name the folder takes; else NAME cut
// short (at a character boundary) with a hash of the whole name, so that a
// target whose name is at the limit still gets a temporary file beside it.
std::string TempPrefix(const std::string& target) {
  const std::string name = NameOf(target);
  long longest = pathconf(FolderOf(target).c_str(), _PC_NAME_MAX);
  if (longest <= 0) longest = 255;
  constexpr size_t kTail = 5 + 10 + 3;  // ".tmp.", a process number, ".N"
  if (name.size() + kTail <= size_t(longest)) return name + ".tmp.";
  size_t keep = size_t(longest) > kTail + 9 ? size_t(longest) - kTail - 9 : 0;
  if (keep > name.size()) keep = name.size();
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) keep--;
  std::uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  char hash[16];
  std::snprintf(hash, sizeof hash, "~%08x", unsigned(h));
  return name.substr(0, keep) + hash + ".tmp.";
}

void ReleaseTempSlot(const std::string& path) {
  for (int i = 0; i < kTempSlots; i++) {
    if (TempSlotState[i].load() == 2 && path == TempSlotPath[i]) {
      TempSlotState[i].store(0);
      return;
    }
  }
}

std::string Reason(int error) { return std::strerror(error ? error : EIO); }

// Makes a finished rename durable; a failure here no longer risks the data.
void SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

}  // namespace

std::string FollowLinks(const std::string& path) {
  std::string current = path;
  for (int depth = 0; depth <= kMaxLinks; depth++) {
    struct stat st;
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::string link(size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = readlink(current.c_str(), link.data(), link.size());
    if (n < 0) return current;
    if (size_t(n) >= link.size()) continue;  // grew meanwhile: read it again
    link.resize(size_t(n));
    if (link.empty()) return current;
    current = link[0] == '/' ? link : FolderOf(current) + "/" + link;
  }
  errno = ELOOP;
  return "";
}

std::string AtomicTempPath(const std::string& target, long pid) {
  return target.substr(0, target.size() - NameOf(target).size()) + TempPrefix(target) + std::to_string(pid);
}

int RemoveStaleTemps(const std::string& target) {
  const std::string folder = FolderOf(target);
  const std::string prefix = TempPrefix(target);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) continue;
    const char* digits = name + prefix.size();
    // PID, or PID.N for a further write of the same target at once.
    long pid = 0;
    const char* dot = std::strchr(digits, '.');
    const size_t pidDigits = dot ? size_t(dot - digits) : std::strlen(digits);
    bool number = pidDigits > 0 && pidDigits <= 9;
    for (size_t k = 0; number && k < pidDigits; k++) {
      if (digits[k] < '0' || digits[k] > '9') number = false;
      else pid = pid * 10 + (digits[k] - '0');
    }
    if (dot) {
      number = number && dot[1] != 0 && std::strlen(dot + 1) <= 3;
      for (const char* p = dot + 1; number && *p; p++) number = *p >= '0' && *p <= '9';
    }
    if (!number || pid <= 0 || pid == long(getpid())) continue;
    // A process that still runs may be writing it; EPERM means it runs
    // under another user.
    if (kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
    const std::string stale = folder + "/" + name;
    struct stat st;
    if (lstat(stale.c_str(), &st) == 0 && S_ISREG(st.st_mode) && unlink(stale.c_str()) == 0) removed++;
  }
  closedir(dir);
  return removed;
}

bool AtomicFileOpen(AtomicFile& file, const std::string& path, unsigned mode, unsigned flags,
                    std::string& error) {
  AtomicFileDiscard(file);
  file = AtomicFile();
  if (flags & kAtomicAllowDevice) {
    // A device or pipe, also behind a link the kernel resolves itself
    // (/dev/stdout on a pipe names "pipe:[N]", which no path reaches).
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
      int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (fd < 0) {
        error = Reason(errno);
        return false;
      }
      file.target = path;
      file.fd = fd;
      file.direct = true;
      return true;
    }
  }
  std::string target = FollowLinks(path);
  if (target.empty()) {
    error = Reason(errno);
    return false;
  }
  struct stat st;
  bool exists = stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    error = Reason(EISDIR);
    return false;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    if (!(flags & kAtomicAllowDevice)) {
      error = "not a regular file";
      return false;
    }
    int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      error = Reason(errno);
      return false;
    }
    file.target = target;
    file.fd = fd;
    file.direct = true;
    return true;
  }

  RemoveStaleTemps(target);
  // Known to the signal clean-up before it exists, so that no moment
  // leaves it behind unknown.
  const std::string temp = ClaimTempSlot(AtomicTempPath(target, long(getpid())));
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) {
    error = Reason(errno);
    ReleaseTempSlot(temp);
    return false;
  }
  // A replaced file keeps the permissions its owner gave it.
  if (exists) fchmod(fd, st.st_mode & 07777);
  file.target = target;
  file.temp = temp;
  file.fd = fd;
  return true;
}

bool AtomicFileOpenStdout(AtomicFile& file, std::string& error) {
  AtomicFileDiscard(file);
  file = AtomicFile();
  int fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    error = Reason(errno);
    return false;
  }
  file.target = "standard output";
  file.fd = fd;
  file.direct = true;
  return true;
}

bool AtomicFileWrite(AtomicFile& file, const void* data, size_t size, std::string& error) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(file.fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = Reason(n < 0 ? errno : ENOSPC);
      return false;
    }
    bytes += n;
    size -= size_t(n);
  }
  return true;
}

bool AtomicFileCommit(AtomicFile& file, std::string& error) {
  if (file.fd < 0) {
    error = Reason(EBADF);
    return false;
  }
  if (file.direct) {
    bool ok = close(file.fd) == 0;
    if (!ok) error = Reason(errno);
    file.fd = -1;
    return ok;
  }
  // Every byte on the disk before the name changes: after a power cut the
  // target is the old file or the complete new one.
  bool ok = fsync(file.fd) == 0;
  int why = ok ? 0 : errno;
  if (close(file.fd) != 0 && ok) {
    ok = false;
    why = errno;
  }
  file.fd = -1;
  if (ok && std::rename(file.temp.c_str(), file.target.c_str()) != 0) {
    ok = false;
    why = errno;
  }
  if (!ok) {
    unlink(file.temp.c_str());
    error = Reason(why);
  } else {
    SyncFolder(FolderOf(file.target));
  }
  ReleaseTempSlot(file.temp);
  file.temp.clear();
  return ok;
}

void AtomicFileDiscard(AtomicFile& file) {
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
  if (!file.temp.empty()) {
    unlink(file.temp.c_str());
    ReleaseTempSlot(file.temp);
    file.temp.clear();
  }
}

bool WriteFileAtomically(const std::string& path, const void* data, size_t size, unsigned mode,
                         std::string& error, unsigned flags) {
  AtomicFile file;
  if (!AtomicFileOpen(file, path, mode, flags, error)) return false;
  if (!AtomicFileWrite(file, data, size, error)) {
    AtomicFileDiscard(file);
    return false;
  }
  return AtomicFileCommit(file, error);
}

void DiscardAllAtomicTemps() {
  for (int i = 0; i < kTempSlots; i++) {
    if (TempSlotState[i].load() == 2) unlink(TempSlotPath[i]);
  }
}

// Reads a whole regular file of at most limit bytes without ever waiting on
// a pipe or a device. Gives 0, or the errno-style reason (ENOENT when it
// does not exist, EFBIG past the limit, -1 when it is not a regular file).
int ReadWholeFile(const std::string& path, size_t limit, std::vector<std::uint8_t>& out) {
  out.clear();
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  std::uint8_t chunk[65536];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int why = errno;
      close(fd);
      return why;
    }
    if (n == 0) break;
    if (size_t(n) > limit - out.size()) {
      close(fd);
      return EFBIG;
    }
    out.insert(out.end(), chunk, chunk + n);
  }
  close(fd);
  return 0;
}

std::string ReadFileReason(int why) { return why < 0 ? "not a regular file" : std::strerror(why); }

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool MakeFolders(const std::string& folder, std::string& error) {
  // Each level in turn, a missing one made for this user alone; one that is
  // there already is fine.
  for (size_t at = 1; at <= folder.size(); at++) {
    if (at != folder.size() && folder[at] != '/') continue;
    if (mkdir(folder.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST) {
      error = std::strerror(errno);
      return false;
    }
  }
  return true;
}
