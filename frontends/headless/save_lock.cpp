#include "frontends/headless/save_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

std::string SaveLockPath(const std::string& savePath) { return savePath + ".lock"; }

SaveLock::~SaveLock() {
  if (fd >= 0) close(fd);
}

SaveLockResult TakeSaveLock(SaveLock& lock, const std::string& savePath, bool wait, bool (*stop)(),
                            pid_t& holder, std::string& error) {
  holder = 0;
  const std::string path = SaveLockPath(savePath);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) {
    error = std::strerror(errno);
    return SaveLockResult::kUnavailable;
  }
  for (;;) {
    struct flock whole;
    std::memset(&whole, 0, sizeof whole);
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fcntl(fd, F_SETLK, &whole) == 0) {
      if (lock.fd >= 0) close(lock.fd);
      lock.fd = fd;
      return SaveLockResult::kTaken;
    }
    if (errno != EACCES && errno != EAGAIN) {
      // A file system without locks: the save stays as unguarded as before.
      error = std::strerror(errno);
      close(fd);
      return SaveLockResult::kUnavailable;
    }
    struct flock probe;
    std::memset(&probe, 0, sizeof probe);
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    holder = fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK ? probe.l_pid : 0;
    // Polled rather than blocked in F_SETLKW, so that an ending signal
    // (which only raises the quit bit) ends the wait too.
    if (!wait || (stop && stop())) {
      close(fd);
      return SaveLockResult::kHeld;
    }
    const struct timespec pause = {0, 50 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}
