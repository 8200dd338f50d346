// Machine states: a restored state continues exactly as the machine it was
// taken from, and a damaged or foreign state is refused without touching the
// running machine.
#include "core/state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "apu/apu.h"
#include "core/frame.h"
#include "core/host.h"
#include "core/machine.h"
#include "cpu/cpu.h"
#include "ppu/ppu.h"
#include "tests/support/board_images.h"
#include "tests/support/cart.h"

namespace {

u64 Fnv(const void* data, size_t n, u64 h = 0xCBF29CE484222325ull) {
  const u8* p = static_cast<const u8*>(data);
  for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 0x100000001B3ull;
  return h;
}

// What a frame leaves behind: RAM, battery RAM, the picture and the sound.
u64 FrameDigest() {
  u64 h = Fnv(WorkRam, sizeof WorkRam);
  h = Fnv(SaveRam, sizeof SaveRam, h);
  h = Fnv(FrameBuffer, sizeof FrameBuffer, h);
  h = Fnv(ChannelBuffers, sizeof ChannelBuffers, h);
  return Fnv(&PC, sizeof PC, h);
}

std::vector<u64> RunDigests(int frames) {
  std::vector<u64> digests;
  for (int i = 0; i < frames; i++) {
    RunFrame();
    digests.push_back(FrameDigest());
  }
  return digests;
}

std::vector<u8> Save() {
  std::vector<u8> state(MachineStateCapacity());
  size_t n = SaveMachineState(state);
  EXPECT_GT(n, 0u);
  state.resize(n);
  return state;
}

// Offset of a section's body by its four-letter tag.
size_t SectionAt(const std::vector<u8>& state, const char* tag) {
  size_t pos = 20;
  while (pos + 8 <= state.size() - 4) {
    u32 length = u32(state[pos + 4]) | u32(state[pos + 5]) << 8 | u32(state[pos + 6]) << 16 |
                 u32(state[pos + 7]) << 24;
    if (std::memcmp(&state[pos], tag, 4) == 0) return pos + 8;
    pos += 8 + length;
  }
  ADD_FAILURE() << "no section " << tag;
  return 0;
}

class MachineState : public ::testing::Test {
 protected:
  void SetUp() override { SetHost(nullptr); }
  void TearDown() override { ReleaseImage(); }

  void Load(const std::string& path) {
    ASSERT_EQ(LoadCartridge(path.c_str()), 0) << path;
    BeginEmulation();
  }
};

// Running N frames, saving, and running M more gives the same frames as
// restoring that state (in the same machine, and in a freshly loaded one)
// and running M frames.
TEST_F(MachineState, RestoredStateContinuesFrameForFrame) {
  const std::string roms[] = {TestRom("smoke"), TestRom("picture"), TestRom("tune"), TestRom("pads"),
                              TestRom("mmc3_split"), std::string(CORVANE_BINARY_DIR) + "/nes/demo.nes"};
  for (const std::string& rom : roms) {
    SCOPED_TRACE(rom);
    Load(rom);
    RunDigests(45);
    std::vector<u8> state = Save();
    std::vector<u64> straight = RunDigests(40);

    ASSERT_EQ(RestoreMachineState(state), 0) << StateErrorText();
    EXPECT_EQ(RunDigests(40), straight) << "restored in the same machine";

    Load(rom);
    ASSERT_EQ(RestoreMachineState(state), 0) << StateErrorText();
    EXPECT_EQ(RunDigests(40), straight) << "restored right after a fresh load";

    Load(rom);
    RunDigests(3);
    ASSERT_EQ(RestoreMachineState(state), 0) << StateErrorText();
    EXPECT_EQ(RunDigests(40), straight) << "restored after a fresh load and a few frames";
    EXPECT_EQ(Save(), [&] {
      Load(rom);
      RunDigests(3);
      RestoreMachineState(state);
      return state;
    }()) << "a restored state saves as the same bytes";
  }
}

TEST_F(MachineState, RefusedStatesLeaveTheMachineAlone) {
  Load(TestRom("picture"));
  RunDigests(20);
  const std::vector<u8> good = Save();
  RunDigests(7);
  const std::vector<u8> before = Save();

  auto expectRefused = [&](const std::vector<u8>& bad, const char* why) {
    EXPECT_EQ(RestoreMachineState(bad), -1) << why;
    EXPECT_STRNE(StateErrorText(), "") << why;
    EXPECT_EQ(Save(), before) << why << ": the machine changed";
  };

  for (size_t n = 0; n < good.size(); n += n < 64 ? 1 : 997) {
    expectRefused(std::vector<u8>(good.begin(), good.begin() + long(n)), "truncated");
  }
  for (size_t at : {size_t(0), size_t(5), size_t(30), good.size() / 2, good.size() - 1}) {
    std::vector<u8> flipped = good;
    flipped[at] ^= 0x10;
    expectRefused(flipped, "a flipped byte");
  }

  std::vector<u8> newer = good;
  newer[4] = u8(kStateVersion + 1);
  SealMachineState(newer);
  expectRefused(newer, "a newer version");
  EXPECT_NE(std::string(StateErrorText()).find("newer"), std::string::npos);
  // A state of the version before the sound's channel records grew.
  std::vector<u8> older = good;
  older[4] = u8(kStateVersion - 1);
  SealMachineState(older);
  expectRefused(older, "an older version");
  EXPECT_NE(std::string(StateErrorText()).find("older version"), std::string::npos);

  // Checked values, each with a valid checksum: the refusal must come from
  // the range checks, not from the checksum.
  struct Poke {
    const char* tag;
    size_t offset;
    u8 value;
    const char* what;
  };
  const Poke pokes[] = {
      {"WIND", 0, 0x07, "a program window into no memory"},
      {"WIND", 4, 0x01, "a program window past the end of the image"},
      {"WIND", 5 * 5 + 4, 0x40, "a pattern window past the end of its memory"},
      {"WIND", 0, 0x01, "a program window into pattern ROM"},
      {"WIND", 0, 0x04, "a program window into work RAM"},
      {"WIND", 5 * 5, 0x00, "a pattern window into program ROM"},
      {"WIND", 5 * 5, 0xFE, "a pattern window stored as none"},
      {"PPU ", 12, 3, "a name table outside 8-11"},
      {"LOOP", 0, 17, "a state taken mid-frame"},
      {"APU ", 14, 9, "a duty wave that does not exist"},
      {"CPU ", 9, 5, "an interrupt line state out of range"},
  };
  for (const Poke& p : pokes) {
    std::vector<u8> bad = good;
    bad[SectionAt(good, p.tag) + p.offset] = p.value;
    SealMachineState(bad);
    expectRefused(bad, p.what);
  }

  // A state of another cartridge.
  Load(TestRom("smoke"));
  RunDigests(2);
  EXPECT_EQ(RestoreMachineState(good), -1);
  EXPECT_NE(std::string(StateErrorText()).find("another cartridge"), std::string::npos);
}

// A board's record is copied back as bytes; what the board's routines could
// not take (a field out of its range, one that must keep the value the
// header gave it) the board's check refuses before anything changes.
TEST_F(MachineState, BoardsRefuseRecordsTheirRoutinesCannotTake) {
  struct Case {
    int board;
    size_t offset;  // into the board's record
    u8 value;
    const char* what;
  };
  const Case cases[] = {
      {1, 4, 9, "a serial write count past the fifth bit"},
      {1, 12, 2, "a layout kind that is not the image's"},
      {1, 16, 7, "an outer bank past the fourth quarter"},
      {5, 9, 200, "a RAM bank at $6000 past the eighth (the RAM writes index with it)"},
      {5, 11, 8, "a RAM bank at $A000 past the eighth"},
      {5, 2, 4, "a RAM protect value wider than its two bits"},
      {30, 2, 1, "a program in flash on a cartridge without it"},
      {105, 5, 5, "a serial write count past the fifth bit"},
      {160, 0, 7, "a pattern table state past the seventh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(LoadCart(BoardExerciser(c.board, ExerciserShape::kPatternRom)), 0);
    BeginEmulation();
    RunDigests(3);
    const std::vector<u8> before = Save();
    std::vector<u8> bad = before;
    bad[SectionAt(bad, "BORD") + c.offset] = c.value;
    SealMachineState(bad);
    EXPECT_EQ(RestoreMachineState(bad), -1);
    EXPECT_NE(std::string(StateErrorText()).find("BORD"), std::string::npos) << StateErrorText();
    EXPECT_EQ(Save(), before) << "the machine changed";
    ASSERT_EQ(RestoreMachineState(before), 0) << StateErrorText();
  }
}

TEST_F(MachineState, SaveFailsCleanlyWhenTheBufferIsShort) {
  Load(TestRom("smoke"));
  RunDigests(2);
  std::vector<u8> state = Save();
  std::vector<u8> small(state.size() - 1);
  EXPECT_EQ(SaveMachineState(small), 0u);
  EXPECT_EQ(SaveMachineState({}), 0u);
}

}  // namespace
