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
#include "apu/cartridge_sound.h"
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

// One frame of a board's sound chip with every channel it has playing (the
// Namco 163 with all eight), rendered from fixed registers: the cost a chip
// adds to each frame beside the five console channels.
void PlayEveryChannel(u8 chip) {
  switch (chip) {
    case kCartSoundVrc6:
      for (u8 g = 0; g < 3; g++) {
        QueueCartSoundWrite(u8(4 * g), g == 2 ? 0x2A : 0x5F);
        QueueCartSoundWrite(u8(4 * g + 1), u8(0x40 + 0x31 * g));
        QueueCartSoundWrite(u8(4 * g + 2), 0x81);
      }
      break;
    case kCartSound5b: {
      static constexpr u8 kWrites[] = {0, 0xFD, 1, 0, 2, 0x7E, 3, 1, 4, 0x40, 5, 0, 6, 5, 7, 0x30,
                                       8, 15, 9, 12, 10, 0x10, 11, 0x40, 12, 0, 13, 0x0E};
      for (size_t i = 0; i < sizeof kWrites; i += 2) {
        Sunsoft5bSoundWrite(0xC000, kWrites[i]);
        Sunsoft5bSoundWrite(0xE000, kWrites[i + 1]);
      }
      break;
    }
    case kCartSoundN163:
      Namco163SoundSwitch(0);
      Namco163WriteAddress(0x80);
      for (int i = 0; i < 0x40; i++) Namco163WriteData(u8(i * 37));
      for (int c = 0; c < 8; c++) {
        const u8 regs[8] = {0, 0, u8(0x10 + 8 * c), 0, 0xE0, 0, u8(8 * c), c == 7 ? u8(0x7F) : u8(0x0C)};
        for (u8 v : regs) Namco163WriteData(v);
      }
      break;
    case kCartSoundMmc5:
      Mmc5SoundWrite(0x5015, 3);
      for (u16 base : {u16(0x5000), u16(0x5004)}) {
        Mmc5SoundWrite(base, 0x9F);
        Mmc5SoundWrite(u16(base + 2), base == 0x5000 ? 0xFD : 0x7E);
        Mmc5SoundWrite(u16(base + 3), 0x08);
      }
      Mmc5SoundWrite(0x5011, 0x80);
      break;
    default:  // VRC7: six channels on six instruments
      for (u8 c = 0; c < 6; c++) {
        const u8 writes[6] = {u8(0x30 + c), u8(((c + 1) << 4) | 2), u8(0x10 + c), u8(0x40 + 0x20 * c),
                              u8(0x20 + c), u8(0x10 | (4 << 1))};
        for (int i = 0; i < 6; i += 2) {
          Vrc7SoundWrite(0x9010, writes[i]);
          Vrc7SoundWrite(0x9030, writes[i + 1]);
        }
      }
      break;
  }
}

void BM_CartSoundFrame(benchmark::State& state) {
  if (!Start(state, CORVANE_BENCH_PICTURE)) return;
  const u8 chip = u8(state.range(0));
  SelectCartSound(chip);
  PlayEveryChannel(chip);
  for (auto _ : state) {
    RenderCartSound();
    benchmark::DoNotOptimize(CartridgeSound);
  }
  static constexpr const char* kNames[] = {"", "VRC6", "Sunsoft 5B", "Namco 163 (8 channels)", "MMC5", "VRC7"};
  state.SetLabel(kNames[chip]);
  state.SetItemsProcessed(state.iterations() * kSamplesPerFrame);
  SelectCartSound(kCartSoundNone);
  bench::UnloadBenchCart();
}
BENCHMARK(BM_CartSoundFrame)
    ->Arg(kCartSoundVrc6)
    ->Arg(kCartSound5b)
    ->Arg(kCartSoundN163)
    ->Arg(kCartSoundMmc5)
    ->Arg(kCartSoundVrc7)
    ->Unit(benchmark::kMicrosecond);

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
