// Button script files that are no regular files: refused at once, before a
// read could wait on a pipe or run on through an endless device.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "frontends/headless/script.h"
#include "tests/support/cart.h"

namespace {

TEST(ScriptFiles, FoldersDevicesAndPipesAreRefused) {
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
      {"a pipe nobody writes to", pipe, "not a regular file (a pipe)"},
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

  // A readable file still loads.
  const std::string file = TempDir() + "/script.txt";
  WriteFile(file, {'5', ' ', 'A', '\n'});
  ButtonScript script;
  std::string error;
  ASSERT_TRUE(LoadButtonScript(file, script, error)) << error;
  EXPECT_EQ(script.ButtonsAt(5), 1u);
}

}  // namespace
