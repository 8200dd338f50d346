// The wave output device over SDL2 audio: unsigned 8-bit mono. The SDL
// callback (SDL's audio thread) takes samples from the queued buffers in
// order and reports each finished buffer through the wave callback. A device
// that cannot open fails with SDL's reason. The silent "dummy" driver (chosen
// through SDL_AUDIODRIVER) takes samples at a rate of its own, so it does not
// count as real time.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>

#include "platform/backend.h"
#include "platform/sdl_backend.h"

namespace {

class SdlWaveDevice : public WaveDevice {
 public:
  SdlWaveDevice(WaveOutProc callback, std::uintptr_t instance, HWAVEOUT handle)
      : callback_(callback), instance_(instance), handle_(handle) {}

  bool Open(const WAVEFORMATEX& format) {
    SDL_AudioSpec want{};
    want.freq = int(format.nSamplesPerSec);
    want.format = AUDIO_U8;
    want.channels = 1;
    want.samples = 1024;
    want.callback = &SdlWaveDevice::Fill;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    // No silent stand-in here: the player is told why there is no sound.
    if (device_ == 0) return false;
    const char* driver = SDL_GetCurrentAudioDriver();
    realTime_ = !(driver && std::strcmp(driver, "dummy") == 0);
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  std::uint32_t Write(WAVEHDR* header) override {
    SDL_LockAudioDevice(device_);
    queue_.push_back(header);
    SDL_UnlockAudioDevice(device_);
    return MMSYSERR_NOERROR;
  }

  std::uint32_t Reset() override {
    SDL_LockAudioDevice(device_);
    std::deque<WAVEHDR*> done;
    done.swap(queue_);
    position_ = 0;
    for (WAVEHDR* h : done) Finish(h);
    SDL_UnlockAudioDevice(device_);
    return MMSYSERR_NOERROR;
  }

  std::uint32_t Close() override {
    SDL_LockAudioDevice(device_);
    bool busy = !queue_.empty();
    SDL_UnlockAudioDevice(device_);
    if (busy) return WAVERR_STILLPLAYING;
    // Once this returns the callback has finished and never runs again.
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    return MMSYSERR_NOERROR;
  }

  bool IsRealTime() override { return realTime_; }

 private:
  void Finish(WAVEHDR* h) {
    h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    callback_(handle_, WOM_DONE, instance_, std::uintptr_t(h), 0);
  }

  // SDL's audio thread, with the device lock held.
  static void Fill(void* userdata, Uint8* stream, int length) {
    auto* self = static_cast<SdlWaveDevice*>(userdata);
    while (length > 0) {
      if (self->queue_.empty()) {
        // Nothing queued: hold the last level rather than jump to a silence
        // value of the device's own (a click).
        std::memset(stream, self->last_, size_t(length));
        return;
      }
      WAVEHDR* h = self->queue_.front();
      std::uint32_t available = h->dwBufferLength > self->position_
                                    ? h->dwBufferLength - self->position_
                                    : 0;
      std::uint32_t n = std::min<std::uint32_t>(available, std::uint32_t(length));
      if (n) {
        std::memcpy(stream, h->lpData + self->position_, n);
        self->last_ = stream[n - 1];
      }
      stream += n;
      length -= int(n);
      self->position_ += n;
      if (self->position_ >= h->dwBufferLength) {
        self->queue_.pop_front();
        self->position_ = 0;
        self->Finish(h);
      }
    }
  }

  WaveOutProc callback_;
  std::uintptr_t instance_;
  HWAVEOUT handle_;
  SDL_AudioDeviceID device_ = 0;
  bool realTime_ = true;
  std::deque<WAVEHDR*> queue_;  // under the device lock
  std::uint32_t position_ = 0;
  std::uint8_t last_ = 128;  // the machine's silence: the middle of the range
};

class SdlWaves : public WaveBackend {
 public:
  std::uint32_t Open(const WAVEFORMATEX& format, WaveOutProc callback, std::uintptr_t instance,
                     HWAVEOUT handle, WaveDevice** device) override {
    if (!audioReady_) {
      SdlPrepare();
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        lastError_ = SDL_GetError();
        return MMSYSERR_ERROR;
      }
      audioReady_ = true;
    }
    auto* d = new SdlWaveDevice(callback, instance, handle);
    if (!d->Open(format)) {
      lastError_ = SDL_GetError();
      delete d;
      return MMSYSERR_ERROR;
    }
    *device = d;
    return MMSYSERR_NOERROR;
  }

  std::string LastError() override { return lastError_; }

 private:
  bool audioReady_ = false;
  std::string lastError_;  // user-interface thread only, as every open
};

SdlWaves sdlWaves;

}  // namespace

WaveBackend* SdlWaveBackend() { return &sdlWaves; }
