// Button script files: folders and devices refused at once, before a read
// could run on through an endless device; pipes and standard input read
// whole before the first frame.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frontends/headless/script.h"
#include "tests/support/cart.h"
#include "tests/support/runner_kit.h"

namespace {

TEST(ScriptFiles, FoldersAndDevicesAreRefused) {
  const std::string folder = TempDir() + "/script-folder";
  std::filesystem::create_directories(folder);
  const std::string pipe = TempDir() + "/script-pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  struct Case {
    const char* what;
    std::string path;
    const char* message;
  };
  const Case cases[] = {
      {"a folder", folder, "not a regular file (a folder)"},
      {"a device that never ends", "/dev/zero", "not a regular file (a device)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!std::filesystem::exists(c.path)) continue;
    ButtonScript script;
    script.steps.push_back({3, 1});
    std::string error;
    EXPECT_FALSE(LoadButtonScript(c.path, script, error));
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_TRUE(script.steps.empty());
  }

  // A named pipe nobody has opened for writing is read at once, as empty.
  {
    ButtonScript script;
    script.steps.push_back({3, 1});
    std::string error;
    EXPECT_TRUE(LoadButtonScript(pipe, script, error)) << error;
    EXPECT_TRUE(script.steps.empty());
  }

  // A readable file still loads.
  const std::string file = TempDir() + "/script.txt";
  WriteFile(file, {'5', ' ', 'A', '\n'});
  ButtonScript script;
  std::string error;
  ASSERT_TRUE(LoadButtonScript(file, script, error)) << error;
  EXPECT_EQ(script.ButtonsAt(5), 1u);
}

// A script read whole before the first frame may come from anywhere a
// shell gives one: standard input ("-", a pipe or a file), a process
// substitution, a file an editor wrote with a byte-order mark. Each run
// ends with the same RAM as the run from a plain file.
TEST(ScriptFiles, StandardInputPipesAndMarkedFilesAreRead) {
  const std::string dir = TempDir() + "/script-sources";
  std::filesystem::create_directories(dir);
  const std::string text = "2 A+Right\n4 Start\n6 Up+B\n";
  WriteFile(dir + "/plain.txt", std::vector<u8>(text.begin(), text.end()));
  std::string marked = "\xEF\xBB\xBF" + text;
  WriteFile(dir + "/marked.txt", std::vector<u8>(marked.begin(), marked.end()));
  const std::string run = "'" + RunnerBinary() + "' --frames 8 --no-save --dump-ram ";
  const std::string cart = " '" + TestRom("pads") + "'";
  const struct {
    const char* what;
    std::string command;  // writes DUMP
  } cases[] = {
      {"a file", run + "DUMP --input " + dir + "/plain.txt" + cart},
      {"a file with a byte-order mark", run + "DUMP --input " + dir + "/marked.txt" + cart},
      {"standard input from a pipe", "cat " + dir + "/plain.txt | " + run + "DUMP --input -" + cart},
      {"standard input from a file", run + "DUMP --input -" + cart + " < " + dir + "/plain.txt"},
      {"a process substitution", run + "DUMP --input <(cat " + dir + "/plain.txt)" + cart},
  };
  std::vector<u8> first;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dump = dir + "/ram.bin";
    std::filesystem::remove(dump);
    std::string command = c.command;
    command.replace(command.find("DUMP"), 4, dump);
    const std::string shell = "timeout -s KILL 30 bash -c \"" + command + "\" 2>" + dir + "/err.txt";
    ASSERT_EQ(std::system(shell.c_str()), 0) << ReadText(dir + "/err.txt");
    const std::vector<u8> ram = ReadFileBytes(dump);
    ASSERT_EQ(ram.size(), 2048u + 8192u);
    EXPECT_EQ(ram[0x302], 0x81) << "A+Right held from frame 2";
    if (first.empty()) first = ram;
    EXPECT_EQ(ram, first);
  }
}

}  // namespace
