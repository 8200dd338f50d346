// A damaged registry file: the settings take what still reads and keep what
// they had for the rest, and the next save replaces the file with a sound one.
#include <filesystem>
#include <fstream>
#include <random>

#include "tests/wm50/app_fixture.h"

namespace {

class SettingsFileTest : public AppTest {
 protected:
  void WriteRegistryFile(const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(RegistryFilePath()).parent_path());
    std::ofstream(RegistryFilePath(), std::ios::binary) << text;
  }
  // Settings in memory that a load must leave alone where the file fails.
  static void SetMarkers() {
    FrameSkip = 4;
    Sound = 1;
    Clip = 1;
    for (int j = 0; j < 9; j++) KeyMap[j] = u32('A' + j);
  }
};

TEST_F(SettingsFileTest, DamagedFilesKeepTheSettingsTheyCannotGive) {
  std::mt19937 random(6032);
  std::string garbage(4096, '\0');
  for (char& c : garbage) c = char(random());

  struct Case {
    const char* what;
    std::string text;
    u16 frameSkip;
    u32 sound;
    u8 clip;
    u32 keyA, keyB;
  };
  const Case cases[] = {
      {"damaged lines among good ones",
       "Windows Registry Editor Version 5.00\n\n"
       "[HKEY_CURRENT_USER\\Software\\Corvane2003]\n"
       "\"FrameSkip\"=dword:zz\n"
       "\"Sound\"=dword:00000000\n"
       "\"Clip\"=hex:01\n"
       "[HKEY_CURRENT_USER\\Software\\Corvane2003\\Key]\n"
       "\"A\"=dword:00000051\x01\n"
       "\"B=dword:00000052\n",
       4, 0, 1, 'A', 'B'},
      {"good values after damaged keys",
       "[HKEY_CURRENT_USER\\Software\\Corvane2003\n"  // no closing bracket
       "\"FrameSkip\"=dword:00000002\n"
       "[HKEY_CURRENT_USER\\Software\\Corvane2003\\Key]\n"
       "\"" + std::string(20000, 'x') + "\"=dword:1\n"
       "\"B\"=dword:00000052\n",
       4, 1, 1, 'A', 'R'},
      {"random bytes", garbage, 4, 1, 1, 'A', 'B'},
      {"cut off inside the first key",
       "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Corv",
       4, 1, 1, 'A', 'B'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteRegistryFile(c.text);
    SetMarkers();
    LoadSettings();
    EXPECT_EQ(FrameSkip, c.frameSkip);
    EXPECT_EQ(Sound.load(), c.sound);
    EXPECT_EQ(Clip, c.clip);
    EXPECT_EQ(KeyMap[0], c.keyA);
    EXPECT_EQ(KeyMap[1], c.keyB);
    for (int j = 2; j < 9; j++) EXPECT_EQ(KeyMap[j], u32('A' + j)) << KeyNames[j];

    // The next save writes a whole file again, which loads back.
    FrameSkip = 6;
    KeyMap[8] = 'Z';
    SaveSettings();
    SetMarkers();
    LoadSettings();
    EXPECT_EQ(FrameSkip, 6);
    EXPECT_EQ(Sound.load(), c.sound);
    EXPECT_EQ(KeyMap[1], c.keyB);
    EXPECT_EQ(KeyMap[8], u32('Z'));
  }
}

}  // namespace
