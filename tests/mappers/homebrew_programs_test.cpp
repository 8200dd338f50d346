// End to end through the runner: a multicart of ours on board 28 whose menu
// starts either of two programs in other outer banks and modes, and a
// board-30 program that saves through its flash and finds the save after a
// restart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/flashsave.h"
#include "core/savefile.h"
#include "tests/support/cart.h"

namespace {

// Runs the runner on `image` and gives the work RAM it dumped (empty when
// the run failed).
std::vector<u8> RunAndDump(const std::string& image, const std::string& options) {
  const std::string dump = TempDir() + "/homebrew.ram";
  const std::string command = std::string(CORVANE_BINARY_DIR) + "/corvane-headless " + options +
                              " --dump-ram " + dump + " " + image;
  std::remove(dump.c_str());
  if (std::system(command.c_str()) != 0) return {};
  return ReadFileBytes(dump);
}

TEST(Multicart28, TheMenuStartsEitherProgram) {
  struct Case {
    const char* buttons;  // held from frame 10
    u8 program, tagLow, tagHigh;
  } cases[] = {
      {"-", 'M', 0, 0},
      {"A", 'A', 0, 1},  // 32 KB mode: banks 0 and 1
      {"B", 'B', 5, 6},  // $C000 fixed on bank 7, $8000 switched to 5, then 6
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.buttons);
    const std::string script = TempDir() + "/menu.txt";
    WriteFile(script, std::vector<u8>{'1', '0', ' ', u8(c.buttons[0]), '\n'});
    const std::vector<u8> ram =
        RunAndDump(TestRom("multicart28"), "--frames 30 --no-save --input " + script);
    ASSERT_GE(ram.size(), 6u);
    EXPECT_EQ(ram[5], 14) << "the menu starts in the last 32 KB";
    EXPECT_EQ(ram[0], c.program);
    if (c.program == 'M') continue;
    EXPECT_EQ(ram[1], c.tagLow);
    EXPECT_EQ(ram[2], c.tagHigh);
    EXPECT_EQ(ram[3], 1) << "name-table arrangement";
    if (c.program == 'A') {
      EXPECT_EQ(ram[4], 1) << "pattern RAM units";
    }
  }
}

TEST(Flash30, TheSaveIsFoundAfterARestart) {
  const std::string image = TempDir() + "/flash30.nes";
  WriteFile(image, ReadFileBytes(TestRom("flash30")));
  const std::string save = SaveFilePath(image.c_str());

  std::vector<u8> ram = RunAndDump(image, "--frames 5");
  ASSERT_GE(ram.size(), 4u);
  EXPECT_EQ(ram[0], 'N') << "no save on the first run";
  EXPECT_EQ(ram[1], 1);
  EXPECT_EQ(ram[2], 1) << "programmed bytes read back";
  EXPECT_EQ(ram[3], 0xFF) << "the image's sector is blank";
  // One sector differs from the image: the save holds it alone.
  EXPECT_EQ(ReadFileBytes(save).size(), kFlashSaveHeaderSize + kFlashSaveRecordSize + kFlashSaveRamSize);

  for (u8 run = 2; run <= 3; run++) {
    ram = RunAndDump(image, "--frames 5");
    ASSERT_GE(ram.size(), 4u);
    EXPECT_EQ(ram[0], 'F') << "run " << int(run);
    EXPECT_EQ(ram[1], run);
    EXPECT_EQ(ram[2], 1);
    EXPECT_EQ(ram[3], 'S');
  }
  // The image itself is never written.
  EXPECT_EQ(ReadFileBytes(image), ReadFileBytes(TestRom("flash30")));
}

// The battery RAM at $6000 goes into the same save: an imported raw
// battery file is stored with the flash sectors and exported again by a
// later run, and the program's flash save is kept beside it.
TEST(Flash30, ImportedBatteryRamIsKeptWithTheFlash) {
  const std::string image = TempDir() + "/flash30ram.nes";
  WriteFile(image, ReadFileBytes(TestRom("flash30")));
  std::vector<u8> raw(8192);
  for (size_t i = 0; i < raw.size(); i++) raw[i] = u8(i * 7 + 3);
  const std::string in = TempDir() + "/flash30.in.sav", out = TempDir() + "/flash30.out.sav";
  WriteFile(in, raw);
  ASSERT_FALSE(RunAndDump(image, "--frames 5 --import-sav " + in).empty());
  std::vector<u8> ram = RunAndDump(image, "--frames 5 --export-sav " + out);
  ASSERT_GE(ram.size(), 2u);
  EXPECT_EQ(ram[0], 'F') << "the flash save is found";
  EXPECT_EQ(ram[1], 2);
  EXPECT_EQ(ReadFileBytes(out), raw);
}

}  // namespace
