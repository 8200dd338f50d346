// The machine as a WebAssembly module: C functions the page's JavaScript
// calls. The page owns the timing (one call per display refresh runs the
// frames that are due), the input devices, the sound output and the storage;
// this file is the host the machine sees, built like the other front ends on
// core/host.h and a cartridge session (core/session.h) whose frames the page
// runs one call at a time.
//
// Memory shared with the page: the cartridge image is copied by the page
// into a block it gets from malloc; the screen, the frame, the sound and the
// save file are static buffers here whose addresses the page reads once.
#include <emscripten/emscripten.h>

#include <cstdio>
#include <cstring>

#include "apu/apu.h"
#include "core/frame.h"
#include "core/host.h"
#include "core/machine.h"
#include "core/savefile.h"
#include "core/session.h"
#include "screen/pictures.h"
#include "screen/screen.h"
#include "ppu/ppu.h"

// The save slots and rewind of the page (the end of this file).
#include "core/rewind.h"
#include "core/state.h"

namespace {

// The handheld screen as the machine leaves it (5-6-5) and as the page's
// canvas takes it (RGBA bytes, alpha 255).
u16 Screen[kScreenWidth * kScreenHeight];
u32 ScreenRgba[kScreenWidth * kScreenHeight];
u32 FrameRgba[kFrameWidth * kFrameHeight];

// Mixed sound of the frames run since the page last took it. The page takes
// it after every few frames (at most 4); the sound of frames beyond this
// many is dropped.
constexpr u32 kSoundFrames = 16;
u8 Sound[kSamplesPerFrame * kSoundFrames];
u32 SoundCount;

// The pad bits the page last set for players 1 and 2 (bit 0 A ... bit 7 Right).
u32 Pad1, Pad2;
u32 FramesRun;
bool Loaded;

// Room for any save file the desktop would read: the longest decodable one
// spends three bytes on each byte of SaveRam.
constexpr u32 kSaveFileRoom = 1 + 3 * kSaveRamSize;
u8 SaveFile[kSaveFileRoom];

char ErrorText[1024];

inline u32 Rgba(u8 r, u8 g, u8 b) { return u32(r) | u32(g) << 8 | u32(b) << 16 | 0xFF000000u; }

void WebPresentFrame() {
  CopyFrameToScreen(reinterpret_cast<u8*>(Screen), int(sizeof(u16)), int(sizeof(u16)) * kScreenWidth);
}

void WebSampleButtons(u32* pad1, u32* pad2, u32* system) {
  *pad1 = Pad1 & 0xFF;
  *pad2 = Pad2 & 0xFF;
  *system = 0;
  FramesRun++;
}

int WebSoundOpen(u32, u32) { return 1; }

void WebSoundWrite(u32 count, const u8* samples) {
  if (count > kSamplesPerFrame) count = kSamplesPerFrame;
  if (SoundCount + count > sizeof Sound) return;
  std::memcpy(Sound + SoundCount, samples, count);
  SoundCount += count;
}

void WebErrorBox(const char* text) {
  std::snprintf(ErrorText, sizeof ErrorText, "%s", text);
  size_t n = std::strlen(ErrorText);
  while (n > 0 && (ErrorText[n - 1] == '\n' || ErrorText[n - 1] == '\r')) ErrorText[--n] = 0;
}

const HostOps kWebHost = {WebPresentFrame, WebSampleButtons, WebSoundOpen, WebSoundWrite, nullptr, WebErrorBox};

void Unload() {
  if (!Loaded) return;
  CloseSession();
  Loaded = false;
}

}  // namespace

extern "C" {

// Loads a cartridge image from memory and powers the machine on. The save
// RAM holds what the loader leaves (zeros, and the trainer where there is
// one); the page restores a stored save with cv_restore_save before the
// first frame. 0 on success, -1 with the reason in cv_error_text.
EMSCRIPTEN_KEEPALIVE int cv_load(const u8* data, u32 size) {
  Unload();
  SetHost(&kWebHost);
  ErrorText[0] = 0;
  std::memset(Screen, 0, sizeof Screen);
  SoundCount = 0;
  FramesRun = 0;
  Pad1 = Pad2 = 0;
  if (OpenSessionFromMemory(data, size) != 0) {
    // An unsupported board has already said so through the error box.
    if (!ErrorText[0]) std::snprintf(ErrorText, sizeof ErrorText, "%s", LoadErrorText(LastLoadError));
    return -1;
  }
  Loaded = true;
  return 0;
}

EMSCRIPTEN_KEEPALIVE void cv_unload() { Unload(); }

EMSCRIPTEN_KEEPALIVE const char* cv_error_text() { return ErrorText; }

EMSCRIPTEN_KEEPALIVE int cv_has_battery() { return Loaded && HasBattery ? 1 : 0; }

EMSCRIPTEN_KEEPALIVE int cv_mapper_number() { return MapperNumber; }

// Runs n frames, each up to and including its vertical-blank line, with the
// pad bits last set.
EMSCRIPTEN_KEEPALIVE void cv_run_frames(u32 n) {
  if (!Loaded) return;
  for (u32 i = 0; i < n; i++) RunFrame();
}

EMSCRIPTEN_KEEPALIVE u32 cv_frames_run() { return FramesRun; }

// The console's reset button (the page's "soft reset"): the running game
// starts again through its reset vector with its RAM and board kept; a
// reload is cv_load. Called between frames.
EMSCRIPTEN_KEEPALIVE void cv_soft_reset() {
  if (Loaded) SoftReset();
}

EMSCRIPTEN_KEEPALIVE void cv_set_pad(u32 bits) { Pad1 = bits & 0xFF; }
EMSCRIPTEN_KEEPALIVE void cv_set_pad2(u32 bits) { Pad2 = bits & 0xFF; }

// The handheld screen of the last drawn frame as RGBA, converted now: the
// page asks once per display refresh, however many frames ran.
EMSCRIPTEN_KEEPALIVE const u32* cv_screen_rgba() {
  for (int i = 0; i < kScreenWidth * kScreenHeight; i++) {
    u16 p = Screen[i];
    ScreenRgba[i] = Rgba(Widen5(p >> 11), Widen6((p >> 5) & 0x3F), Widen5(p & 0x1F));
  }
  return ScreenRgba;
}

// The whole 256 x 240 frame buffer as RGBA (what the runner's --png writes).
EMSCRIPTEN_KEEPALIVE const u32* cv_frame_rgba() {
  for (int i = 0; i < kFrameWidth * kFrameHeight; i++) {
    u16 p = FrameBuffer[i];
    FrameRgba[i] = Rgba(Widen5((p >> 10) & 0x1F), Widen5((p >> 5) & 0x1F), Widen5(p & 0x1F));
  }
  return FrameRgba;
}

// The mixed samples (unsigned 8-bit, 44100 Hz) of the frames run since the
// last call: cv_sound_count bytes at cv_sound; cv_sound_taken empties it.
EMSCRIPTEN_KEEPALIVE const u8* cv_sound() { return Sound; }
EMSCRIPTEN_KEEPALIVE u32 cv_sound_count() { return SoundCount; }
EMSCRIPTEN_KEEPALIVE void cv_sound_taken() { SoundCount = 0; }

EMSCRIPTEN_KEEPALIVE u8* cv_work_ram() { return WorkRam; }
EMSCRIPTEN_KEEPALIVE u8* cv_save_ram() { return SaveRam; }

// The save file buffer (cv_save_file_room bytes). cv_encode_save encodes
// the battery RAM in the save file format into it and returns the length.
// Whether the RAM has been stored is the page's to know: it counts as
// stored only once the browser's storage has completed the write.
EMSCRIPTEN_KEEPALIVE u8* cv_save_file() { return SaveFile; }
EMSCRIPTEN_KEEPALIVE u32 cv_save_file_room() { return kSaveFileRoom; }
EMSCRIPTEN_KEEPALIVE u32 cv_encode_save() { return u32(EncodeSaveRam(SaveRam, SaveFile)); }

// What the size bytes at cv_save_file are: 1 a clean save file of ours (the
// encoding decodes to exactly the battery RAM and ends with the data), 2 a
// raw battery RAM file of 8192 bytes as other emulators keep it (the
// runner's --import-sav), 0 neither.
EMSCRIPTEN_KEEPALIVE int cv_save_file_kind(u32 size) {
  if (size == 0 || size > kSaveFileRoom) return 0;
  static u8 decoded[kSaveRamSize];
  bool exact = false;
  DecodeSaveRam(SaveFile, size, decoded, &exact);
  if (exact) return 1;
  return size == kSaveRamSize ? 2 : 0;
}

// Restores the battery RAM from size bytes of a save file at cv_save_file,
// as the desktop does from the file beside the image: an empty file keeps
// what the loader left, a damaged one gives what decodes and zeros after.
EMSCRIPTEN_KEEPALIVE void cv_restore_save(u32 size) {
  if (size > kSaveFileRoom) size = kSaveFileRoom;
  if (size > 0) DecodeSaveRam(SaveFile, size, SaveRam);
}

}  // extern "C"

// ---- Machine states: the page's save slots and rewind -----------------------
//
// A state is taken and restored only between two frames, where the page's
// calls into the module always fall: the machine stands at the start of the
// vertical blank, its buttons for the next frame sampled. The page keeps the
// states (IndexedDB) and hands them in and out through blocks it gets from
// malloc.

extern "C" {

// The most bytes a state of the loaded cartridge takes; 0 with none loaded.
EMSCRIPTEN_KEEPALIVE u32 cv_state_capacity() { return Loaded ? u32(MachineStateCapacity()) : 0; }

// Writes the machine state into the room bytes at out; its length, or 0
// when no cartridge runs or the room is too small.
EMSCRIPTEN_KEEPALIVE u32 cv_save_state(u8* out, u32 room) {
  // Before the first frame the machine stands at power-on, not between
  // two frames: there is no state to take yet.
  if (!Loaded || !out || ScanLine != kVBlankLine) return 0;
  return u32(SaveMachineState(std::span<u8>(out, room)));
}

// Restores the state of size bytes at in: 0 when it was restored; -1 when
// it was refused, with the reason in cv_state_error_text and the machine
// going on as it was.
static int RestoreState(const u8* in, u32 size) {
  if (!Loaded) {
    std::snprintf(ErrorText, sizeof ErrorText, "no cartridge is loaded");
    return -1;
  }
  if (RestoreMachineState(std::span<const u8>(in, in ? size : 0)) != 0) {
    std::snprintf(ErrorText, sizeof ErrorText, "%s", StateErrorText());
    return -1;
  }
  SoundCount = 0;
  return 0;
}

EMSCRIPTEN_KEEPALIVE int cv_restore_state(const u8* in, u32 size) {
  if (RestoreState(in, size) != 0) return -1;
  // The game goes on from here: the rewind ring's newest state is the
  // machine as it stands again, and rewinding goes back across the load.
  RewindCapture();
  return 0;
}

// The same for the state the machine stood in before a cartridge image that
// did not load: the ring, which a load leaves alone, holds it as its newest
// state already, so rewinding goes on as if the failed load never happened.
EMSCRIPTEN_KEEPALIVE int cv_resume_state(const u8* in, u32 size) { return RestoreState(in, size); }

EMSCRIPTEN_KEEPALIVE const char* cv_state_error_text() { return ErrorText; }

// The 256 x 240 picture of the last frame (15-bit colour). No state holds
// it: it is the output of the frame before, which the page keeps beside a
// state so that a loaded state shows its picture at once. cv_show_frame puts
// what the page wrote back there on the handheld screen.
EMSCRIPTEN_KEEPALIVE u16* cv_frame_buffer() { return FrameBuffer; }
EMSCRIPTEN_KEEPALIVE u32 cv_frame_buffer_size() { return u32(sizeof FrameBuffer); }
EMSCRIPTEN_KEEPALIVE void cv_show_frame() { WebPresentFrame(); }

// Rewind: a ring of the states of the last `frames` frames in at most
// `budget` bytes, emptied; -1 when the memory cannot be had.
EMSCRIPTEN_KEEPALIVE int cv_rewind_start(u32 frames, u32 budget) {
  if (!Loaded) return -1;
  return RewindReset(frames, budget);
}

// Frees the ring (a cartridge that failed to load leaves none behind).
EMSCRIPTEN_KEEPALIVE void cv_rewind_stop() { RewindRelease(); }

// Runs n frames as cv_run_frames does, each followed by its state taken
// into the rewind ring, so the newest state in the ring is always the
// machine as it stands.
EMSCRIPTEN_KEEPALIVE void cv_run_kept_frames(u32 n) {
  if (!Loaded) return;
  for (u32 i = 0; i < n; i++) {
    RunFrame();
    RewindCapture();
  }
}

// One step back: the machine goes back to the state of one frame before
// and that frame's picture is drawn again. The ring holds the states
// ..., S(k-2), S(k-1), S(k) with S(k) the machine now; the picture of
// S(k-1) comes from running its frame again from S(k-2), which is then
// kept again below it. The replayed frame's sound is dropped. 0 on
// success; -1 when the ring holds no frame further back.
EMSCRIPTEN_KEEPALIVE int cv_rewind_step() {
  if (!Loaded || RewindDepth() < 3) return -1;
  for (int i = 0; i < 3; i++) {
    if (RewindStepBack() != 0) return -1;
  }
  RewindCapture();
  RunFrame();
  RewindCapture();
  SoundCount = 0;
  return 0;
}

// Frames the ring reaches back, and the bytes its differences take.
EMSCRIPTEN_KEEPALIVE u32 cv_rewind_depth() { return u32(RewindDepth()); }
EMSCRIPTEN_KEEPALIVE u32 cv_rewind_bytes() { return u32(RewindBytes()); }

}  // extern "C"
