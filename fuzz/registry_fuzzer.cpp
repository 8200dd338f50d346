// Any text as the registry file. Parsing skips what it cannot read; what it
// keeps exports to text that parses again with nothing skipped and exports
// the same. Read back through the registry calls the settings use, no query
// writes past the buffer it is given.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz/fuzz_host.h"
#include "platform/platform.h"

namespace {

std::string MakeConfigHome() {
  std::string home = MakeFuzzTempDir("registry");
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  std::string dir = home + "/corvane";
  mkdir(dir.c_str(), 0700);
  return home;
}

constexpr const char* kValues[] = {"FrameSkip", "Sound", "Clip"};
constexpr const char* kKeys[] = {"A", "B", "Select", "Start", "Up", "Down", "Left", "Right", "Exit"};

void QueryAll(HKEY key, const char* const* names, size_t count) {
  for (size_t i = 0; i < count; i++) {
    // Exactly four bytes of heap, as the settings query them.
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[4]);
    std::uint32_t size = 4, type = 0;
    long r = RegQueryValueEx(key, names[i], &type, buffer.get(), &size);
    if (r == ERROR_SUCCESS && size > 4) FuzzFail("query reported more than the buffer", "query");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string home = MakeConfigHome();
  std::string text(reinterpret_cast<const char*>(data), size);

  if (RegistryParse(text) < 0) FuzzFail("negative count of skipped lines", "parse");
  std::string exported = RegistryExport();
  if (RegistryParse(exported) != 0) FuzzFail("exported text has lines that do not parse", "export");
  if (RegistryExport() != exported) FuzzFail("export does not survive a parse", "export");

  // The same text as the file the registry calls read.
  std::string path = RegistryFilePath();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) FuzzFail("cannot write the registry file", "setup");
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Corvane2003", 0, 0, &key) == ERROR_SUCCESS) {
    QueryAll(key, kValues, 3);
    RegCloseKey(key);
  }
  if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Corvane2003\\Key", 0, 0, &key) == ERROR_SUCCESS) {
    QueryAll(key, kKeys, 9);
    RegCloseKey(key);
  }
  return 0;
}
