// The runner's sound file: unsigned 8-bit mono PCM at 44100 Hz, as a WAV
// file, or as RF64 (the same with 64-bit sizes) when the run is long enough
// to pass the 4 GiB that a WAV header can count.
#pragma once

#include <string>

#include "core/machine.h"

struct sf_private_tag;

// The most sample bytes a plain WAV file holds: its RIFF size counts the
// header too, in 32 bits.
constexpr u64 kMaxWavDataBytes = 0xFFFFFFFFull - 256;

class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter();

  // Starts the file on fd, open for writing and seekable (the descriptor
  // stays the caller's); path is for messages. expectedSamples is the
  // length the run will have at most: past limit (a plain WAV file's most)
  // the file is RF64. False with a message when it cannot be started.
  bool Open(int fd, const std::string& path, u64 expectedSamples, std::string& error,
            u64 limit = kMaxWavDataBytes);
  // Appends samples (unsigned bytes, 128 = silence). A failed write is
  // remembered and reported by Close; so is a plain WAV file that would
  // pass its size limit (it then keeps the samples that fit).
  void Write(const u8* samples, size_t count);
  // Finishes the header for the samples written and closes; false when any
  // write failed.
  bool Close(std::string& error);
  bool IsOpen() const { return file_ != nullptr; }
  bool IsRf64() const { return rf64_; }
  // The file stopped at the size limit; what it holds is complete.
  bool LimitReached() const { return full_; }

 private:
  sf_private_tag* file_ = nullptr;
  std::string path_;
  std::string reason_;  // the library's words for a failed write
  u64 written_ = 0;
  u64 limit_ = kMaxWavDataBytes;
  bool rf64_ = false;
  bool failed_ = false;
  bool full_ = false;
};
