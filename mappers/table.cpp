// The table of supported boards, ascending by number, made from the board
// list (mappers/board_list.h).
#include "mappers/boards.h"
#include "mappers/mapper.h"

namespace {
// One row per number, ascending, as FindMapper and the table readers expect.
constexpr bool Ascending() {
  constexpr int kNumbers[] = {
#define BOARD(number, name, init) number,
#include "mappers/board_list.h"
#undef BOARD
  };
  for (size_t i = 1; i < std::size(kNumbers); i++) {
    if (kNumbers[i - 1] >= kNumbers[i]) return false;
  }
  return true;
}
static_assert(Ascending(), "mappers/board_list.h is ascending by number, one row per number");
}  // namespace

const MapperEntry MapperTable[] = {
#define BOARD(number, name, init) {number, name, init},
#include "mappers/board_list.h"
#undef BOARD
    {-1, nullptr, nullptr},
};
