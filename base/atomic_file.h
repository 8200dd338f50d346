// Replacing a whole file so that a crash, a kill or a full disk never leaves
// it half written: the new contents go to a temporary file beside the
// target, reach the disk, and are renamed over the target in one step. A
// reader (or the next run) sees the old file or the new one, never a mix.
//
// The temporary file is TARGET.tmp.PID (TARGET.tmp.PID.N while another
// write of this process to the same target is open; a name too long for
// that is cut short with a hash of it, see AtomicTempPath). A writer killed
// part-way leaves it behind; the next open for the same target removes
// every such file whose process no longer runs.
//
// A target that is a symbolic link is written through the link: the
// temporary file goes beside the file the link finally names, and is renamed
// over that file, so the link stays a link.
//
// Plain POSIX and the standard library only: the save file, the settings
// file and the runner's outputs all use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct AtomicFile {
  std::string target;  // the file replaced at commit (links followed)
  std::string temp;    // where the contents go until then; empty when direct
  int fd = -1;         // open for writing between open and commit/discard
  bool direct = false; // a device or pipe, written in place
};

enum : unsigned {
  // An existing target that is a device or a pipe (/dev/null, /dev/stdout,
  // a FIFO) is written in place instead of being replaced.
  kAtomicAllowDevice = 1,
};

// Follows the symbolic links that path names, one after the other (relative
// links from the folder of the link), and gives the path of the first thing
// that is not a link, or that does not exist. Gives "" with errno ELOOP after
// 40 links.
std::string FollowLinks(const std::string& path);

// TARGET.tmp.PID: the first temporary file of process pid for target. When
// that name would not fit the folder's longest name (with room for the
// process number and a ".N"), the target's name is cut short and a hash of
// the whole name added: NAMESTART~HASH.tmp.PID.
std::string AtomicTempPath(const std::string& target, long pid);

// Removes the files TARGET.tmp.PID(.N) beside target whose process no longer
// exists (this process's own name is left alone). Gives how many went.
int RemoveStaleTemps(const std::string& target);

// Opens the temporary file for path (mode: the permission bits of a new
// file; an existing target's bits are kept). On failure gives false and the
// system's reason in error. A folder, or a device without
// kAtomicAllowDevice, is refused.
bool AtomicFileOpen(AtomicFile& file, const std::string& path, unsigned mode, unsigned flags,
                    std::string& error);
// Standard output as a file written in place (the runner's "-").
bool AtomicFileOpenStdout(AtomicFile& file, std::string& error);
// Appends bytes; false with the reason when the write fails.
bool AtomicFileWrite(AtomicFile& file, const void* data, size_t size, std::string& error);
// Makes the contents durable and renames them over the target. On failure
// the target is left as it was and the temporary file is removed.
bool AtomicFileCommit(AtomicFile& file, std::string& error);
// Gives up: closes and removes the temporary file. Harmless when not open.
void AtomicFileDiscard(AtomicFile& file);

// Open, write and commit in one call.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size, unsigned mode,
                         std::string& error, unsigned flags = 0);

// For a signal handler that ends the process at once: removes the temporary
// files of every open AtomicFile, so none is left behind. Only
// async-signal-safe calls.
void DiscardAllAtomicTemps();

// Reads a whole regular file of at most limit bytes without ever waiting on
// a pipe or a device. Gives 0, or the errno-style reason (ENOENT when it
// does not exist, EFBIG past the limit, -1 when it is not a regular file).
int ReadWholeFile(const std::string& path, size_t limit, std::vector<std::uint8_t>& out);
// The words for a reason ReadWholeFile gave.
std::string ReadFileReason(int why);

// The folder of a path ("." for a bare name, "/" at the root) and its last
// part.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);
// Makes a folder and every missing one above it, each for this user alone
// (mode 0700). False with the system's reason.
bool MakeFolders(const std::string& folder, std::string& error);
