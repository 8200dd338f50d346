// Every board of the MapperTable under hostile image shapes: odd program
// sizes, a single 16 KB unit, no pattern ROM, odd and large pattern ROMs.
// Every value goes to every register address; no window may leave the
// machine's memories, and nothing may divide by zero (sanitizer build).
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "mappers/mapper.h"
#include "tests/support/board_kit.h"

namespace {

std::vector<int> TableNumbers() {
  std::vector<int> numbers;
  for (const MapperEntry* e = MapperTable; e->number != -1; e++) numbers.push_back(e->number);
  return numbers;
}

struct Shape {
  int prg_count, chr_count;
};
constexpr Shape kShapes[] = {
    {1, 1},            // a single 16 KB unit
    {3, 1},            // program size not a power of two
    {5, 3},            // neither is the pattern ROM (CB 24)
    {1, 0},            // pattern RAM
    {6, 0}, {64, 32},  // large
};

class EveryBoard : public testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(EveryBoard, HostileShapeKeepsWindowsInside) {
  const auto [mapper, shape] = GetParam();
  CartSpec cart{.mapper = mapper,
                .prg_count = kShapes[shape].prg_count,
                .chr_count = kShapes[shape].chr_count};
  EXPECT_EQ(SweepBoard(cart), "");
}

INSTANTIATE_TEST_SUITE_P(Table, EveryBoard,
                         testing::Combine(testing::ValuesIn(TableNumbers()),
                                          testing::Range(0, int(std::size(kShapes)))),
                         [](const testing::TestParamInfo<std::tuple<int, int>>& info) {
                           const Shape& s = kShapes[std::get<1>(info.param)];
                           return "Mapper" + std::to_string(std::get<0>(info.param)) + "_Prg" +
                                  std::to_string(s.prg_count) + "Chr" + std::to_string(s.chr_count);
                         });

}  // namespace
