#include "frontends/headless/wav.h"

#include <sndfile.h>

#include <cstring>

#include "apu/apu.h"

WavWriter::~WavWriter() {
  if (file_) sf_close(file_);
}

bool WavWriter::Open(int fd, const std::string& path, u64 expectedSamples, std::string& error, u64 limit) {
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  info.samplerate = int(kSampleRate);
  info.channels = 1;
  limit_ = limit;
  rf64_ = expectedSamples > limit;
  info.format = (rf64_ ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | SF_FORMAT_PCM_U8;
  file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
  if (!file_) {
    error = "cannot write " + path + ": " + sf_strerror(nullptr);
    return false;
  }
  path_ = path;
  written_ = 0;
  reason_.clear();
  failed_ = false;
  full_ = false;
  return true;
}

void WavWriter::Write(const u8* samples, size_t count) {
  if (!file_ || failed_ || count == 0) return;
  // A plain WAV header whose sizes wrapped would make the whole file
  // unreadable: the file ends at its limit and the run says so.
  if (!rf64_ && count > limit_ - written_) {
    count = size_t(limit_ - written_);
    full_ = failed_ = true;
    if (count == 0) return;
  }
  // Unsigned 8-bit is the WAV file's own sample format: the bytes go in as
  // they are.
  if (sf_write_raw(file_, samples, sf_count_t(count)) != sf_count_t(count)) {
    failed_ = true;
    full_ = false;
    reason_ = sf_strerror(file_);
  }
  written_ += count;
}

bool WavWriter::Close(std::string& error) {
  if (!file_) return true;
  bool ok = !failed_;
  if (sf_close(file_) != 0 && ok) {
    ok = false;
    reason_ = "the header cannot be finished";
  }
  file_ = nullptr;
  if (full_) {
    error = "cannot write " + path_ + " whole: the sound passed the 4 GiB a WAV file can hold; it keeps the first " +
            std::to_string(written_) + " samples";
  } else if (!ok) {
    error = "cannot write " + path_ + (reason_.empty() ? "" : ": " + reason_);
  }
  return ok;
}
