// Every board of the list, through the runner: N frames of its exerciser
// image saved with --save-state and M more frames from that state with
// --load-state end exactly as one run of N + M frames: the same RAM, the same
// picture and the same sound for the M frames. The exerciser writes every
// board register, so state a board keeps outside its record (a counter, a
// latch, memory on the board) shows up as a difference.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "mappers/mapper.h"
#include "tests/support/board_images.h"
#include "tests/support/cart.h"
#include "tests/support/runner_kit.h"

namespace {

constexpr int kFirstFrames = 7, kMoreFrames = 5;
// Runner processes at a time; each run is a few milliseconds.
constexpr size_t kParallel = 4;

// The runner stores every output through fsync: on tmpfs that costs nothing.
std::string FastTempDir() {
  std::string pattern = (access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm") : TempDir()) +
                        "/corvane-board-states-XXXXXX";
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

// Runs the runner once per argument list, at most kParallel at a time, and
// gives the outcomes in the same order.
std::vector<Outcome> RunAll(const std::vector<std::vector<std::string>>& runs) {
  std::vector<Outcome> outcomes(runs.size());
  std::deque<std::pair<size_t, RunnerChild>> active;
  size_t next = 0;
  while (next < runs.size() || !active.empty()) {
    while (next < runs.size() && active.size() < kParallel) {
      active.emplace_back();
      active.back().first = next;
      StartRunner(active.back().second, runs[next]);
      next++;
    }
    outcomes[active.front().first] = WaitRunner(active.front().second, 30);
    active.pop_front();
  }
  return outcomes;
}

struct BoardCase {
  int board;
  ExerciserShape shape;
  std::string base;  // path of the case's files without an extension
};

std::string Describe(const BoardCase& c) {
  char text[48];
  std::snprintf(text, sizeof text, "board %d, %s shape", c.board, ExerciserShapeName(c.shape));
  return text;
}

void CheckBatch(const std::vector<BoardCase>& cases) {
  std::vector<std::vector<std::string>> first;
  for (const BoardCase& c : cases) {
    WriteFile(c.base + ".nes", BoardExerciser(c.board, c.shape).bytes);
    first.push_back({"--frames", std::to_string(kFirstFrames + kMoreFrames), "--no-save", "--dump-ram",
                     c.base + ".straight.ram", "--png", c.base + ".straight.png", "--wav",
                     c.base + ".straight.wav", c.base + ".nes"});
    first.push_back({"--frames", std::to_string(kFirstFrames), "--no-save", "--save-state", c.base + ".state",
                     c.base + ".nes"});
  }
  std::vector<Outcome> firstDone = RunAll(first);
  std::vector<std::vector<std::string>> resumed;
  for (const BoardCase& c : cases) {
    resumed.push_back({"--frames", std::to_string(kMoreFrames), "--no-save", "--load-state", c.base + ".state",
                       "--dump-ram", c.base + ".resumed.ram", "--png", c.base + ".resumed.png", "--wav",
                       c.base + ".resumed.wav", c.base + ".nes"});
  }
  std::vector<Outcome> resumedDone = RunAll(resumed);

  for (size_t i = 0; i < cases.size(); i++) {
    const BoardCase& c = cases[i];
    const std::string what = Describe(c);
    const Outcome &straight = firstDone[2 * i], &saved = firstDone[2 * i + 1], &again = resumedDone[i];
    if (straight.status != 0 || saved.status != 0 || again.status != 0) {
      ADD_FAILURE() << what << ": the runs ended " << straight.status << ", " << saved.status << ", "
                    << again.status << ": " << straight.err << saved.err << again.err;
      continue;
    }
    // Compared whole (a printed difference of two dumps would say less).
    EXPECT_TRUE(ReadFileBytes(c.base + ".resumed.ram") == ReadFileBytes(c.base + ".straight.ram")) << what << ": RAM";
    EXPECT_TRUE(ReadFileBytes(c.base + ".resumed.png") == ReadFileBytes(c.base + ".straight.png"))
        << what << ": picture";
    std::vector<u8> all = WavSamples(c.base + ".straight.wav"), tail = WavSamples(c.base + ".resumed.wav");
    const size_t expected = all.size() * kMoreFrames / (kFirstFrames + kMoreFrames);
    if (tail.size() != expected || tail.empty()) {
      ADD_FAILURE() << what << ": " << tail.size() << " samples after the state, not " << expected;
    } else {
      EXPECT_TRUE(std::equal(tail.begin(), tail.end(), all.end() - long(tail.size()))) << what << ": sound";
    }
  }
}

TEST(BoardStates, EveryBoardResumesFromItsStateAsOneRun) {
  const std::string dir = FastTempDir();
  ASSERT_FALSE(dir.empty());
  std::vector<BoardCase> all;
  for (const MapperEntry* e = MapperTable; e->number != -1; e++) {
    for (ExerciserShape shape : kExerciserShapes) {
      all.push_back({e->number, shape,
                     dir + "/board" + std::to_string(e->number) + "_" + ExerciserShapeName(shape)});
    }
  }
  ASSERT_GT(all.size(), 200u);
  // A batch at a time, so that only a batch's files are on the disk at once.
  constexpr size_t kBatch = 24;
  for (size_t at = 0; at < all.size(); at += kBatch) {
    std::vector<BoardCase> batch(all.begin() + long(at), all.begin() + long(std::min(all.size(), at + kBatch)));
    CheckBatch(batch);
    for (const BoardCase& c : batch) {
      for (const char* suffix : {".nes", ".state", ".straight.ram", ".straight.png", ".straight.wav",
                                 ".resumed.ram", ".resumed.png", ".resumed.wav"}) {
        std::remove((c.base + suffix).c_str());
      }
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

}  // namespace
