// The runner's files: its outputs, checked before the first frame, written to
// temporary files beside their places during the run, and renamed into
// place only when complete; and the raw battery RAM file it imports.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "frontends/headless/options.h"

// Whether two paths name the same file: by device and inode when both
// exist, else by their normalised paths (links followed, the folder made
// absolute).
bool SameFile(const std::string& a, const std::string& b);

// No output may be the cartridge, its save file or one of the save's
// backups, a file the run reads, or another output. False with one line
// naming the option and the file.
bool CheckOutputPaths(const RunnerOptions& options, std::string& error);

// The open outputs, one place for each row of kRunnerOptions (those of the
// outputs given are used).
struct RunnerOutputs {
  std::array<AtomicFile, kRunnerOptionCount> files;
  // The file of the output option whose path field this is.
  AtomicFile& Of(std::string RunnerOptions::*path);
};

// Opens the temporary file of every output given, so that a missing or
// read-only folder fails at once. False with a message (the outputs opened
// so far are discarded).
bool OpenRunnerOutputs(const RunnerOptions& options, RunnerOutputs& outputs, std::string& error);
// Writes bytes as the whole of one output and renames it into place.
bool FinishOutput(AtomicFile& file, const std::string& path, const void* data, size_t size, std::string& error);
// Renames an output whose contents are written into place.
bool CommitOutput(AtomicFile& file, const std::string& path, std::string& error);
void DiscardRunnerOutputs(RunnerOutputs& outputs);

// Reads a raw battery RAM file as other emulators keep it: a regular file of
// exactly 8192 bytes. Anything else is refused with a message (its size
// when that is what is wrong).
bool ReadRawBatteryFile(const std::string& path, std::vector<u8>& ram, std::string& error);

// Reads a machine state file (--load-state): a regular file of at most
// kMaxStateFileSize bytes.
constexpr size_t kMaxStateFileSize = size_t(4) << 20;
bool ReadStateFile(const std::string& path, std::vector<u8>& state, std::string& error);
