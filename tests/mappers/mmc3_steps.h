// Step helpers for the tests of the MMC3-derived and command/data boards.
#pragma once

#include <initializer_list>
#include <vector>

#include "tests/support/board_kit.h"

namespace mmc3_steps {

// Select register `select` at `selectAt`, then data `value` at `dataAt`.
inline std::vector<BoardStep> Bank(u8 select, u8 value, u16 selectAt = 0x8000,
                                   u16 dataAt = 0x8001) {
  return {Write(selectAt, select), Write(dataAt, value)};
}

inline std::vector<BoardStep> Join(std::initializer_list<std::vector<BoardStep>> parts) {
  std::vector<BoardStep> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Pattern tables not checked, then the four name-table windows.
inline std::vector<int> NameTables(int a, int b, int c, int d) {
  return {kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, Page(a), Page(b), Page(c), Page(d)};
}

}  // namespace mmc3_steps
