// corvane-frames CART FRAMES [MACHINE]: runs FRAMES frames of a cartridge
// on the machine MACHINE ("specified", the default, or "exact") with the
// benchmark host (screen copy and sound mixing every frame) and nothing
// else, for instruction counting under callgrind. Prints the number of heap
// allocations made after the first frame; exits 1 if there were any.
#include <cstdio>
#include <cstdlib>

#include "bench/alloc_count.h"
#include "bench/host.h"
#include "core/frame.h"
#include "core/machine_choice.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: corvane-frames CARTRIDGE FRAMES [specified|exact]\n");
    return 2;
  }
  if (argc == 4 && !ParseMachineName(argv[3], ChosenMachine)) {
    std::fprintf(stderr, "corvane-frames: no machine %s\n", argv[3]);
    return 2;
  }
  char* end = nullptr;
  long frames = std::strtol(argv[2], &end, 10);
  if (!end || *end || frames < 1 || frames > 10000000) {
    std::fprintf(stderr, "corvane-frames: bad frame count %s\n", argv[2]);
    return 2;
  }
  if (!bench::LoadBenchCart(argv[1])) return 1;
  RunChosenFrame();
  std::uint64_t before = bench::AllocationCount();
  for (long i = 1; i < frames; i++) RunChosenFrame();
  std::uint64_t allocations = bench::AllocationCount() - before;
  bench::UnloadBenchCart();
  std::printf("frames=%ld allocations=%llu\n", frames, static_cast<unsigned long long>(allocations));
  if (allocations != 0) {
    std::fprintf(stderr, "corvane-frames: error: %llu heap allocations after the first frame\n",
                 static_cast<unsigned long long>(allocations));
    return 1;
  }
  return 0;
}
