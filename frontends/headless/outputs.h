// The runner's output files: checked before the first frame, written to
// temporary files beside their places during the run, and renamed into
// place only when complete.
#pragma once

#include <string>

#include "core/atomic_file.h"
#include "frontends/headless/options.h"

// Whether two paths name the same file: by device and inode when both
// exist, else by their normalised paths (links followed, the folder made
// absolute).
bool SameFile(const std::string& a, const std::string& b);

// No output may be the cartridge, its save file, a file the run reads, or
// another output. False with one line naming the option and the file.
bool CheckOutputPaths(const RunnerOptions& options, std::string& error);

struct RunnerOutputs {
  AtomicFile png, screenPng, dumpRam, trace, wav, exportSav;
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
