// corvane_libretro: the machine as a libretro core, for the frontends players
// already use. The frontend calls retro_run once a frame; the core runs the
// cartridge session's frames one at a time in that call and hands back the
// picture, the sound and the battery RAM through the libretro interface.
//
// The frontend keeps the battery save itself (GAME.srm, the raw bytes of
// RETRO_MEMORY_SAVE_RAM): the session is opened without a save file. That
// memory is the 8 KB of battery RAM at $6000. On board 30 cartridges whose
// program lives in rewritable flash it is the whole flash as the game sees
// it (the image's program ROM size) followed by those 8 KB, so GAME.srm
// holds the flash itself rather than the desktop's file of changed sectors;
// the core keeps that copy in step with the machine after every frame and
// takes in what the frontend put there before the first.
#include <libretro.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "apu/apu.h"
#include "base/atomic_file.h"
#include "core/frame.h"
#include "core/host.h"
#include "core/machine.h"
#include "core/machine_choice.h"
#include "core/savefile.h"
#include "core/session.h"
#include "core/state.h"
#include "mappers/board_ram.h"
#include "ppu/ppu.h"
#include "screen/pictures.h"
#include "screen/screen.h"

namespace {

constexpr const char kLibraryName[] = "Corvane";
constexpr const char kLibraryVersion[] = "0.97";
// The largest image the core takes: far beyond any board's program and
// pattern ROM together.
constexpr size_t kMaxImageSize = 16u << 20;

retro_environment_t Environment = nullptr;
retro_video_refresh_t VideoRefresh = nullptr;
retro_audio_sample_t AudioSample = nullptr;
retro_audio_sample_batch_t AudioBatch = nullptr;
retro_input_poll_t InputPoll = nullptr;
retro_input_state_t InputState = nullptr;
retro_log_printf_t LogPrintf = nullptr;

enum class View : u8 { Console, Handheld };

// The options, in the frontend's list. The first value is the default.
constexpr const char kOptionView[] = "corvane_view";
constexpr const char kOptionSpriteLimit[] = "corvane_sprite_limit";
constexpr const char kOptionFrameSkip[] = "corvane_frame_skip";
constexpr const char kOptionMachine[] = "corvane_machine";
const retro_variable kVariables[] = {
    {kOptionView, "Picture view; console|handheld"},
    {kOptionSpriteLimit, "Sprite limit (eight a line, as on the console); on|off"},
    {kOptionFrameSkip, "Frame skip; off|1|2|3|4|5|6|7"},
    {kOptionMachine, "Machine (from the next load; exact: cycle by cycle); specified|exact"},
    {nullptr, nullptr},
};

struct Core {
  bool loaded = false;
  retro_pixel_format format = RETRO_PIXEL_FORMAT_0RGB1555;
  bool canDupe = false;
  View view = View::Console;
  u16 frameSkip = 0;
  bool presented = false;  // the frame just run was drawn
  u8* saveData = nullptr;  // what RETRO_MEMORY_SAVE_RAM shows
  size_t saveSize = 0;
  // Board 30 with flash: the flash and the RAM at $6000, one after the other.
  std::vector<u8> flashSave;
  size_t flashSize = 0;
  bool saveTakenIn = false;  // what the frontend stored is in the machine
  size_t stateSize = 0;
  // The handheld's screen memory (5-6-5), the picture in the frontend's
  // format, and the frame's sound as interleaved stereo.
  u16 screen[kScreenWidth * kScreenHeight] = {};
  u32 video[kFrameWidth * 320] = {};
  int16_t sound[kSamplesPerFrame * 2] = {};
  size_t soundFrames = 0;
};
Core Current;

void Log(retro_log_level level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Log(retro_log_level level, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (LogPrintf) {
    LogPrintf(level, "%s\n", text);
  } else if (level >= RETRO_LOG_WARN) {
    std::fprintf(stderr, "corvane_libretro: %s\n", text);
  }
}

// ---- Host hooks -------------------------------------------------------------------
void CorePresentFrame() {
  Current.presented = true;
  if (Current.view == View::Handheld) {
    CopyFrameToScreen(reinterpret_cast<u8*>(Current.screen), int(sizeof(u16)), int(sizeof(u16)) * kScreenWidth);
  }
}

u32 PadButtons(unsigned port) {
  // Bit order of the pad word: A, B, Select, Start, Up, Down, Left, Right.
  static constexpr unsigned kIds[8] = {
      RETRO_DEVICE_ID_JOYPAD_A,  RETRO_DEVICE_ID_JOYPAD_B,    RETRO_DEVICE_ID_JOYPAD_SELECT,
      RETRO_DEVICE_ID_JOYPAD_START, RETRO_DEVICE_ID_JOYPAD_UP, RETRO_DEVICE_ID_JOYPAD_DOWN,
      RETRO_DEVICE_ID_JOYPAD_LEFT, RETRO_DEVICE_ID_JOYPAD_RIGHT,
  };
  u32 buttons = 0;
  for (int bit = 0; bit < 8; bit++) {
    if (InputState(port, RETRO_DEVICE_JOYPAD, 0, kIds[bit])) buttons |= 1u << bit;
  }
  return buttons;
}

// The frame boundary: the buttons for the next frame, polled once.
void CoreSampleButtons(u32* pad1, u32* pad2, u32* system) {
  if (InputPoll) InputPoll();
  *pad1 = InputState ? PadButtons(0) : 0;
  *pad2 = InputState ? PadButtons(1) : 0;
  *system = 0;
}

int CoreSoundOpen(u32, u32) { return 1; }

void CoreSoundWrite(u32 count, const u8* samples) {
  if (count > kSamplesPerFrame) count = kSamplesPerFrame;
  // The frame's mix, unsigned 8-bit mono with 128 the silence, to signed
  // 16-bit on both sides.
  for (u32 i = 0; i < count; i++) {
    const int16_t s = int16_t((int(samples[i]) - 128) * 256);
    Current.sound[2 * i] = Current.sound[2 * i + 1] = s;
  }
  Current.soundFrames = count;
}

void CoreSoundClose() {}

void CoreErrorBox(const char* text) { Log(RETRO_LOG_ERROR, "%s", text); }

const HostOps kCoreHost = {CorePresentFrame, CoreSampleButtons, CoreSoundOpen,
                           CoreSoundWrite,   CoreSoundClose,    CoreErrorBox};

// ---- Options ------------------------------------------------------------------------
const char* OptionValue(const char* key) {
  retro_variable variable = {key, nullptr};
  if (!Environment || !Environment(RETRO_ENVIRONMENT_GET_VARIABLE, &variable)) return nullptr;
  return variable.value;
}

retro_game_geometry CurrentGeometry() {
  retro_game_geometry geometry = {};
  const bool handheld = Current.view == View::Handheld;
  geometry.base_width = handheld ? kScreenWidth : kFrameWidth;
  geometry.base_height = handheld ? kScreenHeight : kFrameHeight;
  geometry.max_width = kFrameWidth;
  geometry.max_height = kScreenHeight;
  geometry.aspect_ratio = handheld ? float(kScreenWidth) / float(kScreenHeight) : 4.0f / 3.0f;
  return geometry;
}

void ReadOptions(bool announce) {
  const View before = Current.view;
  const char* view = OptionValue(kOptionView);
  Current.view = view && std::strcmp(view, "handheld") == 0 ? View::Handheld : View::Console;
  const char* limit = OptionValue(kOptionSpriteLimit);
  SpriteLimit = !(limit && std::strcmp(limit, "off") == 0);
  const char* skip = OptionValue(kOptionFrameSkip);
  Current.frameSkip = 0;
  if (skip && skip[0] >= '1' && skip[0] <= '7' && skip[1] == '\0') Current.frameSkip = u16(skip[0] - '0');
  FrameSkip = Current.frameSkip;
  if (Current.frameSkip == 0) FrameSkipCount = 0;
  if (announce && before != Current.view && Environment) {
    retro_game_geometry geometry = CurrentGeometry();
    Environment(RETRO_ENVIRONMENT_SET_GEOMETRY, &geometry);
  }
}

// ---- Picture ------------------------------------------------------------------------
// The picture of the view in the frontend's pixel format; gives the pitch.
size_t ConvertPicture(unsigned width, unsigned height) {
  const bool handheld = Current.view == View::Handheld;
  const size_t count = size_t(width) * height;
  if (Current.format == RETRO_PIXEL_FORMAT_XRGB8888) {
    u32* out = Current.video;
    for (size_t i = 0; i < count; i++) {
      u32 r, g, b;
      if (handheld) {
        const u16 p = Current.screen[i];
        r = Widen5(p >> 11), g = Widen6((p >> 5) & 0x3F), b = Widen5(p & 0x1F);
      } else {
        const u16 p = FrameBuffer[i];
        r = Widen5((p >> 10) & 0x1F), g = Widen5((p >> 5) & 0x1F), b = Widen5(p & 0x1F);
      }
      out[i] = (r << 16) | (g << 8) | b;
    }
    return width * sizeof(u32);
  }
  u16* out = reinterpret_cast<u16*>(Current.video);
  if (Current.format == RETRO_PIXEL_FORMAT_RGB565) {
    if (handheld) {
      std::memcpy(out, Current.screen, count * sizeof(u16));
    } else {
      for (size_t i = 0; i < count; i++) {
        const u16 p = FrameBuffer[i];
        out[i] = u16(((p & 0x7FE0) << 1) | (p & 0x1F));
      }
    }
  } else {  // 0RGB1555
    for (size_t i = 0; i < count; i++) {
      if (handheld) {
        const u16 p = Current.screen[i];
        out[i] = u16(((p >> 1) & 0x7FE0) | (p & 0x1F));
      } else {
        out[i] = u16(FrameBuffer[i] & 0x7FFF);
      }
    }
  }
  return width * sizeof(u16);
}

void SendPicture() {
  const retro_game_geometry geometry = CurrentGeometry();
  if (!Current.presented && Current.canDupe) {
    VideoRefresh(nullptr, geometry.base_width, geometry.base_height, 0);
    return;
  }
  // A skipped frame without duping sends the last picture again.
  const size_t pitch = ConvertPicture(geometry.base_width, geometry.base_height);
  VideoRefresh(Current.video, geometry.base_width, geometry.base_height, pitch);
}

// ---- Memories -------------------------------------------------------------------------
// The battery's memory as the frontend keeps it.
void NoteSaveMemory() {
  Current.saveData = nullptr;
  Current.saveSize = 0;
  Current.flashSize = 0;
  Current.flashSave.clear();
  Current.saveTakenIn = false;
  if (MapperNumber == 30 && BoardSave) {
    Current.flashSize = PrgRomSize();
    Current.flashSave.resize(Current.flashSize + kSaveRamSize);
    Current.saveData = Current.flashSave.data();
    Current.saveSize = Current.flashSave.size();
  } else if (HasBattery) {
    Current.saveData = SaveRam;
    Current.saveSize = kSaveRamSize;
  }
}

// The board 30 copy from the machine, and into it.
void PublishFlashSave() {
  if (Current.flashSave.empty()) return;
  std::memcpy(Current.flashSave.data(), Mapper30Flash().data(), Current.flashSize);
  std::memcpy(Current.flashSave.data() + Current.flashSize, SaveRam, kSaveRamSize);
}

void TakeInFlashSave() {
  Current.saveTakenIn = true;
  if (Current.flashSave.empty()) return;
  std::memcpy(Mapper30Flash().data(), Current.flashSave.data(), Current.flashSize);
  std::memcpy(SaveRam, Current.flashSave.data() + Current.flashSize, kSaveRamSize);
}

bool OpenImage(const std::vector<u8>& image) {
  if (OpenSessionFromMemory(image.data(), image.size()) != 0) {
    Log(RETRO_LOG_ERROR, "the cartridge cannot be loaded: %s", LastLoadErrorText().c_str());
    return false;
  }
  NoteSaveMemory();
  PublishFlashSave();
  SaveRamWritten = 0;
  Current.stateSize = MachineStateCapacity();
  FrameSkip = Current.frameSkip;
  FrameSkipCount = 0;
  return true;
}

void SetInputDescriptors() {
  static const retro_input_descriptor kDescriptors[] = {
#define CORVANE_PAD(port)                                                                      \
  {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_LEFT, "D-Pad Left"},                   \
      {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_UP, "D-Pad Up"},                   \
      {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_DOWN, "D-Pad Down"},               \
      {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_RIGHT, "D-Pad Right"},             \
      {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_B, "B"},                           \
      {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_A, "A"},                           \
      {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_SELECT, "Select"},                 \
      {port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_START, "Start"}
      CORVANE_PAD(0), CORVANE_PAD(1),
#undef CORVANE_PAD
      {0, 0, 0, 0, nullptr},
  };
  Environment(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS, const_cast<retro_input_descriptor*>(kDescriptors));
}

// The whole state's length, from its body length (a state in a buffer of
// the fixed serialize size is followed by zeros).
constexpr size_t kStatePrefix = 4 + 2 + 2 + 8 + 4;
size_t StateLength(const u8* data, size_t size) {
  if (size < kStatePrefix + 4) return 0;
  const u32 body = u32(data[16]) | u32(data[17]) << 8 | u32(data[18]) << 16 | u32(data[19]) << 24;
  const size_t length = kStatePrefix + size_t(body) + 4;
  return length <= size ? length : 0;
}

}  // namespace

// ---- The libretro interface ---------------------------------------------------------------
RETRO_API unsigned retro_api_version(void) { return RETRO_API_VERSION; }

RETRO_API void retro_set_environment(retro_environment_t cb) {
  Environment = cb;
  bool noGame = false;
  cb(RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, &noGame);
  cb(RETRO_ENVIRONMENT_SET_VARIABLES, const_cast<retro_variable*>(kVariables));
  static const retro_controller_description kPads[] = {{"Controller", RETRO_DEVICE_JOYPAD}};
  static const retro_controller_info kPorts[] = {{kPads, 1}, {kPads, 1}, {nullptr, 0}};
  cb(RETRO_ENVIRONMENT_SET_CONTROLLER_INFO, const_cast<retro_controller_info*>(kPorts));
  retro_log_callback log = {};
  LogPrintf = cb(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &log) ? log.log : nullptr;
}

RETRO_API void retro_set_video_refresh(retro_video_refresh_t cb) { VideoRefresh = cb; }
RETRO_API void retro_set_audio_sample(retro_audio_sample_t cb) { AudioSample = cb; }
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t cb) { AudioBatch = cb; }
RETRO_API void retro_set_input_poll(retro_input_poll_t cb) { InputPoll = cb; }
RETRO_API void retro_set_input_state(retro_input_state_t cb) { InputState = cb; }

RETRO_API void retro_init(void) { SetHost(&kCoreHost); }

RETRO_API void retro_deinit(void) {
  if (Current.loaded) AbandonSession();
  Current.loaded = false;
  SpriteLimit = true;
  ChosenMachine = MachineKind::Specified;
  SetHost(nullptr);
}

RETRO_API void retro_get_system_info(retro_system_info* info) {
  std::memset(info, 0, sizeof *info);
  info->library_name = kLibraryName;
  info->library_version = kLibraryVersion;
  info->valid_extensions = "nes";
  info->need_fullpath = false;
  info->block_extract = false;
}

RETRO_API void retro_get_system_av_info(retro_system_av_info* info) {
  std::memset(info, 0, sizeof *info);
  info->geometry = CurrentGeometry();
  // The machine's frame carries 735 samples at 44100 Hz: 60 frames a second.
  info->timing.fps = double(kSampleRate) / double(kSamplesPerFrame);
  info->timing.sample_rate = double(kSampleRate);
}

RETRO_API void retro_set_controller_port_device(unsigned, unsigned) {}

RETRO_API void retro_reset(void) {
  if (!Current.loaded) return;
  // The console's reset button, between two frames: memories, the battery
  // and the board stay.
  if (!Current.saveTakenIn) TakeInFlashSave();
  SoftReset();
  PublishFlashSave();
}

RETRO_API bool retro_load_game(const retro_game_info* game) {
  if (Current.loaded) retro_unload_game();
  if (!game) return false;
  std::vector<u8> image;
  if (game->data && game->size > 0) {
    const u8* bytes = static_cast<const u8*>(game->data);
    image.assign(bytes, bytes + game->size);
  } else if (game->path) {
    const int why = ReadWholeFile(game->path, kMaxImageSize, image);
    if (why != 0) {
      Log(RETRO_LOG_ERROR, "cannot read %s: %s", game->path, ReadFileReason(why).c_str());
      return false;
    }
  } else {
    return false;
  }

  retro_pixel_format format = RETRO_PIXEL_FORMAT_XRGB8888;
  if (!Environment(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
    format = RETRO_PIXEL_FORMAT_RGB565;
    if (!Environment(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) format = RETRO_PIXEL_FORMAT_0RGB1555;
  }
  Current.format = format;
  bool dupe = false;
  Current.canDupe = Environment(RETRO_ENVIRONMENT_GET_CAN_DUPE, &dupe) && dupe;
  SetInputDescriptors();
  ReadOptions(false);
  // The machine is chosen for the whole session: a change of the option
  // takes effect at the next load (a state records its machine).
  const char* machine = OptionValue(kOptionMachine);
  if (!machine || !ParseMachineName(machine, ChosenMachine)) ChosenMachine = MachineKind::Specified;

  SetHost(&kCoreHost);
  Current.loaded = OpenImage(image);
  return Current.loaded;
}

RETRO_API bool retro_load_game_special(unsigned, const retro_game_info*, size_t) { return false; }

RETRO_API void retro_unload_game(void) {
  if (Current.loaded) AbandonSession();
  Current.loaded = false;
  Current.saveData = nullptr;
  Current.saveSize = 0;
  Current.flashSave.clear();
  Current.flashSize = 0;
  Current.stateSize = 0;
}

RETRO_API unsigned retro_get_region(void) { return RETRO_REGION_NTSC; }

RETRO_API void retro_run(void) {
  bool updated = false;
  if (Environment && Environment(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &updated) && updated) ReadOptions(true);
  if (!Current.loaded) return;
  // The frontend puts the stored save into the memory between the load and
  // the first frame.
  if (!Current.saveTakenIn) TakeInFlashSave();
  Current.presented = false;
  Current.soundFrames = 0;
  RunChosenFrame();
  if (SaveRamWritten) {
    SaveRamWritten = 0;
    PublishFlashSave();
  }
  SendPicture();
  if (Current.soundFrames > 0) {
    if (AudioBatch) {
      AudioBatch(Current.sound, Current.soundFrames);
    } else if (AudioSample) {
      for (size_t i = 0; i < Current.soundFrames; i++) AudioSample(Current.sound[2 * i], Current.sound[2 * i + 1]);
    }
  }
}

RETRO_API size_t retro_serialize_size(void) { return Current.loaded ? Current.stateSize : 0; }

RETRO_API bool retro_serialize(void* data, size_t size) {
  if (!Current.loaded || size < Current.stateSize) return false;
  u8* out = static_cast<u8*>(data);
  const size_t length = SaveMachineState(std::span<u8>(out, Current.stateSize));
  if (length == 0) return false;
  // Every state of the cartridge has the one size the frontend was given.
  std::memset(out + length, 0, Current.stateSize - length);
  return true;
}

RETRO_API bool retro_unserialize(const void* data, size_t size) {
  if (!Current.loaded) return false;
  const u8* in = static_cast<const u8*>(data);
  const size_t length = StateLength(in, size);
  if (length == 0 || RestoreMachineState(std::span<const u8>(in, length)) != 0) {
    Log(RETRO_LOG_WARN, "the state cannot be loaded: %s",
        length == 0 ? "the state is truncated or damaged" : StateErrorText());
    return false;
  }
  Current.saveTakenIn = true;
  PublishFlashSave();
  return true;
}

RETRO_API void retro_cheat_reset(void) {}
RETRO_API void retro_cheat_set(unsigned, bool, const char*) {}

RETRO_API void* retro_get_memory_data(unsigned id) {
  if (!Current.loaded) return nullptr;
  switch (id) {
    case RETRO_MEMORY_SAVE_RAM:
      return Current.saveData;
    case RETRO_MEMORY_SYSTEM_RAM:
      return WorkRam;
    default:
      return nullptr;
  }
}

RETRO_API size_t retro_get_memory_size(unsigned id) {
  if (!Current.loaded) return 0;
  switch (id) {
    case RETRO_MEMORY_SAVE_RAM:
      return Current.saveSize;
    case RETRO_MEMORY_SYSTEM_RAM:
      return kWorkRamSize;
    default:
      return 0;
  }
}
