// The runner's sound file: unsigned 8-bit mono PCM WAV at 44100 Hz.
#pragma once

#include <string>

#include "core/machine.h"

struct sf_private_tag;

class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter();

  // Creates the file; false with a message when it cannot be created.
  bool Open(const std::string& path, std::string& error);
  // Appends samples (unsigned bytes, 128 = silence). A failed write is
  // remembered and reported by Close.
  void Write(const u8* samples, size_t count);
  // Finishes the header and closes; false when any write failed.
  bool Close(std::string& error);
  bool IsOpen() const { return file_ != nullptr; }

 private:
  sf_private_tag* file_ = nullptr;
  std::string path_;
  bool failed_ = false;
};
