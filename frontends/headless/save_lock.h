// The runner's hold on a cartridge's battery save for the whole run: an
// advisory lock (fcntl) on SAVE.lock beside the save, so that two runs of
// one cartridge at once never both store, one silently over the other's
// progress. The save itself is replaced by a rename at every store, so the
// lock lies on a file of its own, which stays. The lock ends with the
// process, however it ends.
#pragma once

#include <sys/types.h>

#include <string>

// SAVE.lock: the file the lock lies on.
std::string SaveLockPath(const std::string& savePath);

struct SaveLock {
  int fd = -1;
  ~SaveLock();
};

enum class SaveLockResult { kTaken, kHeld, kUnavailable };

// Takes the lock on savePath's lock file. kHeld when another process holds
// it (holder: its process id, or 0 when the system does not say); with
// wait, waits for it instead, until it is free or stop() says to give up
// (then kHeld). kUnavailable when no lock file can be made there (a folder
// that takes no new file), which leaves the save as unguarded as before;
// error then says why.
SaveLockResult TakeSaveLock(SaveLock& lock, const std::string& savePath, bool wait, bool (*stop)(),
                            pid_t& holder, std::string& error);
