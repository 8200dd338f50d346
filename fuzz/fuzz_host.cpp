#include "fuzz/fuzz_host.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_FUZZ_ASAN 1
#endif
#ifdef CORVANE_FUZZ_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/state.h"

// Bounds of the program's static data (read-only data, data and bss), from
// the default linker script: where a board keeps memory of its own.
extern "C" char etext, end;

namespace {

u32 PadBits;
u32 FramesLeft;  // 0: never quit
volatile u32 SoundSink;

void QuietErrorBox(const char*) {}
void QuietPresentFrame() {
  if (FramesLeft) CheckWindows("at a presented frame");
}
void FuzzSampleButtons(u32* pad1, u32* pad2, u32* system) {
  // A fresh pattern every frame so that programs which poll the pads take
  // different paths.
  PadBits = PadBits * 1103515245u + 12345u;
  *pad1 = (PadBits >> 16) & 0xFF;
  *pad2 = (PadBits >> 24) & 0xFF;
  *system = 0;
  if (FramesLeft) {
    CheckWindows("at a button sample");
    CheckStateRoundTrip();
    if (--FramesLeft == 0) *system = 1;
  }
}
int QuietSoundOpen(u32, u32) { return 1; }
void ReadingSoundWrite(u32 count, const u8* samples) {
  if (count > 4096) FuzzFail("sound frame longer than 4096 samples", "SoundWrite");
  u32 sum = 0;
  for (u32 i = 0; i < count; i++) sum += samples[i];
  SoundSink = sum;
}
void QuietSoundClose() {}

bool Inside(const u8* p, size_t n, const u8* base, size_t size) {
  auto pv = reinterpret_cast<std::uintptr_t>(p);
  auto bv = reinterpret_cast<std::uintptr_t>(base);
  return base && pv >= bv && n <= size && pv - bv <= size - n;
}

bool InStaticMemory(const u8* p, size_t n) {
  auto lo = reinterpret_cast<std::uintptr_t>(&etext);
  auto hi = reinterpret_cast<std::uintptr_t>(&end);
  auto pv = reinterpret_cast<std::uintptr_t>(p);
  if (pv < lo || pv > hi || n > hi - pv) return false;
#ifdef CORVANE_FUZZ_ASAN
  // Outside every object of the program (the sanitizer's red zones).
  if (__asan_region_is_poisoned(const_cast<u8*>(p), n)) return false;
#endif
  return true;
}

bool PrgWindowValid(const u8* w) {
  return Inside(w, 0x2000, PrgRom, PrgRomSize()) || Inside(w, 0x2000, SaveRam, kSaveRamSize) ||
         InStaticMemory(w, 0x2000);
}

bool PpuWindowValid(const u8* w) {
  return Inside(w, 0x400, ChrRom, ChrRomSize()) || Inside(w, 0x400, PpuRam, kPpuRamSize) ||
         InStaticMemory(w, 0x400);
}

}  // namespace

void CheckStateRoundTrip() {
  static std::vector<u8> scratch;
  scratch.resize(2 * MachineStateCapacity());
  const long at = StateRoundTripMismatch(scratch);
  if (at == -2) {
    std::fprintf(stderr, "state refused: %s\n", StateErrorText());
    FuzzFail("a state the machine saved was refused", "at a button sample");
  }
  if (at >= 0) {
    std::fprintf(stderr, "first difference at byte %ld\n", at);
    FuzzFail("a restored state saves differently", "at a button sample");
  }
}

void QuitAfterFrames(u32 frames) { FramesLeft = frames; }

void InstallQuietHost(u32 padSeed) {
  PadBits = padSeed;
  FramesLeft = 0;
  HostOps ops = {QuietPresentFrame, FuzzSampleButtons, QuietSoundOpen, ReadingSoundWrite,
                 QuietSoundClose,   QuietErrorBox};
  SetHost(&ops);
}

void CheckWindows(const char* where) {
  for (u8* w : PrgWindow) {
    if (!PrgWindowValid(w)) FuzzFail("program window outside memory", where);
  }
  if (!PrgWindowValid(SramWindow)) FuzzFail("SramWindow outside memory", where);
  for (u8* w : PpuBank) {
    if (!PpuWindowValid(w)) FuzzFail("PpuBank outside memory", where);
  }
}

std::string MakeFuzzTempDir(const char* tag) {
  std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = base + "/corvane-fuzz-" + tag + "-XXXXXX";
  if (!mkdtemp(pattern.data())) FuzzFail("cannot make a temporary folder", "setup");
  static std::vector<std::string> made;
  if (made.empty()) {
    std::atexit([] {
      std::error_code ignored;
      for (const std::string& dir : made) std::filesystem::remove_all(dir, ignored);
    });
  }
  made.push_back(pattern);
  return pattern;
}
