// The test-status protocol of console test programs, read from battery RAM.
//
// A program that uses it keeps its state at $6000-$7FFF: $6000 holds $80
// while it runs, $81 when it wants the reset button pressed, and its result
// code once it has finished (0 passed, anything else failed); $6001-$6003
// hold DE B0 61 once the bytes are valid; a zero-terminated text, what the
// program also prints on its screen, starts at $6004.
#pragma once

#include <cstdio>
#include <span>
#include <string>

#include "core/machine.h"

enum class TestVerdict {
  kPassed,       // finished with result code 0
  kFailed,       // finished with another result code
  kRunning,      // $80: still at work
  kResetWanted,  // $81: waits for the reset button
  kNoSignature,  // DE B0 61 missing: the program does not use the protocol (yet)
};

struct TestStatus {
  TestVerdict verdict = TestVerdict::kNoSignature;
  u8 code = 0;       // the byte at $6000
  std::string text;  // from $6004, made printable
};

// Reads the status from the 8 KB at $6000-$7FFF (shorter spans are read as
// far as they go). The text loses terminal escape sequences and control
// bytes other than newline and tab; bytes above $7E become '?'. A text
// without terminator ends at the end of the span.
TestStatus ReadTestStatus(std::span<const u8> batteryRam);

// True once the program has its result (passed or failed); a reset request
// is not one, the runner presses the button and the program goes on.
bool TestStatusFinal(std::span<const u8> batteryRam);

// The exit status of corvane-headless --test-status: 0 passed, 1 failed,
// 3 no verdict.
int TestStatusExitCode(TestVerdict verdict);

// The closing line, e.g. "result: passed", "result: failed with code 3",
// "result: no verdict, still running after 6000 frames".
std::string TestStatusLine(const TestStatus& status, u32 frames);

// Prints the program's text (closed with a newline when it lacks one) and
// the closing line to `out`; gives TestStatusExitCode of the verdict.
int ReportTestStatus(std::span<const u8> batteryRam, u32 frames, std::FILE* out);
