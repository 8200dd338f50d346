// Counts heap allocations made anywhere in the process, so a benchmark can
// show that a frame allocates nothing.
#pragma once

#include <cstdint>

namespace bench {

// Allocations (malloc, calloc, realloc, operator new in all forms) so far.
std::uint64_t AllocationCount();
// What is counted: "malloc" when the C allocator itself is replaced (which
// also sees operator new), "operator new" when only the C++ one is.
const char* AllocationCounterKind();

}  // namespace bench
