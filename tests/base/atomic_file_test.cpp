// The whole-file writer shared by the save, the settings and the runner's
// outputs: links, permissions, things that are not regular files, and the
// clean-up a signal handler relies on.
#include "base/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/cart.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a folder of its own, emptied first. Leftovers from an earlier run would make
// create_symlink throw on a name already taken, or leave the final emptiness check with files the
// test never made.
std::string FreshDir(const std::string& name) {
  std::string dir = TempDir() + "/atomic-" + name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(AtomicFile, LinksAreFollowedToTheFileTheyName) {
  const std::string dir = FreshDir("links");
  fs::create_directories(dir + "/a/b");
  // The target file does not exist yet, so FollowLinks has to give the path of a file still to be
  // created: "b/target" is joined to the folder holding the link, not to the working directory.
  fs::create_symlink("b/target", dir + "/a/first");        // relative to its folder
  fs::create_symlink(dir + "/a/first", dir + "/second");   // absolute, to a link
  EXPECT_EQ(FollowLinks(dir + "/second"), dir + "/a/b/target");
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(dir + "/second", "new", 3, 0644, error)) << error;
  EXPECT_TRUE(fs::is_symlink(dir + "/second"));
  EXPECT_TRUE(fs::is_symlink(dir + "/a/first"));
  EXPECT_EQ(ReadFileBytes(dir + "/a/b/target"), (std::vector<u8>{'n', 'e', 'w'}));

  // A loop of links names no file at all.
  fs::create_symlink("loop2", dir + "/loop1");
  fs::create_symlink("loop1", dir + "/loop2");
  EXPECT_EQ(FollowLinks(dir + "/loop1"), "");
  EXPECT_FALSE(WriteFileAtomically(dir + "/loop1", "x", 1, 0644, error));
  EXPECT_EQ(error, std::strerror(ELOOP));
  // A refused write must leave the link as it was, not put a regular file in its place.
  EXPECT_TRUE(fs::is_symlink(dir + "/loop1"));
}

TEST(AtomicFile, AReplacedFileKeepsItsPermissions) {
  const std::string dir = FreshDir("mode");
  const std::string path = dir + "/file";
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(path, "a", 1, 0600, error)) << error;
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // 0640 differs from the 0600 passed to both writes, so the last check can tell kept permissions
  // from the mode argument, which counts only when the file is new.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(WriteFileAtomically(path, "b", 1, 0600, error)) << error;
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(AtomicFile, FoldersAndDevicesAreNotReplaced) {
  const std::string dir = FreshDir("special");
  AtomicFile file;
  std::string error;
  // Passing kAtomicAllowDevice here shows that the flag admits devices but not folders.
  EXPECT_FALSE(AtomicFileOpen(file, dir, 0644, kAtomicAllowDevice, error));
  EXPECT_EQ(error, std::strerror(EISDIR));
  if (!fs::is_character_file("/dev/null")) GTEST_SKIP() << "no /dev/null";
  // A device is refused unless the caller writes in place to it.
  EXPECT_FALSE(AtomicFileOpen(file, "/dev/null", 0644, 0, error));
  EXPECT_EQ(error, "not a regular file");
  ASSERT_TRUE(AtomicFileOpen(file, "/dev/null", 0644, kAtomicAllowDevice, error)) << error;
  EXPECT_TRUE(file.direct);
  EXPECT_TRUE(AtomicFileWrite(file, "x", 1, error));
  EXPECT_TRUE(AtomicFileCommit(file, error)) << error;
  // Still a device after the commit: the byte went into it, and no temporary file was renamed over
  // it.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(AtomicFile, OpenTemporaryFilesGoWhenTheProcessEndsAtOnce) {
  const std::string dir = FreshDir("discard");
  AtomicFile a, b;
  std::string error;
  ASSERT_TRUE(AtomicFileOpen(a, dir + "/a", 0644, 0, error));
  ASSERT_TRUE(AtomicFileOpen(b, dir + "/b", 0644, 0, error));
  ASSERT_TRUE(AtomicFileWrite(a, "half", 4, error));
  EXPECT_TRUE(fs::exists(a.temp));
  DiscardAllAtomicTemps();
  EXPECT_FALSE(fs::exists(a.temp));
  EXPECT_FALSE(fs::exists(b.temp));
  EXPECT_FALSE(fs::exists(dir + "/a"));
  // The per-file discard has to cope with a temporary file that is already gone from the disk.
  AtomicFileDiscard(a);
  AtomicFileDiscard(b);
  EXPECT_TRUE(fs::is_empty(dir));
}

// Two writes of one target open at once (an output named after a file the
// run itself keeps) never share a temporary file: each commits its own
// bytes, and neither commit fails for the other's.
TEST(AtomicFile, TwoOpenWritesOfOneTargetHaveTheirOwnTemporaryFiles) {
  const std::string dir = FreshDir("twice");
  const std::string target = dir + "/game.srm.bak";
  AtomicFile first, second;
  std::string error;
  ASSERT_TRUE(AtomicFileOpen(first, target, 0644, 0, error)) << error;
  ASSERT_TRUE(AtomicFileOpen(second, target, 0644, 0, error)) << error;
  EXPECT_NE(first.temp, second.temp);
  ASSERT_TRUE(AtomicFileWrite(second, "second", 6, error)) << error;
  ASSERT_TRUE(AtomicFileCommit(second, error)) << error;
  ASSERT_TRUE(AtomicFileWrite(first, "first", 5, error)) << error;
  ASSERT_TRUE(AtomicFileCommit(first, error)) << error;
  EXPECT_EQ(ReadFileBytes(target), (std::vector<u8>{'f', 'i', 'r', 's', 't'}));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no temporary file left";
}

// A target whose name is as long as the file system allows still gets a
// temporary file beside it (its name cut short with a hash), and a stale
// one of a process that has gone, in either form, is removed.
TEST(AtomicFile, ANameAtTheLengthLimitIsStillWritten) {
  const std::string dir = FreshDir("long");
  long longest = pathconf(dir.c_str(), _PC_NAME_MAX);
  ASSERT_GT(longest, 20);
  const std::string name(size_t(longest) - 4, 'n');
  // The second name ends in a two-byte character where the cut would fall.
  const std::string accented = std::string(size_t(longest) - 6, 'm') + "\xC3\xA9.srm";
  for (const std::string& target : {dir + "/" + name + ".srm", dir + "/" + accented}) {
    SCOPED_TRACE(target.size());
    const std::string temp = AtomicTempPath(target, 12345);
    EXPECT_EQ(fs::path(temp).parent_path(), dir);
    EXPECT_LE(NameOf(temp).size() + 3, size_t(longest)) << "room for a .N";
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(target, "x", 1, 0644, error)) << error;
    EXPECT_EQ(ReadFileBytes(target).size(), 1u);
  }
  const std::string target = dir + "/" + name + ".srm";
  // Process numbers that cannot run (past the kernel's limit).
  WriteFile(AtomicTempPath(target, 999999999), {1});
  WriteFile(AtomicTempPath(target, 999999998) + ".2", {1});
  EXPECT_EQ(RemoveStaleTemps(target), 2);
}

}  // namespace
