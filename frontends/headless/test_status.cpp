#include "frontends/headless/test_status.h"

namespace {

constexpr u8 kRunning = 0x80;
constexpr u8 kResetWanted = 0x81;
constexpr u8 kSignature[3] = {0xDE, 0xB0, 0x61};
constexpr size_t kTextAt = 4;

bool HasSignature(std::span<const u8> ram) {
  return ram.size() >= kTextAt && ram[1] == kSignature[0] && ram[2] == kSignature[1] && ram[3] == kSignature[2];
}

// The program's text as a terminal may show it: escape sequences (ESC [
// parameters, then a final byte from @ to ~) and other control bytes go.
std::string PrintableText(std::span<const u8> bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size() && bytes[i] != 0; i++) {
    u8 c = bytes[i];
    if (c == 0x1B) {
      if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
        i++;
        while (i + 1 < bytes.size() && bytes[i + 1] != 0 && !(bytes[i + 1] >= 0x40 && bytes[i + 1] <= 0x7E)) i++;
        if (i + 1 < bytes.size() && bytes[i + 1] != 0) i++;  // the final byte
      }
    } else if (c == '\n' || c == '\t' || (c >= 0x20 && c <= 0x7E)) {
      text += char(c);
    } else if (c > 0x7E) {
      text += '?';
    }
  }
  return text;
}

}  // namespace

TestStatus ReadTestStatus(std::span<const u8> ram) {
  TestStatus status;
  if (!HasSignature(ram)) return status;
  status.code = ram[0];
  status.verdict = ram[0] == kRunning       ? TestVerdict::kRunning
                   : ram[0] == kResetWanted ? TestVerdict::kResetWanted
                   : ram[0] == 0            ? TestVerdict::kPassed
                                            : TestVerdict::kFailed;
  status.text = PrintableText(ram.subspan(kTextAt));
  return status;
}

bool TestStatusFinal(std::span<const u8> ram) {
  return HasSignature(ram) && ram[0] != kRunning && ram[0] != kResetWanted;
}

int TestStatusExitCode(TestVerdict verdict) {
  switch (verdict) {
    case TestVerdict::kPassed: return 0;
    case TestVerdict::kFailed: return 1;
    default: return 3;
  }
}

std::string TestStatusLine(const TestStatus& status, u32 frames) {
  switch (status.verdict) {
    case TestVerdict::kPassed: return "result: passed";
    case TestVerdict::kFailed: return "result: failed with code " + std::to_string(status.code);
    case TestVerdict::kRunning:
      return "result: no verdict, still running after " + std::to_string(frames) + " frames";
    case TestVerdict::kResetWanted: return "result: no verdict, the program asks for the reset button";
    case TestVerdict::kNoSignature: break;
  }
  return "result: no verdict, no test status at $6000 (no DE B0 61 at $6001)";
}

int ReportTestStatus(std::span<const u8> ram, u32 frames, std::FILE* out) {
  TestStatus status = ReadTestStatus(ram);
  std::string report = status.text;
  if (!report.empty() && report.back() != '\n') report += '\n';
  report += TestStatusLine(status, frames) + "\n";
  std::fputs(report.c_str(), out);
  std::fflush(out);
  return TestStatusExitCode(status.verdict);
}
