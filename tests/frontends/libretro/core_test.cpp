// The libretro core driven as a frontend drives it: loaded with dlopen, a
// cartridge given as data (or by path), frames run with retro_run, and what
// comes back (picture, sound, battery RAM, states) set against what
// corvane-headless gives for the same frames.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libretro.h>
#include <png.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/support/cart.h"
#include "tests/support/runner_kit.h"

namespace {

// ---- The core's entry points ----------------------------------------------------
struct CoreApi {
  void* handle = nullptr;
  unsigned (*api_version)();
  void (*set_environment)(retro_environment_t);
  void (*set_video_refresh)(retro_video_refresh_t);
  void (*set_audio_sample)(retro_audio_sample_t);
  void (*set_audio_sample_batch)(retro_audio_sample_batch_t);
  void (*set_input_poll)(retro_input_poll_t);
  void (*set_input_state)(retro_input_state_t);
  void (*init)();
  void (*deinit)();
  void (*get_system_info)(retro_system_info*);
  void (*get_system_av_info)(retro_system_av_info*);
  void (*reset)();
  void (*run)();
  bool (*load_game)(const retro_game_info*);
  void (*unload_game)();
  size_t (*serialize_size)();
  bool (*serialize)(void*, size_t);
  bool (*unserialize)(const void*, size_t);
  void* (*get_memory_data)(unsigned);
  size_t (*get_memory_size)(unsigned);
};

template <typename F>
void Bind(void* handle, F& slot, const char* name) {
  slot = reinterpret_cast<F>(dlsym(handle, name));
  ASSERT_NE(slot, nullptr) << name;
}

CoreApi Api;

// ---- The frontend ------------------------------------------------------------------
// What the frontend answers and what it received. Buttons for frame n are
// what the script holds at the n-th input poll, in the runner's script
// rule: a line's buttons hold from its frame to the next line.
struct Frontend {
  std::vector<retro_pixel_format> accepted = {RETRO_PIXEL_FORMAT_XRGB8888};
  std::map<std::string, std::string> options;
  bool optionsUpdated = false;
  std::vector<std::pair<unsigned, u32>> script;  // (from frame, pad 1 buttons)
  std::vector<std::pair<unsigned, u32>> script2;  // the same for pad 2

  retro_pixel_format format = RETRO_PIXEL_FORMAT_0RGB1555;
  std::vector<u8> picture;  // the last frame sent, rows packed
  unsigned width = 0, height = 0;
  unsigned frames = 0, duped = 0;
  std::vector<int16_t> sound;  // interleaved stereo
  unsigned polls = 0;
  std::string variables;  // the options the core declared
};
Frontend* Fe = nullptr;

bool Environment(unsigned cmd, void* data) {
  switch (cmd) {
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT: {
      const auto format = *static_cast<retro_pixel_format*>(data);
      for (auto a : Fe->accepted) {
        if (a == format) {
          Fe->format = format;
          return true;
        }
      }
      return false;
    }
    case RETRO_ENVIRONMENT_SET_VARIABLES:
      for (auto* v = static_cast<const retro_variable*>(data); v->key; v++) {
        Fe->variables += std::string(v->key) + "=" + v->value + "\n";
      }
      return true;
    case RETRO_ENVIRONMENT_GET_VARIABLE: {
      auto* v = static_cast<retro_variable*>(data);
      auto it = Fe->options.find(v->key);
      v->value = it == Fe->options.end() ? nullptr : it->second.c_str();
      return v->value != nullptr;
    }
    case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
      *static_cast<bool*>(data) = Fe->optionsUpdated;
      Fe->optionsUpdated = false;
      return true;
    case RETRO_ENVIRONMENT_GET_CAN_DUPE:
      *static_cast<bool*>(data) = true;
      return true;
    case RETRO_ENVIRONMENT_SET_GEOMETRY:
    case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
    case RETRO_ENVIRONMENT_SET_CONTROLLER_INFO:
    case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME:
      return true;
    default:
      return false;
  }
}

void VideoRefresh(const void* data, unsigned width, unsigned height, size_t pitch) {
  Fe->frames++;
  if (!data) {
    Fe->duped++;
    return;
  }
  const size_t bytes = Fe->format == RETRO_PIXEL_FORMAT_XRGB8888 ? 4 : 2;
  Fe->width = width;
  Fe->height = height;
  Fe->picture.resize(size_t(width) * height * bytes);
  for (unsigned y = 0; y < height; y++) {
    std::memcpy(Fe->picture.data() + y * width * bytes, static_cast<const u8*>(data) + y * pitch, width * bytes);
  }
}

size_t AudioBatch(const int16_t* data, size_t frames) {
  Fe->sound.insert(Fe->sound.end(), data, data + 2 * frames);
  return frames;
}

void AudioSample(int16_t left, int16_t right) {
  Fe->sound.push_back(left);
  Fe->sound.push_back(right);
}

void InputPoll() { Fe->polls++; }

int16_t InputState(unsigned port, unsigned device, unsigned, unsigned id) {
  if (port > 1 || device != RETRO_DEVICE_JOYPAD) return 0;
  const unsigned frame = Fe->polls - 1;
  u32 buttons = 0;
  for (auto& [from, b] : port == 0 ? Fe->script : Fe->script2) {
    if (from <= frame) buttons = b;
  }
  static constexpr unsigned kIds[8] = {
      RETRO_DEVICE_ID_JOYPAD_A,     RETRO_DEVICE_ID_JOYPAD_B,  RETRO_DEVICE_ID_JOYPAD_SELECT,
      RETRO_DEVICE_ID_JOYPAD_START, RETRO_DEVICE_ID_JOYPAD_UP, RETRO_DEVICE_ID_JOYPAD_DOWN,
      RETRO_DEVICE_ID_JOYPAD_LEFT,  RETRO_DEVICE_ID_JOYPAD_RIGHT,
  };
  for (int bit = 0; bit < 8; bit++) {
    if (kIds[bit] == id) return (buttons >> bit) & 1;
  }
  return 0;
}

constexpr u32 kRight = 0x80, kStart = 0x08, kReset = 0x100;

// ---- Pictures and files ------------------------------------------------------------
std::vector<u8> ReadPngRgb(const std::string& path, unsigned& width, unsigned& height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  std::vector<u8> rgb;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return rgb;
  image.format = PNG_FORMAT_RGB;
  rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) rgb.clear();
  width = image.width;
  height = image.height;
  return rgb;
}

// The frontend's picture as RGB triplets, and the runner's as the picture
// the format can carry (the top bits of each channel).
std::vector<u8> PictureInFormat(const std::vector<u8>& rgb, retro_pixel_format format) {
  if (format == RETRO_PIXEL_FORMAT_XRGB8888) return rgb;
  std::vector<u8> out;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    u32 r = rgb[i] >> 3, g = rgb[i + 1] >> 3, b = rgb[i + 2] >> 3;
    u16 p = format == RETRO_PIXEL_FORMAT_RGB565 ? u16(r << 11 | g << 6 | b) : u16(r << 10 | g << 5 | b);
    out.push_back(u8(p));
    out.push_back(u8(p >> 8));
  }
  return out;
}

std::vector<u8> FrontendPictureAsRgbOrRaw() {
  if (Fe->format != RETRO_PIXEL_FORMAT_XRGB8888) return Fe->picture;
  std::vector<u8> rgb;
  for (size_t i = 0; i + 3 < Fe->picture.size(); i += 4) {
    u32 p;
    std::memcpy(&p, Fe->picture.data() + i, 4);
    rgb.push_back(u8(p >> 16));
    rgb.push_back(u8(p >> 8));
    rgb.push_back(u8(p));
  }
  return rgb;
}

std::string ScriptFile(const std::vector<std::pair<unsigned, u32>>& script) {
  static constexpr const char* kNames[9] = {"A", "B", "Select", "Start", "Up", "Down", "Left", "Right", "Reset"};
  std::string text;
  for (auto& [from, b] : script) {
    text += std::to_string(from) + " ";
    std::string names;
    for (int bit = 0; bit < 9; bit++) {
      if (b >> bit & 1) names += std::string(names.empty() ? "" : "+") + kNames[bit];
    }
    text += (names.empty() ? "-" : names) + "\n";
  }
  const std::string path = TempDir() + "/buttons.txt";
  WriteFile(path, std::vector<u8>(text.begin(), text.end()));
  return path;
}

std::string DemoCartridge() { return std::string(CORVANE_BINARY_DIR) + "/nes/demo.nes"; }

// ---- The fixture: the core opened afresh for every test --------------------------------
// Every test (and every case of a table) starts from a freshly loaded core,
// as a frontend's process does, to set it against a fresh runner process.
class LibretroCore : public ::testing::Test {
 protected:
  static void OpenCore() {
    Api.handle = dlopen(CORVANE_LIBRETRO_CORE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(Api.handle, nullptr) << dlerror();
    void* h = Api.handle;
    Bind(h, Api.api_version, "retro_api_version");
    Bind(h, Api.set_environment, "retro_set_environment");
    Bind(h, Api.set_video_refresh, "retro_set_video_refresh");
    Bind(h, Api.set_audio_sample, "retro_set_audio_sample");
    Bind(h, Api.set_audio_sample_batch, "retro_set_audio_sample_batch");
    Bind(h, Api.set_input_poll, "retro_set_input_poll");
    Bind(h, Api.set_input_state, "retro_set_input_state");
    Bind(h, Api.init, "retro_init");
    Bind(h, Api.deinit, "retro_deinit");
    Bind(h, Api.get_system_info, "retro_get_system_info");
    Bind(h, Api.get_system_av_info, "retro_get_system_av_info");
    Bind(h, Api.reset, "retro_reset");
    Bind(h, Api.run, "retro_run");
    Bind(h, Api.load_game, "retro_load_game");
    Bind(h, Api.unload_game, "retro_unload_game");
    Bind(h, Api.serialize_size, "retro_serialize_size");
    Bind(h, Api.serialize, "retro_serialize");
    Bind(h, Api.unserialize, "retro_unserialize");
    Bind(h, Api.get_memory_data, "retro_get_memory_data");
    Bind(h, Api.get_memory_size, "retro_get_memory_size");
  }
  static void CloseCore() {
    if (Api.handle) dlclose(Api.handle);
    Api.handle = nullptr;
  }

  void SetUp() override { Start(); }
  void TearDown() override { Stop(); }

  // The core loaded and set up in the order frontends call it, and ended.
  void Start() {
    OpenCore();
    ASSERT_NE(Api.handle, nullptr);
    Fe = &fe;
    // In the order frontends call them.
    Api.set_environment(Environment);
    Api.init();
    Api.set_video_refresh(VideoRefresh);
    Api.set_audio_sample(AudioSample);
    Api.set_audio_sample_batch(AudioBatch);
    Api.set_input_poll(InputPoll);
    Api.set_input_state(InputState);
  }
  void Stop() {
    if (!Api.handle) return;
    if (loaded) Api.unload_game();
    loaded = false;
    Api.deinit();
    CloseCore();
    Fe = nullptr;
  }

  bool Load(const std::vector<u8>& image) {
    retro_game_info game = {};
    game.data = image.data();
    game.size = image.size();
    game.path = "game.nes";
    loaded = Api.load_game(&game);
    return loaded;
  }
  bool LoadFile(const std::string& path) {
    image = ReadFileBytes(path);
    return Load(image);
  }
  void Run(unsigned frames) {
    for (unsigned i = 0; i < frames; i++) Api.run();
  }
  std::vector<u8> Memory(unsigned id) {
    const u8* data = static_cast<const u8*>(Api.get_memory_data(id));
    const size_t size = Api.get_memory_size(id);
    return data ? std::vector<u8>(data, data + size) : std::vector<u8>();
  }

  Frontend fe;
  std::vector<u8> image;
  bool loaded = false;
};

TEST_F(LibretroCore, DescribesItselfAsTheFrontendExpects) {
  EXPECT_EQ(Api.api_version(), unsigned(RETRO_API_VERSION));
  retro_system_info info;
  Api.get_system_info(&info);
  EXPECT_STREQ(info.library_name, "Corvane");
  EXPECT_STREQ(info.valid_extensions, "nes");
  EXPECT_FALSE(info.need_fullpath);
  EXPECT_NE(fe.variables.find("corvane_view=Picture view; console|handheld\n"), std::string::npos) << fe.variables;
  EXPECT_NE(fe.variables.find("corvane_sprite_limit="), std::string::npos) << fe.variables;

  ASSERT_TRUE(LoadFile(DemoCartridge()));
  retro_system_av_info av;
  Api.get_system_av_info(&av);
  EXPECT_EQ(av.geometry.base_width, 256u);
  EXPECT_EQ(av.geometry.base_height, 240u);
  EXPECT_GE(av.geometry.max_height, 320u);
  // 735 samples a frame: the sound and the picture stay in step.
  EXPECT_DOUBLE_EQ(av.timing.sample_rate, 44100.0);
  EXPECT_DOUBLE_EQ(av.timing.fps, 60.0);
}

// The same frames with the same buttons, in every pixel format a frontend
// may settle on, give the runner's picture and sound.
TEST_F(LibretroCore, FramesAndSoundEqualTheRunnersInEveryPixelFormat) {
  const std::vector<std::pair<unsigned, u32>> script = {{30, kRight}, {90, kStart}, {92, 0}};
  const unsigned frames = 200;
  const std::string dir = TempDir();
  Outcome ran = RunBinary("--no-save --frames " + std::to_string(frames) + " --input " +
                          ScriptFile(script) + " --png " + dir + "/frame.png --wav " + dir + "/sound.wav " +
                          DemoCartridge());
  ASSERT_EQ(ran.status, 0) << ran.err;
  unsigned w = 0, h = 0;
  const std::vector<u8> rgb = ReadPngRgb(dir + "/frame.png", w, h);
  ASSERT_EQ(w, 256u);
  ASSERT_EQ(h, 240u);
  const std::vector<u8> wav = WavSamples(dir + "/sound.wav");
  ASSERT_EQ(wav.size(), size_t(frames) * 735);

  struct Case {
    std::vector<retro_pixel_format> accepted;
    retro_pixel_format expected;
  };
  const Case cases[] = {
      {{RETRO_PIXEL_FORMAT_XRGB8888, RETRO_PIXEL_FORMAT_RGB565}, RETRO_PIXEL_FORMAT_XRGB8888},
      {{RETRO_PIXEL_FORMAT_RGB565}, RETRO_PIXEL_FORMAT_RGB565},
      {{}, RETRO_PIXEL_FORMAT_0RGB1555},  // a frontend that refuses both keeps the default
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.expected));
    Stop();
    fe = Frontend();
    Start();
    fe.accepted = c.accepted;
    fe.script = script;
    ASSERT_TRUE(LoadFile(DemoCartridge()));
    Run(frames);
    EXPECT_EQ(fe.format, c.expected);
    EXPECT_EQ(fe.polls, frames);  // the buttons are polled once a frame
    EXPECT_EQ(fe.frames, frames);
    EXPECT_EQ(fe.width, 256u);
    EXPECT_EQ(fe.height, 240u);
    EXPECT_TRUE(FrontendPictureAsRgbOrRaw() == PictureInFormat(rgb, c.expected));

    ASSERT_EQ(fe.sound.size(), wav.size() * 2);
    size_t differ = 0, loud = 0;
    for (size_t i = 0; i < wav.size(); i++) {
      const int16_t s = int16_t((int(wav[i]) - 128) * 256);
      differ += fe.sound[2 * i] != s || fe.sound[2 * i + 1] != s;
      loud += wav[i] != 128;
    }
    EXPECT_EQ(differ, 0u);
    EXPECT_GT(loud, 1000u);  // the tune Start began is in it
  }
}

TEST_F(LibretroCore, TheHandheldViewIsTheRunnersScreenInEveryFormatAndTheOptionSwitchesWhileRunning) {
  const std::string dir = TempDir();
  Outcome ran = RunBinary("--no-save --no-sound --frames 60 --screen-png " + dir +
                          "/screen60.png " + DemoCartridge());
  ASSERT_EQ(ran.status, 0) << ran.err;
  ran = RunBinary("--no-save --no-sound --frames 61 --png " + dir + "/frame61.png " +
                  DemoCartridge());
  ASSERT_EQ(ran.status, 0) << ran.err;
  unsigned w = 0, h = 0;
  const std::vector<u8> screen = ReadPngRgb(dir + "/screen60.png", w, h);
  ASSERT_EQ(w, 240u);
  ASSERT_EQ(h, 320u);
  const std::vector<u8> frame = ReadPngRgb(dir + "/frame61.png", w, h);

  for (auto format : {RETRO_PIXEL_FORMAT_XRGB8888, RETRO_PIXEL_FORMAT_RGB565, RETRO_PIXEL_FORMAT_0RGB1555}) {
    SCOPED_TRACE(int(format));
    Stop();
    fe = Frontend();
    fe.accepted = {format};
    fe.options["corvane_view"] = "handheld";
    Start();
    ASSERT_TRUE(LoadFile(DemoCartridge()));
    retro_system_av_info av;
    Api.get_system_av_info(&av);
    EXPECT_EQ(av.geometry.base_width, 240u);
    EXPECT_EQ(av.geometry.base_height, 320u);
    Run(60);
    EXPECT_EQ(fe.width, 240u);
    EXPECT_EQ(fe.height, 320u);
    EXPECT_TRUE(FrontendPictureAsRgbOrRaw() == PictureInFormat(screen, format));

    fe.options["corvane_view"] = "console";
    fe.optionsUpdated = true;
    Run(1);
    EXPECT_EQ(fe.width, 256u);
    EXPECT_EQ(fe.height, 240u);
    EXPECT_TRUE(FrontendPictureAsRgbOrRaw() == PictureInFormat(frame, format));
  }
}

TEST_F(LibretroCore, FrameSkipSendsDuplicatesAndKeepsTheSound) {
  fe.options["corvane_frame_skip"] = "2";
  ASSERT_TRUE(LoadFile(DemoCartridge()));
  Run(30);
  EXPECT_EQ(fe.frames, 30u);
  EXPECT_EQ(fe.duped, 20u);  // two frames skipped after each drawn one
  EXPECT_EQ(fe.sound.size(), 30u * 735 * 2);
}

// A state taken by retro_serialize and given back by retro_unserialize
// gives the same following frames, in a buffer of one size for the whole
// cartridge; a damaged state is refused and leaves the game running on.
TEST_F(LibretroCore, StatesGiveTheSameFollowingFramesAndKeepOneSize) {
  fe.script = {{20, kRight}, {70, 0}, {100, kStart}, {102, 0}};
  ASSERT_TRUE(LoadFile(DemoCartridge()));
  const size_t size = Api.serialize_size();
  ASSERT_GT(size, 0u);
  Run(50);
  EXPECT_EQ(Api.serialize_size(), size);
  std::vector<u8> state(size);
  ASSERT_TRUE(Api.serialize(state.data(), state.size()));
  EXPECT_FALSE(Api.serialize(state.data(), size - 1));

  // The frames after the state, with the buttons the script gives them.
  auto runFrom = [&](unsigned frames) {
    std::vector<std::vector<u8>> pictures;
    const size_t sound = fe.sound.size();
    for (unsigned i = 0; i < frames; i++) {
      Api.run();
      pictures.push_back(fe.picture);
    }
    std::vector<int16_t> tail(fe.sound.begin() + long(sound), fe.sound.end());
    return std::make_pair(pictures, tail);
  };
  const unsigned polls = fe.polls;
  auto first = runFrom(80);
  EXPECT_EQ(Api.serialize_size(), size);

  std::vector<u8> damaged = state;
  damaged[damaged.size() / 2] ^= 0x40;
  damaged[40] ^= 0x01;
  std::vector<u8> pictureBefore = fe.picture;
  std::vector<u8> now(size), after(size);
  ASSERT_TRUE(Api.serialize(now.data(), now.size()));
  EXPECT_FALSE(Api.unserialize(damaged.data(), damaged.size()));
  EXPECT_FALSE(Api.unserialize(state.data(), 10));
  ASSERT_TRUE(Api.serialize(after.data(), after.size()));
  EXPECT_TRUE(now == after);  // the refused states changed nothing

  ASSERT_TRUE(Api.unserialize(state.data(), state.size()));
  fe.polls = polls;
  auto again = runFrom(80);
  EXPECT_TRUE(first.first == again.first);
  EXPECT_TRUE(first.second == again.second);
  EXPECT_NE(first.first.front(), first.first.back());  // the picture moved in between
  EXPECT_NE(pictureBefore, first.first.front());
}

// Battery RAM through the memory interface: what the game wrote is there for
// the frontend to store, and what the frontend puts there after the load is
// what the game finds; both as the runner's --export-sav and --import-sav.
TEST_F(LibretroCore, BatteryRamIsTheRunnersThroughTheMemoryInterface) {
  const std::string dir = TempDir();
  Outcome ran = RunBinary("--no-save --no-sound --frames 30 --export-sav " + dir +
                          "/first.sav --dump-ram " + dir + "/ram.bin " + DemoCartridge());
  ASSERT_EQ(ran.status, 0) << ran.err;
  const std::vector<u8> first = ReadFileBytes(dir + "/first.sav");
  ASSERT_EQ(first.size(), 8192u);
  ASSERT_EQ(first[0], 'C');  // the demo's start counter, signed
  ASSERT_EQ(first[2], 1);

  ASSERT_TRUE(LoadFile(DemoCartridge()));
  ASSERT_EQ(Api.get_memory_size(RETRO_MEMORY_SAVE_RAM), 8192u);
  Run(30);
  EXPECT_TRUE(Memory(RETRO_MEMORY_SAVE_RAM) == first);
  const std::vector<u8> ram = ReadFileBytes(dir + "/ram.bin");
  ASSERT_EQ(Api.get_memory_size(RETRO_MEMORY_SYSTEM_RAM), 2048u);
  EXPECT_TRUE(Memory(RETRO_MEMORY_SYSTEM_RAM) == std::vector<u8>(ram.begin(), ram.begin() + 2048));

  // Started again with that save, as the frontend does with GAME.srm.
  ran = RunBinary("--no-save --no-sound --frames 30 --import-sav " + dir +
                  "/first.sav --export-sav " + dir + "/second.sav " + DemoCartridge());
  ASSERT_EQ(ran.status, 0) << ran.err;
  const std::vector<u8> second = ReadFileBytes(dir + "/second.sav");
  EXPECT_EQ(second[2], 2);
  Api.unload_game();
  ASSERT_TRUE(LoadFile(DemoCartridge()));
  std::memcpy(Api.get_memory_data(RETRO_MEMORY_SAVE_RAM), first.data(), first.size());
  Run(30);
  EXPECT_TRUE(Memory(RETRO_MEMORY_SAVE_RAM) == second);
}

// Each port's joypad reaches its own pad, polled once a frame: NMI n of
// tests/asm/two_pads.s reads the buttons of frame n.
TEST_F(LibretroCore, BothPortsReachTheirPads) {
  fe.script = {{0, 0}, {2, 0x81}, {4, kStart}, {6, 0x76}};
  fe.script2 = {{0, 0x02}, {3, 0x40}, {5, 0}};
  ASSERT_TRUE(LoadFile(TestRom("two_pads")));
  Run(8);
  EXPECT_EQ(fe.polls, 8u);
  const std::vector<u8> ram = Memory(RETRO_MEMORY_SYSTEM_RAM);
  ASSERT_EQ(ram[0x10], 7);
  const u8 pad1[7] = {0x00, 0x00, 0x81, 0x81, 0x08, 0x08, 0x76};
  const u8 pad2[7] = {0x02, 0x02, 0x02, 0x40, 0x40, 0x00, 0x00};
  for (int n = 0; n < 7; n++) {
    EXPECT_EQ(ram[0x300 + n], pad1[n]) << "frame " << n;
    EXPECT_EQ(ram[0x400 + n], pad2[n]) << "frame " << n;
  }
}

// retro_reset is the console's reset button: the runner's Reset in a button
// script at the same frame gives the same picture and battery RAM after it.
TEST_F(LibretroCore, ResetIsTheRunnersResetButton) {
  const std::string dir = TempDir();
  Outcome ran = RunBinary("--no-save --no-sound --frames 100 --input " + ScriptFile({{40, kReset}, {41, 0}}) +
                          " --png " + dir + "/frame.png --export-sav " + dir + "/battery.sav " + DemoCartridge());
  ASSERT_EQ(ran.status, 0) << ran.err;
  unsigned w = 0, h = 0;
  const std::vector<u8> rgb = ReadPngRgb(dir + "/frame.png", w, h);
  const std::vector<u8> battery = ReadFileBytes(dir + "/battery.sav");
  ASSERT_EQ(battery[2], 2);  // the demo counts the reset as a start

  ASSERT_TRUE(LoadFile(DemoCartridge()));
  Run(41);  // frames 0-40: the reset comes after the buttons of frame 40
  Api.reset();
  Run(59);
  EXPECT_TRUE(FrontendPictureAsRgbOrRaw() == rgb);
  EXPECT_TRUE(Memory(RETRO_MEMORY_SAVE_RAM) == battery);
}

// The sprite limit option is the runner's --no-sprite-limit, on by default;
// tests/asm/sprite_limit.s puts ten sprites on one line.
TEST_F(LibretroCore, TheSpriteLimitOptionIsTheRunners) {
  const std::string dir = TempDir();
  std::vector<std::vector<u8>> pictures;
  for (const char* value : {"", "on", "off"}) {
    SCOPED_TRACE(value);
    const bool off = std::string(value) == "off";
    const std::string png = dir + "/limit" + value + ".png";
    Outcome ran = RunBinary(std::string("--no-save --no-sound --frames 10 ") + (off ? "--no-sprite-limit " : "") +
                            "--png " + png + " " + TestRom("sprite_limit"));
    ASSERT_EQ(ran.status, 0) << ran.err;
    unsigned w = 0, h = 0;
    const std::vector<u8> rgb = ReadPngRgb(png, w, h);

    Stop();
    fe = Frontend();
    if (*value) fe.options["corvane_sprite_limit"] = value;
    Start();
    ASSERT_TRUE(LoadFile(TestRom("sprite_limit")));
    Run(10);
    EXPECT_TRUE(FrontendPictureAsRgbOrRaw() == rgb);
    pictures.push_back(rgb);
  }
  EXPECT_TRUE(pictures[0] == pictures[1]);
  EXPECT_FALSE(pictures[1] == pictures[2]);
}

// The machine option is the runner's --machine, specified by default:
// tests/asm/exact_vbl_nmi.s measures the picture processor's timing, which
// the two machines keep differently, so their work RAM differs after the
// same frames.
TEST_F(LibretroCore, TheMachineOptionIsTheRunners) {
  const std::string dir = TempDir();
  std::vector<std::vector<u8>> rams;
  for (const char* value : {"", "specified", "exact"}) {
    SCOPED_TRACE(value);
    const std::string machine = *value ? value : "specified";
    const std::string dump = dir + "/ram-" + machine + ".bin";
    Outcome ran = RunBinary("--no-save --no-sound --frames 120 --machine " + machine + " --dump-ram " + dump + " " +
                            TestRom("exact_vbl_nmi"));
    ASSERT_EQ(ran.status, 0) << ran.err;
    const std::vector<u8> ram = ReadFileBytes(dump);
    ASSERT_EQ(ram.size(), 2048u + 8192u);

    Stop();
    fe = Frontend();
    if (*value) fe.options["corvane_machine"] = value;
    Start();
    ASSERT_TRUE(LoadFile(TestRom("exact_vbl_nmi")));
    Run(120);
    const std::vector<u8> work(ram.begin(), ram.begin() + 2048);
    EXPECT_TRUE(Memory(RETRO_MEMORY_SYSTEM_RAM) == work);
    rams.push_back(work);
  }
  EXPECT_TRUE(rams[0] == rams[1]);
  EXPECT_FALSE(rams[1] == rams[2]);
}

// A board 30 cartridge that saves into its own program flash: the memory the
// frontend keeps is the whole flash, and a flash given back after a load is
// the one the game finds.
TEST_F(LibretroCore, Board30FlashIsTheSaveMemory) {
  ASSERT_TRUE(LoadFile(TestRom("flash30")));
  const size_t size = Api.get_memory_size(RETRO_MEMORY_SAVE_RAM);
  ASSERT_EQ(size, image.size() - 16 + 8192);  // the program ROM (no pattern ROM), then the RAM at $6000
  Run(10);
  std::vector<u8> flash = Memory(RETRO_MEMORY_SAVE_RAM);
  std::vector<u8> work = Memory(RETRO_MEMORY_SYSTEM_RAM);
  EXPECT_EQ(work[0], 'N');
  EXPECT_EQ(work[1], 1);
  EXPECT_EQ(work[2], 1);
  EXPECT_EQ(std::string(flash.begin() + 0x8000, flash.begin() + 0x8002), "SV");
  EXPECT_EQ(flash[0x8002], 1);
  EXPECT_TRUE(std::equal(flash.begin() + 0x9000, flash.end() - 8192, image.begin() + 16 + 0x9000));

  Api.unload_game();
  ASSERT_TRUE(LoadFile(TestRom("flash30")));
  std::memcpy(Api.get_memory_data(RETRO_MEMORY_SAVE_RAM), flash.data(), flash.size());
  Run(10);
  work = Memory(RETRO_MEMORY_SYSTEM_RAM);
  EXPECT_EQ(work[0], 'F');
  EXPECT_EQ(work[1], 2);
  EXPECT_EQ(Memory(RETRO_MEMORY_SAVE_RAM)[0x8002], 2);
}

TEST_F(LibretroCore, LoadsByPathAndRefusesWhatIsNoCartridge) {
  retro_game_info game = {};
  game.path = "/nonexistent/game.nes";
  EXPECT_FALSE(Api.load_game(&game));
  const std::vector<u8> junk(100, 0x4E);
  EXPECT_FALSE(Load(junk));
  EXPECT_EQ(Api.serialize_size(), 0u);
  EXPECT_EQ(Api.get_memory_data(RETRO_MEMORY_SAVE_RAM), nullptr);
  Api.run();  // nothing loaded: nothing runs
  EXPECT_EQ(fe.frames, 0u);

  const std::string path = DemoCartridge();
  game.path = path.c_str();
  ASSERT_TRUE(loaded = Api.load_game(&game));
  Run(5);
  EXPECT_EQ(fe.frames, 5u);
}

}  // namespace
