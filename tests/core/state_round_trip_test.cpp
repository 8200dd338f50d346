// Every state the machine saves it restores, and saving it again gives the
// same bytes: checked at every frame boundary of every program of ours and
// of every board's exerciser. A loader check narrower than what the machine
// writes shows as a refused state; a board whose Remap changes its record,
// or a field restored differently from how it was saved, as a difference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/frame.h"
#include "core/host.h"
#include "core/machine.h"
#include "core/state.h"
#include "mappers/mapper.h"
#include "tests/support/board_images.h"
#include "tests/support/cart.h"

namespace {

struct Probe {
  std::vector<u8> scratch;
  std::string failure;  // the first failure, with its frame
  u32 frame = 0;
};
Probe* Active = nullptr;

// The section that holds a byte of a state.
std::string SectionOf(std::span<const u8> state, long offset) {
  size_t pos = 20;
  while (pos + 8 <= state.size()) {
    u32 length = u32(state[pos + 4]) | u32(state[pos + 5]) << 8 | u32(state[pos + 6]) << 16 |
                 u32(state[pos + 7]) << 24;
    if (size_t(offset) < pos + 8 + length) {
      return std::string(reinterpret_cast<const char*>(&state[pos]), 4) + " +" +
             std::to_string(size_t(offset) - pos - 8);
    }
    pos += 8 + length;
  }
  return "the prefix or checksum";
}

void ProbeSample(u32* pad1, u32* pad2, u32* system) {
  Probe& p = *Active;
  // Buttons that change now and then, so that programs reading the pads move.
  *pad1 = (p.frame / 7) & 0xFF;
  *pad2 = 0;
  *system = 0;
  p.frame++;
  if (!p.failure.empty()) return;
  long at = StateRoundTripMismatch(p.scratch);
  if (at == -2) {
    p.failure = "frame " + std::to_string(p.frame) + ": refused: " + StateErrorText();
  } else if (at >= 0) {
    p.failure = "frame " + std::to_string(p.frame) + ": differs at byte " + std::to_string(at) + " (" +
                SectionOf(std::span<const u8>(p.scratch.data(), p.scratch.size() / 2), at) + ")";
  }
}

void NoPresent() {}
int NoSoundOpen(u32, u32) { return 1; }
void NoSoundWrite(u32, const u8*) {}
void NoSoundClose() {}
void NoBox(const char*) {}

// Runs the loaded cartridge for `frames` frames with the check at each
// boundary; "" when every state came back as it was saved.
std::string RoundTripsOver(u32 frames) {
  Probe probe;
  probe.scratch.resize(2 * MachineStateCapacity());
  Active = &probe;
  HostOps ops = {NoPresent, ProbeSample, NoSoundOpen, NoSoundWrite, NoSoundClose, NoBox};
  SetHost(&ops);
  BeginEmulation();
  for (u32 i = 0; i < frames && probe.failure.empty(); i++) RunFrame();
  SetHost(nullptr);
  ReleaseImage();
  Active = nullptr;
  return probe.failure;
}

TEST(StateRoundTrip, EveryProgramOfOursAtEveryFrame) {
  std::vector<std::string> programs;
  for (const auto& entry : std::filesystem::directory_iterator(CORVANE_TEST_ROMS)) {
    if (entry.path().extension() == ".nes") programs.push_back(entry.path().string());
  }
  programs.push_back(std::string(CORVANE_BINARY_DIR) + "/nes/demo.nes");
  std::sort(programs.begin(), programs.end());
  ASSERT_GT(programs.size(), 20u);
  for (const std::string& path : programs) {
    ASSERT_EQ(LoadCartridge(path.c_str()), 0) << path;
    std::string failure = RoundTripsOver(300);
    EXPECT_EQ(failure, "") << path;
  }
}

TEST(StateRoundTrip, EveryBoardExerciserAtEveryFrame) {
  int boards = 0;
  for (const MapperEntry* e = MapperTable; e->number != -1; e++, boards++) {
    for (ExerciserShape shape : kExerciserShapes) {
      ASSERT_EQ(LoadCart(BoardExerciser(e->number, shape)), 0) << e->number;
      std::string failure = RoundTripsOver(120);
      EXPECT_EQ(failure, "") << "board " << e->number << ", " << ExerciserShapeName(shape) << " shape";
    }
  }
  EXPECT_GT(boards, 100);
}

// A program that writes nothing to its board: the states of its first frames
// hold the record as the board's Init left it, which its Remap must take
// back unchanged (a Remap that recomputes windows from other fields shows
// here, where the exercisers have long overwritten them).
TEST(StateRoundTrip, EveryBoardBeforeItsFirstWrite) {
  for (const MapperEntry* e = MapperTable; e->number != -1; e++) {
    for (int chrCount : {16, 0}) {
      CartImage image = MakeCart({.mapper = e->number, .prg_count = 16, .chr_count = chrCount});
      // Every 8 KB bank ends in a loop on itself with the vectors on it.
      for (size_t bank = 0; bank < 16; bank++) {
        const u8 tail[16] = {0x4C, 0xF0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0xFF, 0xF0, 0xFF, 0xF0, 0xFF};
        std::memcpy(&image.Prg(bank * 0x2000 + 0x1FF0), tail, sizeof tail);
      }
      ASSERT_EQ(LoadCart(image), 0) << e->number;
      std::string failure = RoundTripsOver(3);
      EXPECT_EQ(failure, "") << "board " << e->number << ", pattern " << (chrCount ? "ROM" : "RAM");
    }
  }
}

}  // namespace
