// The wave output calls in front of the backend's device: argument checks and
// the header bookkeeping (prepared, queued, done).
#include <atomic>

#include "platform/backend.h"

// Checks arguments and tracks each header's flags before passing work to the device the backend
// opened. A header is prepared, written, marked done by the device and then unprepared. The handle
// owns its device, and both are freed once waveOutClose succeeds.
struct PlatformWaveOut {
  WaveDevice* device = nullptr;
};

namespace {

// One channel of 8 bits makes a block one byte, so bytes per second must equal the sample rate:
// 22050 for 22050 Hz. The pointer must not be null.
bool FormatSupported(const WAVEFORMATEX* f) {
  return f->wFormatTag == WAVE_FORMAT_PCM && f->nChannels == 1 && f->wBitsPerSample == 8 &&
         f->nBlockAlign == 1 && f->nSamplesPerSec >= 8000 && f->nSamplesPerSec <= 192000 &&
         f->nAvgBytesPerSec == f->nSamplesPerSec;
}

}  // namespace

std::uint32_t waveOutOpen(HWAVEOUT* device, std::uint32_t, const WAVEFORMATEX* format,
                          WaveOutProc callback, std::uintptr_t instance, std::uint32_t flags) {
  if (!device || !format || !callback || (flags & CALLBACK_FUNCTION) != CALLBACK_FUNCTION) {
    return MMSYSERR_INVALPARAM;
  }
  *device = nullptr;
  if (!FormatSupported(format)) return WAVERR_BADFORMAT;
  // Allocated before the backend opens, because the device needs the handle to pass to the
  // callback.
  auto* handle = new PlatformWaveOut;
  std::uint32_t result = Waves().Open(*format, callback, instance, handle, &handle->device);
  if (result != MMSYSERR_NOERROR || !handle->device) {
    delete handle;
    return result != MMSYSERR_NOERROR ? result : MMSYSERR_ERROR;
  }
  *device = handle;
  return MMSYSERR_NOERROR;
}

std::string waveOutLastError() { return Waves().LastError(); }

std::uint32_t waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, std::uint32_t size) {
  if (!device) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR) || !header->lpData) return MMSYSERR_INVALPARAM;
  header->dwFlags = (header->dwFlags & ~(WHDR_DONE | WHDR_INQUEUE)) | WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

std::uint32_t waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, std::uint32_t size) {
  if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  (void)device;
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

std::uint32_t waveOutWrite(HWAVEOUT device, WAVEHDR* header, std::uint32_t size) {
  if (!device) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  // Set before the device gets the header: its audio thread may finish the buffer before Write
  // returns, and a later change here could overwrite the done flag.
  header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  return device->device->Write(header);
}

std::uint32_t waveOutReset(HWAVEOUT device) {
  if (!device) return MMSYSERR_INVALHANDLE;
  return device->device->Reset();
}

std::uint32_t waveOutClose(HWAVEOUT device) {
  if (!device) return MMSYSERR_INVALHANDLE;
  // On failure, such as buffers still queued, the handle stays valid; waveOutReset returns the
  // buffers so that closing can be tried again.
  std::uint32_t result = device->device->Close();
  if (result != MMSYSERR_NOERROR) return result;
  delete device->device;
  delete device;
  return MMSYSERR_NOERROR;
}

bool WaveOutIsRealTime(HWAVEOUT device) { return device && device->device->IsRealTime(); }
