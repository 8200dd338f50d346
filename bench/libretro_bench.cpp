// The libretro core's cost per frame as a frontend pays it, through dlopen:
// a frame alone, a state saved and restored (retro_serialize then
// retro_unserialize), and a frame with a run-ahead of one frame (the
// frontend runs a hidden frame, saves, runs the shown frame and restores:
// two frames and a state round trip for every frame shown). The console's
// frame lasts 16.7 ms.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <libretro.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

struct Core {
  void* handle = nullptr;
  void (*set_environment)(retro_environment_t);
  void (*set_video_refresh)(retro_video_refresh_t);
  void (*set_audio_sample_batch)(retro_audio_sample_batch_t);
  void (*set_input_poll)(retro_input_poll_t);
  void (*set_input_state)(retro_input_state_t);
  void (*init)();
  void (*deinit)();
  bool (*load_game)(const retro_game_info*);
  void (*unload_game)();
  void (*run)();
  size_t (*serialize_size)();
  bool (*serialize)(void*, size_t);
  bool (*unserialize)(const void*, size_t);
};
Core Api;

bool Environment(unsigned cmd, void* data) {
  if (cmd == RETRO_ENVIRONMENT_SET_PIXEL_FORMAT) return true;
  if (cmd == RETRO_ENVIRONMENT_GET_CAN_DUPE) {
    *static_cast<bool*>(data) = true;
    return true;
  }
  return false;
}
void Video(const void*, unsigned, unsigned, size_t) {}
size_t Audio(const int16_t*, size_t frames) { return frames; }
void Poll() {}
int16_t Input(unsigned, unsigned, unsigned, unsigned) { return 0; }

template <typename F>
bool Bind(F& slot, const char* name) {
  slot = reinterpret_cast<F>(dlsym(Api.handle, name));
  return slot != nullptr;
}

bool OpenCore() {
  if (Api.handle) return true;
  Api.handle = dlopen(CORVANE_LIBRETRO_CORE, RTLD_NOW | RTLD_LOCAL);
  if (!Api.handle) {
    std::fprintf(stderr, "error: %s\n", dlerror());
    return false;
  }
  bool ok = Bind(Api.set_environment, "retro_set_environment") &&
            Bind(Api.set_video_refresh, "retro_set_video_refresh") &&
            Bind(Api.set_audio_sample_batch, "retro_set_audio_sample_batch") &&
            Bind(Api.set_input_poll, "retro_set_input_poll") && Bind(Api.set_input_state, "retro_set_input_state") &&
            Bind(Api.init, "retro_init") && Bind(Api.deinit, "retro_deinit") &&
            Bind(Api.load_game, "retro_load_game") && Bind(Api.unload_game, "retro_unload_game") &&
            Bind(Api.run, "retro_run") && Bind(Api.serialize_size, "retro_serialize_size") &&
            Bind(Api.serialize, "retro_serialize") && Bind(Api.unserialize, "retro_unserialize");
  if (!ok) return false;
  Api.set_environment(Environment);
  Api.init();
  Api.set_video_refresh(Video);
  Api.set_audio_sample_batch(Audio);
  Api.set_input_poll(Poll);
  Api.set_input_state(Input);
  return true;
}

std::vector<unsigned char> Image;

// Loads the cartridge and runs it past its start-up.
bool Start(benchmark::State& state, const char* cart) {
  std::ifstream in(cart, std::ios::binary);
  Image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  retro_game_info game = {};
  game.path = cart;
  game.data = Image.data();
  game.size = Image.size();
  if (!OpenCore() || Image.empty() || !Api.load_game(&game)) {
    state.SkipWithError("cannot load the cartridge into the core");
    return false;
  }
  for (int i = 0; i < 180; i++) Api.run();
  state.counters["state_bytes"] = double(Api.serialize_size());
  return true;
}

void BM_CoreFrame(benchmark::State& state, const char* cart) {
  if (!Start(state, cart)) return;
  for (auto _ : state) Api.run();
  Api.unload_game();
}

void BM_CoreStateRoundTrip(benchmark::State& state, const char* cart) {
  if (!Start(state, cart)) return;
  std::vector<unsigned char> buffer(Api.serialize_size());
  for (auto _ : state) {
    if (!Api.serialize(buffer.data(), buffer.size()) || !Api.unserialize(buffer.data(), buffer.size())) {
      state.SkipWithError("the state round trip failed");
      break;
    }
  }
  Api.unload_game();
}

void BM_CoreRunAheadFrame(benchmark::State& state, const char* cart) {
  if (!Start(state, cart)) return;
  std::vector<unsigned char> buffer(Api.serialize_size());
  for (auto _ : state) {
    Api.run();
    if (!Api.serialize(buffer.data(), buffer.size())) break;
    Api.run();
    if (!Api.unserialize(buffer.data(), buffer.size())) break;
  }
  Api.unload_game();
}

#define CORVANE_CORE_BENCH(cart, path)                                                          \
  BENCHMARK_CAPTURE(BM_CoreFrame, cart, path)->Unit(benchmark::kMicrosecond);                   \
  BENCHMARK_CAPTURE(BM_CoreStateRoundTrip, cart, path)->Unit(benchmark::kMicrosecond);          \
  BENCHMARK_CAPTURE(BM_CoreRunAheadFrame, cart, path)->Unit(benchmark::kMicrosecond)

CORVANE_CORE_BENCH(demo, CORVANE_BENCH_DEMO);
CORVANE_CORE_BENCH(picture, CORVANE_BENCH_PICTURE);
// Board 30 with its flash: the largest state of our cartridges.
CORVANE_CORE_BENCH(flash30, CORVANE_BENCH_FLASH30);

}  // namespace

BENCHMARK_MAIN();
