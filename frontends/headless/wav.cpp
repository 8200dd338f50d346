#include "frontends/headless/wav.h"

#include <sndfile.h>

#include <cstring>

#include "apu/apu.h"

WavWriter::~WavWriter() {
  if (file_) sf_close(file_);
}

bool WavWriter::Open(const std::string& path, std::string& error) {
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  info.samplerate = int(kSampleRate);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
  file_ = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file_) {
    error = "cannot write " + path + ": " + sf_strerror(nullptr);
    return false;
  }
  path_ = path;
  failed_ = false;
  return true;
}

void WavWriter::Write(const u8* samples, size_t count) {
  if (!file_ || failed_ || count == 0) return;
  // Unsigned 8-bit is the WAV file's own sample format: the bytes go in as
  // they are.
  if (sf_write_raw(file_, samples, sf_count_t(count)) != sf_count_t(count)) failed_ = true;
}

bool WavWriter::Close(std::string& error) {
  if (!file_) return true;
  bool ok = !failed_;
  if (sf_close(file_) != 0) ok = false;
  file_ = nullptr;
  if (!ok) error = "cannot write " + path_;
  return ok;
}
