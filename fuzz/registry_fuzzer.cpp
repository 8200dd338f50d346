// Any text as the registry file. Parsing skips what it cannot read; what it
// keeps exports to text that parses again with nothing skipped and exports
// the same. Read back through the registry calls the settings use, no query
// writes past the buffer it is given; the settings stored over that file
// the way the application stores them read back as stored.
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

// The two settings keys: the values and the pad keys.
struct SettingsKey {
  const char* path;
  const char* const* names;
  size_t count;
};
constexpr SettingsKey kSettings[2] = {{"Software\\Corvane2003", kValues, 3},
                                      {"Software\\Corvane2003\\Key", kKeys, 9}};

std::uint32_t StoredValue(std::uint32_t seed, size_t key, size_t i) {
  return (seed ^ std::uint32_t(key) * 0x5A5A5A5Au) + std::uint32_t(i) * 0x9E3779B9u;
}

// Stores every setting as a DWORD the way the application stores them, both
// keys open at once as one store, then reads them back from the file the
// store wrote (the file is read again when the first key opens).
void StoreAndReadBack(std::uint32_t seed) {
  HKEY keys[2] = {};
  for (size_t k = 0; k < 2; k++) {
    if (RegCreateKeyEx(HKEY_CURRENT_USER, kSettings[k].path, 0, "", 0, 0, &keys[k], nullptr) !=
        ERROR_SUCCESS) {
      FuzzFail("cannot create the settings key", kSettings[k].path);
    }
    for (size_t i = 0; i < kSettings[k].count; i++) {
      std::uint32_t value = StoredValue(seed, k, i);
      if (RegSetValueEx(keys[k], kSettings[k].names[i], 0, REG_DWORD, &value, sizeof value) !=
          ERROR_SUCCESS) {
        FuzzFail("cannot set a value", kSettings[k].names[i]);
      }
    }
  }
  for (HKEY key : keys) {
    if (RegCloseKey(key) != ERROR_SUCCESS) FuzzFail("cannot store the settings", "close");
  }
  for (size_t k = 0; k < 2; k++) {
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kSettings[k].path, 0, 0, &keys[k]) != ERROR_SUCCESS) {
      FuzzFail("stored settings key is missing", kSettings[k].path);
    }
    for (size_t i = 0; i < kSettings[k].count; i++) {
      std::uint32_t value = 0, size = sizeof value, type = 0;
      if (RegQueryValueEx(keys[k], kSettings[k].names[i], &type, &value, &size) != ERROR_SUCCESS ||
          size != 4 || type != REG_DWORD || value != StoredValue(seed, k, i)) {
        FuzzFail("stored setting reads back otherwise", kSettings[k].names[i]);
      }
    }
  }
  for (HKEY key : keys) RegCloseKey(key);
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
  // Read as the settings loader reads it: both keys open, every value
  // queried into a buffer of its size.
  HKEY keys[2] = {};
  for (size_t k = 0; k < 2; k++) {
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kSettings[k].path, 0, 0, &keys[k]) == ERROR_SUCCESS) {
      QueryAll(keys[k], kSettings[k].names, kSettings[k].count);
    }
  }
  for (HKEY key : keys) {
    if (key) RegCloseKey(key);
  }

  std::uint32_t seed = std::uint32_t(size);
  for (size_t i = 0; i < size && i < 4; i++) seed = seed << 8 | data[i];
  StoreAndReadBack(seed);
  return 0;
}
