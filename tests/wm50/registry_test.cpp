// The registry file: parsing damaged text, the export format and the
// atomic rewrite.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"
#include "tests/support/cart.h"

namespace {

// Exercises the registry calls against real files in a directory of each test's own. A test either
// writes registry text and reads it back through Query, or changes values through a key and then
// inspects the file. Opening a key picks up the file as it is at that moment, and closing a
// changed key is the step that reports whether the write worked, so file checks come after
// RegCloseKey. The parser and exporter are also driven directly, without a file. The tests share
// the process environment, which decides where the file lives.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static, so the number goes on rising from test to test and no test finds the registry file
    // of an earlier one.
    static int cases = 0;
    config_ = TempDir() + "/registry-" + std::to_string(++cases);
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  }

  // Writes the file and opens a key from it, as the application does.
  void WriteRegistry(const std::string& text) {
    // The stream does not create missing directories, so this comes first. The temporary stream
    // closes at the end of its statement, which puts the whole text on disk before a later open.
    std::filesystem::create_directories(config_ + "/corvane");
    std::ofstream(RegistryFilePath(), std::ios::binary) << text;
  }

  // Opens and closes the key on every call, so each query sees the current file. A missing key and
  // a missing value both give false and leave data untouched. The buffer has the largest size a
  // value may have, so a stored value fits.
  static bool Query(const char* keyPath, const char* name, std::vector<std::uint8_t>* data,
                    std::uint32_t* type = nullptr) {
    HKEY key;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, keyPath, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
      return false;
    }
    std::uint8_t buffer[kMaxRegistryValueSize];
    std::uint32_t size = sizeof buffer;
    long r = RegQueryValueEx(key, name, type, buffer, &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS) return false;
    data->assign(buffer, buffer + size);
    return true;
  }

  // Takes any value of exactly four bytes and joins them lowest byte first: 0a 00 00 00 gives 10.
  // The cast on the last byte keeps a set top bit out of signed arithmetic.
  static bool QueryDword(const char* keyPath, const char* name, std::uint32_t* value) {
    std::vector<std::uint8_t> data;
    if (!Query(keyPath, name, &data) || data.size() != 4) return false;
    *value = data[0] | data[1] << 8 | data[2] << 16 | std::uint32_t(data[3]) << 24;
    return true;
  }

  std::string config_;
};

TEST_F(RegistryTest, TheFileLivesUnderTheConfigHome) {
  EXPECT_EQ(RegistryFilePath(), config_ + "/corvane/registry.reg");
  const char* home = std::getenv("HOME");
  // Copied before setenv, which may invalidate the pointer from getenv. HOME has to be put back
  // here because SetUp renews only XDG_CONFIG_HOME.
  std::string savedHome = home ? home : "";
  setenv("XDG_CONFIG_HOME", "", 1);
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(RegistryFilePath(), "/home/someone/.config/corvane/registry.reg");
  if (home) setenv("HOME", savedHome.c_str(), 1);
  else unsetenv("HOME");
}

TEST_F(RegistryTest, DamagedLinesAreSkippedOneByOne) {
  // Built in pieces because a zero byte inside the literal would end the string there. Short
  // numbers are accepted elsewhere (dword:2), so a parser that stopped at the zero byte would
  // wrongly store 0 for this line.
  std::string nul = "\"Nul\"=dword:0000";
  nul += '\0';
  nul += "0001";
  const std::string lines[] = {
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00",
      "",
      "\"Orphan\"=dword:00000001",  // before any key
      "[HKEY_CURRENT_USER\\Software\\Corvane2003]",
      "\"FrameSkip\"=dword:00000003",
      "\"Sound\"=dword:zz",        // not hexadecimal
      "\"Clip\"=dword:123456789",  // nine digits
      "\"Open=dword:00000001",      // unterminated name
      "\"Bytes\"=hex:01,02,\\",    // continued on the next line
      "  03,04",
      "\"Bad\"=hex:01,0g",
      "\"Text\"=\"a \\\"quoted\\\" \\\\ word\"",
      "garbage without any form",
      nul,
      "\"" + std::string(20000, 'L') + "\"=dword:00000001",  // overlong line
      "\"AfterLong\"=dword:0000000a",
      "[HKEY_LOCAL_MACHINE\\Software\\Other]",
      "\"Elsewhere\"=dword:00000001",
      "[HKEY_CURRENT_USER\\Software\\Corvane2003\\Key",  // no closing bracket
      "\"A\"=dword:00000041",
      "[HKEY_CURRENT_USER\\Software\\Corvane2003\\Key]",
      "\"B\"=dword:00000042",
      "\"b\"=dword:00000062",  // names are case-insensitive: the later wins
  };
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  WriteRegistry(text);
  std::uint32_t v = 0;
  EXPECT_TRUE(QueryDword("Software\\Corvane2003", "FrameSkip", &v));
  EXPECT_EQ(v, 3u);
  // Finding 10 (0x0a) shows that the overlong line was dropped without taking its successor along;
  // the changed case shows that key paths ignore case too.
  EXPECT_TRUE(QueryDword("software\\CORVANE2003", "AfterLong", &v));
  EXPECT_EQ(v, 10u);
  for (const char* missing : {"Sound", "Clip", "Open", "Bad", "Nul", "Orphan", "Elsewhere"}) {
    std::vector<std::uint8_t> data;
    EXPECT_FALSE(Query("Software\\Corvane2003", missing, &data)) << missing;
  }
  std::vector<std::uint8_t> bytes;
  std::uint32_t type = 0;
  ASSERT_TRUE(Query("Software\\Corvane2003", "Bytes", &bytes, &type));
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  std::vector<std::uint8_t> quoted;
  ASSERT_TRUE(Query("Software\\Corvane2003", "Text", &quoted, &type));
  EXPECT_EQ(type, REG_SZ);
  // The length is given because the stored value includes its terminator: 17 characters of text
  // and one zero byte make 18.
  EXPECT_EQ(std::string(quoted.begin(), quoted.end()), std::string("a \"quoted\" \\ word\0", 18));
  EXPECT_FALSE(QueryDword("Software\\Corvane2003\\Key", "A", &v));
  EXPECT_TRUE(QueryDword("Software\\Corvane2003\\Key", "B", &v));
  EXPECT_EQ(v, 0x62u);
}

// The fixed seed repeats the same 300 texts on every run. About half the parts are real syntax, so
// that the input gets past the first checks of the parser; the rest are arbitrary bytes, zero
// included.
TEST_F(RegistryTest, RandomBytesNeverBreakTheParser) {
  std::mt19937 random(20031);
  const std::string pieces[] = {"[HKEY_CURRENT_USER\\", "]", "\"", "=", "dword:", "hex(",
                                "):", ",", "\\", "\n", "\r\n", "@", "-", "ff", ";"};
  for (int round = 0; round < 300; round++) {
    std::string text;
    int parts = int(random() % 60);
    for (int i = 0; i < parts; i++) {
      if (random() % 2) {
        text += pieces[random() % std::size(pieces)];
      } else {
        text += char(random() % 256);
      }
    }
    RegistryParse(text);
    // Whatever was kept exports to text that parses back to itself.
    std::string exported = RegistryExport();
    EXPECT_EQ(RegistryParse(exported), 0) << exported;
    EXPECT_EQ(RegistryExport(), exported);
  }
}

TEST_F(RegistryTest, QueriesReportTheSizeAndRefuseSmallBuffers) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Test", 0, "", REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS, &key, nullptr),
            ERROR_SUCCESS);
  std::uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(RegSetValueEx(key, "Long", 0, REG_BINARY, eight, 8), ERROR_SUCCESS);
  std::uint32_t value = 0xAAAAAAAA;
  // In: the room in the buffer. Out: the size needed, here 8, which is why it is set to 4 again
  // before the next query.
  std::uint32_t size = 4;
  EXPECT_EQ(RegQueryValueEx(key, "Long", nullptr, &value, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(value, 0xAAAAAAAAu);  // nothing copied
  size = 4;
  EXPECT_EQ(RegQueryValueEx(key, "Missing", nullptr, &value, &size), ERROR_FILE_NOT_FOUND);
  // The array holds only 8 bytes, so the size must be refused before any data is read from it.
  EXPECT_EQ(RegSetValueEx(key, "Huge", 0, REG_BINARY, eight, kMaxRegistryValueSize + 1),
            ERROR_INVALID_PARAMETER);
  // The file holds one entry per line, so a line break in a name would split the entry when
  // exported.
  EXPECT_EQ(RegSetValueEx(key, "Bad\nName", 0, REG_DWORD, &value, 4), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // Two backslashes in a row leave an empty part in the path. Software\Test was created above, so
  // the refusal is not due to a missing key.
  EXPECT_NE(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\\\Test", 0, KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Nothing", 0, KEY_ALL_ACCESS, &key),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, TheFileIsReplacedWholeAndReadBack) {
  WriteRegistry(
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CURRENT_USER\\Software\\Other]\n\"Kept\"=\"yes\"\n");
  HKEY key;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Corvane2003", 0, "",
                           REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, &key, nullptr),
            ERROR_SUCCESS);
  // Written as dword:12345678, in the order of the number's digits and not of its bytes in memory,
  // which are 78 56 34 12 on a little-endian machine.
  std::uint32_t v = 0x12345678;
  RegSetValueEx(key, "FrameSkip", 0, REG_DWORD, &v, 4);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  std::string text = ReadText(RegistryFilePath());
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Other]\n\"Kept\"=\"yes\"\n"),
            std::string::npos);
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Corvane2003]\n"
                      "\"FrameSkip\"=dword:12345678\n"),
            std::string::npos);
  // No temporary file stays behind.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(config_ + "/corvane")) {
    (void)e;
    files++;
  }
  EXPECT_EQ(files, 1);
  // A change made to the file meanwhile is seen at the next open.
  WriteRegistry("[HKEY_CURRENT_USER\\Software\\Corvane2003]\n\"FrameSkip\"=dword:2\n");
  std::uint32_t read = 0;
  EXPECT_TRUE(QueryDword("Software\\Corvane2003", "FrameSkip", &read));
  EXPECT_EQ(read, 2u);
}

TEST_F(RegistryTest, AFailedWriteFailsTheCloseAndKeepsTheOldFile) {
  const std::string old = "[HKEY_CURRENT_USER\\Software\\Corvane2003]\n\"Sound\"=dword:1\n";
  WriteRegistry(old);
  // The temporary file cannot be made: a directory stands in its place.
  std::filesystem::create_directories(RegistryFilePath() + ".tmp." + std::to_string(::getpid()));
  // The blocking directory must carry the very name the writer picks, the file path plus .tmp. and
  // the process id. Unlike removed permissions, it also stops a writer that runs as root.
  HKEY key;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Corvane2003", 0, KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  std::uint32_t v = 0;
  RegSetValueEx(key, "Sound", 0, REG_DWORD, &v, 4);
  EXPECT_EQ(RegCloseKey(key), ERROR_WRITE_FAULT);
  // The old text has the short form dword:1, while an export writes eight digits, so even a
  // rewrite with unchanged values would show here.
  EXPECT_EQ(ReadText(RegistryFilePath()), old);
}

// A settings file that is a link is written through it, and temporary files
// of killed writers beside it are cleared; a living writer's stays.
TEST_F(RegistryTest, APipeAtThePathIsNoSettingsFileAndDoesNotHang) {
  std::filesystem::create_directories(config_ + "/corvane");
  ASSERT_EQ(mkfifo(RegistryFilePath().c_str(), 0600), 0);
  // In a child with an alarm, so that a read that waits for a writer fails
  // the test instead of stopping it.
  pid_t child = fork();
  if (child == 0) {
    // An unhandled SIGALRM kills the child, so a blocked open shows up as WIFEXITED being false in
    // the parent.
    alarm(5);
    HKEY key;
    long r = RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Corvane2003", 0, KEY_ALL_ACCESS, &key);
    // Leaves without running the exit handlers or flushing the output buffers copied from the test
    // process.
    _exit(r == ERROR_FILE_NOT_FOUND ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "the open waited on the pipe";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the pipe's (absent) contents read as settings";
}

TEST_F(RegistryTest, WritesGoThroughALinkAndClearStaleTemporaryFiles) {
  const std::string real = config_ + "/elsewhere/settings.reg";
  std::filesystem::create_directories(config_ + "/elsewhere");
  std::filesystem::create_directories(config_ + "/corvane");
  // A relative target counts from the link's own directory, corvane, and so leads to the elsewhere
  // directory beside it. The target does not exist yet: the close has to create it.
  std::filesystem::create_symlink("../elsewhere/settings.reg", RegistryFilePath());
  pid_t child = fork();
  if (child == 0) _exit(0);
  // Collecting the child matters: until then its process id still exists, and its temporary file
  // would look like that of a living writer.
  waitpid(child, nullptr, 0);
  const std::string stale = real + ".tmp." + std::to_string(child);
  const std::string living = real + ".tmp.1";  // process 1 always runs
  std::ofstream(stale) << "half";
  std::ofstream(living) << "half";

  HKEY key;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Corvane2003", 0, "", REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS, &key, nullptr),
            ERROR_SUCCESS);
  std::uint32_t v = 5;
  RegSetValueEx(key, "FrameSkip", 0, REG_DWORD, &v, 4);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // Renaming the new file onto the link's own path would have replaced the link with a plain file.
  EXPECT_TRUE(std::filesystem::is_symlink(RegistryFilePath()));
  EXPECT_NE(ReadText(real).find("\"FrameSkip\"=dword:00000005"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(living));
  std::uint32_t read = 0;
  EXPECT_TRUE(QueryDword("Software\\Corvane2003", "FrameSkip", &read));
  EXPECT_EQ(read, 5u);
}

}  // namespace
