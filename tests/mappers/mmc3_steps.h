// Step helpers for the tests of the MMC3-derived and command/data boards.
#pragma once

#include <vector>

#include "tests/support/board_kit.h"

namespace mmc3_steps {

// Select register `select` at `selectAt`, then data `value` at `dataAt`.
inline std::vector<BoardStep> Bank(u8 select, u8 value, u16 selectAt = 0x8000,
                                   u16 dataAt = 0x8001) {
  return {Write(selectAt, select), Write(dataAt, value)};
}

// Pattern tables not checked, then the four name-table windows.
inline std::vector<int> NameTables(int a, int b, int c, int d) {
  return {kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, Page(a), Page(b), Page(c), Page(d)};
}

}  // namespace mmc3_steps
