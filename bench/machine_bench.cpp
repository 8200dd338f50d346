// The machine's speed: whole frames on three cartridges of ours, with the
// picture copied into the screen memory and the sound mixed every frame, and
// the parts a frame is made of on their own. Every frame benchmark also
// counts the heap allocations made inside RunFrame after the warm-up; a
// frame that allocates makes the benchmark fail and the program exit with
// status 1.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "apu/apu.h"
#include "bench/alloc_count.h"
#include "bench/host.h"
#include "core/frame.h"
#include "core/host.h"
#include "core/rewind.h"
#include "core/state.h"
#include "cpu/cpu.h"
#include "ppu/ppu.h"
#include "screen/screen.h"

namespace {

constexpr int kWarmUpFrames = 180;
int Failures = 0;

void Fail(benchmark::State& state, const char* cart, const char* what) {
  Failures++;
  std::fprintf(stderr, "error: %s: %s\n", cart, what);
  state.SkipWithError(what);
}

// Loads a cartridge and runs it past its start-up.
bool Start(benchmark::State& state, const char* cart) {
  if (!bench::LoadBenchCart(cart)) {
    Fail(state, cart, "cannot load the cartridge");
    return false;
  }
  for (int i = 0; i < kWarmUpFrames; i++) RunFrame();
  return true;
}

void BM_Frame(benchmark::State& state, const char* cart) {
  if (!Start(state, cart)) return;
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    std::uint64_t before = bench::AllocationCount();
    RunFrame();
    allocations += bench::AllocationCount() - before;
  }
  benchmark::DoNotOptimize(bench::Screen);
  benchmark::DoNotOptimize(bench::MixedSound);
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
  bench::UnloadBenchCart();
  if (allocations != 0) Fail(state, cart, "heap allocation inside RunFrame");
}

BENCHMARK_CAPTURE(BM_Frame, demo, CORVANE_BENCH_DEMO)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Frame, cpu, CORVANE_BENCH_CPU)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Frame, picture, CORVANE_BENCH_PICTURE)->Unit(benchmark::kMicrosecond);

// Machine states: one save, one restore, and rewind's per-frame capture (a
// frame run and captured, against BM_Frame for the frame alone). Each counts
// allocations like the frame benchmarks.
void BM_StateSave(benchmark::State& state, const char* cart) {
  if (!Start(state, cart)) return;
  static u8 buffer[1 << 18];
  if (MachineStateCapacity() > sizeof buffer) return Fail(state, cart, "state larger than the buffer");
  std::uint64_t before = bench::AllocationCount();
  size_t n = 0;
  for (auto _ : state) n = SaveMachineState(buffer);
  if (bench::AllocationCount() != before) Fail(state, cart, "heap allocation in SaveMachineState");
  state.counters["bytes"] = double(n);
  bench::UnloadBenchCart();
}

void BM_StateRestore(benchmark::State& state, const char* cart) {
  if (!Start(state, cart)) return;
  static u8 buffer[1 << 18];
  size_t n = SaveMachineState(buffer);
  std::uint64_t before = bench::AllocationCount();
  for (auto _ : state) {
    if (RestoreMachineState(std::span<const u8>(buffer, n)) != 0) return Fail(state, cart, StateErrorText());
  }
  if (bench::AllocationCount() != before) Fail(state, cart, "heap allocation in RestoreMachineState");
  bench::UnloadBenchCart();
}

void BM_FrameWithRewindCapture(benchmark::State& state, const char* cart) {
  if (!Start(state, cart)) return;
  if (RewindReset(1800, 32 << 20) != 0) return Fail(state, cart, "no memory for the rewind ring");
  std::uint64_t before = bench::AllocationCount();
  for (auto _ : state) {
    RunFrame();
    RewindCapture();
  }
  if (bench::AllocationCount() != before) Fail(state, cart, "heap allocation in RewindCapture");
  // The ring's size after the run: at most 1800 frames are held.
  state.counters["ring_frames"] = double(RewindDepth());
  state.counters["ring_bytes"] = double(RewindBytes());
  RewindRelease();
  bench::UnloadBenchCart();
}

BENCHMARK_CAPTURE(BM_StateSave, demo, CORVANE_BENCH_DEMO)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StateRestore, demo, CORVANE_BENCH_DEMO)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FrameWithRewindCapture, demo, CORVANE_BENCH_DEMO)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FrameWithRewindCapture, picture, CORVANE_BENCH_PICTURE)->Unit(benchmark::kMicrosecond);

// One line's processor slice on the processor-heavy cartridge.
void BM_CpuRun(benchmark::State& state) {
  if (!Start(state, CORVANE_BENCH_CPU)) return;
  for (auto _ : state) CpuRun(kCyclesPerLine);
  state.SetItemsProcessed(state.iterations() * kCyclesPerLine);  // processor cycles
  bench::UnloadBenchCart();
}
BENCHMARK(BM_CpuRun);

// One visible line of the picture-heavy cartridge, the lines taken in turn.
void BM_RenderLine(benchmark::State& state) {
  if (!Start(state, CORVANE_BENCH_PICTURE)) return;
  u16 line = 0;
  for (auto _ : state) {
    ScanLine = line;
    RenderLine();
    line = line == kFrameHeight - 1 ? 0 : u16(line + 1);
  }
  ScanLine = kVBlankLine;
  state.SetItemsProcessed(state.iterations());
  bench::UnloadBenchCart();
}
BENCHMARK(BM_RenderLine);

// One changed 1 KB pattern page decoded into the cache.
void BM_RefreshPatternCache(benchmark::State& state) {
  if (!Start(state, CORVANE_BENCH_PICTURE)) return;
  int page = 0;
  for (auto _ : state) {
    PatternCacheDirty = u8(1u << page);
    RefreshPatternCache();
    page = (page + 1) & 7;
  }
  state.SetItemsProcessed(state.iterations());
  bench::UnloadBenchCart();
}
BENCHMARK(BM_RefreshPatternCache);

// One frame of sound, five channels, with the picture cartridge's notes
// playing and one queued write per frame, mixed and filtered.
void BM_ApuRenderFrame(benchmark::State& state) {
  if (!Start(state, CORVANE_BENCH_PICTURE)) return;
  HostOps quiet = {};
  quiet.PresentFrame = Host.PresentFrame;
  quiet.SampleButtons = Host.SampleButtons;
  SetHost(&quiet);
  u8 low = 0x80;
  for (auto _ : state) {
    ApuWriteHandlers[2](0x4002, low);
    low = u8(low + 1);
    ApuRenderFrame();
  }
  state.SetItemsProcessed(state.iterations() * kSamplesPerFrame);  // samples per channel
  bench::UnloadBenchCart();
}
BENCHMARK(BM_ApuRenderFrame)->Unit(benchmark::kMicrosecond);

// The host's two per-frame jobs on their own.
void BM_CopyFrameToScreen(benchmark::State& state) {
  if (!Start(state, CORVANE_BENCH_PICTURE)) return;
  for (auto _ : state) {
    CopyFrameToScreen(reinterpret_cast<u8*>(bench::Screen), 2, 2 * kScreenWidth);
    benchmark::ClobberMemory();
  }
  bench::UnloadBenchCart();
}
BENCHMARK(BM_CopyFrameToScreen)->Unit(benchmark::kMicrosecond);

void BM_MixSoundFrame(benchmark::State& state) {
  if (!Start(state, CORVANE_BENCH_PICTURE)) return;
  for (auto _ : state) {
    MixSoundFrame(kSamplesPerFrame, ChannelBuffers, nullptr, bench::MixedSound);
    benchmark::ClobberMemory();
  }
  bench::UnloadBenchCart();
}
BENCHMARK(BM_MixSoundFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::fprintf(stderr, "heap allocations counted through %s\n", bench::AllocationCounterKind());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (Failures != 0) {
    std::fprintf(stderr, "error: %d benchmark(s) failed (see above)\n", Failures);
    return 1;
  }
  return 0;
}
