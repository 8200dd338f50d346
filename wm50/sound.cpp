// The sound output device: eight buffers of one frame each on the wave
// output, their use counted by a semaphore (initial and maximum count 8)
// that the device's completion callback releases. The wait for a free
// buffer holds the emulation to the rate the device plays at.
//
// Closing is safe against a producer on the emulation thread: the close
// raises a flag, wakes a waiting producer (which then leaves without touching
// a buffer), waits until no producer is inside, returns the queued buffers
// from the device, closes it, and only then frees the buffers.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "apu/apu.h"
#include "core/frame.h"
#include "platform/semaphore.h"
#include "wm50/app.h"

namespace {

constexpr std::chrono::seconds kBufferWait{1};
constexpr u32 kMaxFrameSize = 44100;  // one second of samples

std::mutex DeviceMutex;  // serialises open and close
u32 FrameSize = 0;
u32 Rate = 0;
HWAVEOUT Device = nullptr;
u8* SampleBlock = nullptr;
WAVEHDR Headers[kSoundBuffers];
u32 HeaderIndex = 0;  // the producer's
std::unique_ptr<Semaphore> FreeBuffers;
std::atomic<bool> Closing{false};
std::atomic<bool> DeviceOpen{false};
std::atomic<bool> RealTime{false};
std::atomic<int> ProducersInside{0};
std::atomic<bool> Muted{false};
// The producer's: the last sample it gave the device (the level the device
// holds once it runs dry), and whether the next frame fades in from it.
u8 LastLevel = 128;  // silence is the middle of the range
bool FadeIn = false;

void BufferDone(HWAVEOUT, std::uint32_t message, std::uintptr_t instance, std::uintptr_t,
                   std::uintptr_t) {
  if (message == WOM_DONE) reinterpret_cast<Semaphore*>(instance)->Release();
}

void CloseLocked() {
  if (!Device && !SampleBlock && !FreeBuffers) return;
  Closing = true;
  DeviceOpen = false;
  if (FreeBuffers) FreeBuffers->Interrupt();
  while (ProducersInside.load() != 0) std::this_thread::yield();
  if (Device) {
    waveOutReset(Device);
    for (auto& h : Headers) waveOutUnprepareHeader(Device, &h, sizeof h);
    waveOutClose(Device);
    Device = nullptr;
  }
  delete[] SampleBlock;
  SampleBlock = nullptr;
  FreeBuffers.reset();
  RealTime = false;
}

struct ProducerScope {
  ProducerScope() { ProducersInside++; }
  ~ProducerScope() { ProducersInside--; }
};

}  // namespace

bool OpenSoundDevice() {
  std::lock_guard lock(DeviceMutex);
  // An open device is closed properly first (its semaphore is the one the
  // callback releases).
  CloseLocked();
  if (FrameSize == 0 || FrameSize > kMaxFrameSize || Rate == 0) return false;
  FreeBuffers = std::make_unique<Semaphore>(kSoundBuffers, kSoundBuffers);
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = Rate;
  format.wBitsPerSample = 8;
  format.nBlockAlign = u16(format.nChannels * format.wBitsPerSample / 8);
  format.nAvgBytesPerSec = format.nBlockAlign * Rate;
  format.cbSize = 18;
  if (waveOutOpen(&Device, WAVE_MAPPER, &format, BufferDone,
                  reinterpret_cast<std::uintptr_t>(FreeBuffers.get()),
                  CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
    Device = nullptr;
    FreeBuffers.reset();
    return false;
  }
  SampleBlock = new (std::nothrow) u8[size_t(kSoundBuffers) * FrameSize]();
  if (!SampleBlock) {
    waveOutClose(Device);
    Device = nullptr;
    FreeBuffers.reset();
    return false;
  }
  for (int i = 0; i < kSoundBuffers; i++) {
    Headers[i] = WAVEHDR{};
    Headers[i].lpData = SampleBlock + size_t(i) * FrameSize;
    Headers[i].dwBufferLength = FrameSize;
    waveOutPrepareHeader(Device, &Headers[i], sizeof(WAVEHDR));
  }
  HeaderIndex = 0;
  FadeIn = false;
  RealTime = WaveOutIsRealTime(Device);
  Closing = false;
  DeviceOpen = true;
  return true;
}

void CloseSoundDevice() {
  std::lock_guard lock(DeviceMutex);
  CloseLocked();
}

void SoundInterruptWait() {
  std::lock_guard lock(DeviceMutex);
  if (FreeBuffers) FreeBuffers->Interrupt();
}

bool SoundDeviceIsOpen() { return DeviceOpen.load(); }
bool SoundPacesEmulation() { return DeviceOpen.load() && RealTime.load() && !Muted.load(); }

void SetSoundMuted(bool muted) {
  if (Muted.exchange(muted) == muted) return;
  if (!muted) FadeIn = true;
}

bool SoundMuted() { return Muted.load(); }
u32 SoundFrameSize() { return FrameSize; }

namespace {
// Under DeviceMutex: the note not yet shown, and whether this failure has
// been told (until a device opens again).
std::string PendingNote;
bool FailureTold = false;
}  // namespace

std::atomic<u32> Volume{100};

namespace {
// Scales a frame's samples by the volume, about the silence at 128.
void ApplyVolume(u8* samples, u32 n) {
  int volume = int(Volume.load());
  if (volume >= 100) return;
  for (u32 i = 0; i < n; i++) samples[i] = u8(128 + (int(samples[i]) - 128) * volume / 100);
}
}  // namespace

bool SwitchSoundOn() {
  // Before the first cartridge there is nothing to open yet.
  if (SoundFrameSize() == 0) return false;
  if (OpenSoundDevice()) {
    std::lock_guard lock(DeviceMutex);
    FailureTold = false;
    PendingNote.clear();
    return true;
  }
  // No box: the picture goes on, silent and paced by the clock, and the
  // setting is not touched, so that a start with a working device has sound.
  std::string reason = waveOutLastError();
  if (reason.empty()) reason = "the sound device cannot be opened";
  std::lock_guard lock(DeviceMutex);
  if (!FailureTold) {
    FailureTold = true;
    PendingNote = "no sound: " + reason;
    std::fprintf(stderr, "corvane: no sound: %s\n", reason.c_str());
  }
  return false;
}

void ForgetSoundFailure() {
  std::lock_guard lock(DeviceMutex);
  FailureTold = false;
  PendingNote.clear();
}

std::string TakeSoundNote() {
  std::lock_guard lock(DeviceMutex);
  std::string note;
  note.swap(PendingNote);
  return note;
}

int AppSoundOpen(u32 samplesPerFrame, u32 rate) {
  {
    std::lock_guard lock(DeviceMutex);
    FrameSize = samplesPerFrame;
    Rate = rate;
  }
  if (Sound.load()) SwitchSoundOn();
  return 1;
}

void AppSoundClose() { CloseSoundDevice(); }

namespace {

// Waits for a free buffer and queues n samples that `fill` writes; false
// when the wait gave up (stop, pause, close, or a device that stopped
// returning buffers): nothing is queued then.
template <class Fill>
bool QueueBuffer(u32 n, Fill fill) {
  Semaphore::Wait got = FreeBuffers->Acquire(kBufferWait, [] {
    return Closing.load() || QuitFlag.load() != 0 || EmulationHaltPending();
  });
  if (got != Semaphore::Wait::Acquired || Closing.load()) return false;
  WAVEHDR& header = Headers[HeaderIndex];
  fill(header.lpData);
  if (n) LastLevel = header.lpData[n - 1];
  header.dwBufferLength = n;
  header.dwBytesRecorded = n;
  waveOutWrite(Device, &header, sizeof header);
  HeaderIndex = (HeaderIndex + 1) % kSoundBuffers;
  return true;
}

}  // namespace

void AppSoundWrite(u32 count, const u8* samples) {
  ProducerScope inside;
  // Muted, the device plays out what it has and then holds its last level.
  if (Closing.load() || !DeviceOpen.load() || Muted.load()) return;
  // While inside, the close waits for us: the semaphore and buffers stay.
  u32 n = count < FrameSize ? count : FrameSize;
  if (FadeIn) {
    FadeIn = false;
    // The device has run dry (or nearly): a cushion at the held level lets
    // it hold the pace again from the next frame on, without a jump.
    u8 level = LastLevel;
    for (int i = 0; i < kSoundBuffers - 2 && FreeBuffers->Count() > 2; i++) {
      if (!QueueBuffer(n, [&](u8* out) { std::memset(out, level, n); })) return;
    }
    QueueBuffer(n, [&](u8* out) {
      std::memcpy(out, samples, n);
      ApplyVolume(out, n);
      for (u32 i = 0; i < n; i++) out[i] = u8(level + (int(out[i]) - level) * int(i) / int(n));
    });
    return;
  }
  // Timed out (the device stopped returning buffers), or asked to stop,
  // pause or close: this frame's sound is dropped.
  QueueBuffer(n, [&](u8* out) {
    std::memcpy(out, samples, n);
    ApplyVolume(out, n);
  });
}
