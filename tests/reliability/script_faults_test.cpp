// Button script files that open but cannot be read as a script.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "frontends/headless/script.h"
#include "tests/support/cart.h"

namespace {

TEST(ScriptFiles, UnreadableAndEndlessFilesAreErrors) {
  const std::string folder = TempDir() + "/script-folder";
  std::filesystem::create_directories(folder);
  struct Case {
    const char* what;
    std::string path;
    const char* message;
  };
  const Case cases[] = {
      {"a folder", folder, "Is a directory"},
      {"a device that never ends", "/dev/zero", "larger than"},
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
