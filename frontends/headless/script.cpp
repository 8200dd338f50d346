#include "frontends/headless/script.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <sstream>

namespace {

// The position is the bit number: A is 1, Start is 8, Right is 0x80. Reordering the names would
// change which buttons a script presses.
constexpr const char* kButtonNames[8] = {"A", "B", "Select", "Start", "Up", "Down", "Left", "Right"};

bool ParseFrame(const std::string& word, u32& frame) {
  // Ten digits are enough for any u32 and cannot overflow the u64, so the range needs testing only
  // once, after the loop.
  if (word.empty() || word.size() > 10) return false;
  u64 value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + u64(c - '0');
  }
  if (value > 0xFFFFFFFFu) return false;
  frame = u32(value);
  return true;
}

// Gives the names joined by '+' as one mask: "A+Right" is 0x01 | 0x80 = 0x81. A name given twice
// changes nothing. "A+" fails, because the part after the plus is empty.
bool ParseButtons(const std::string& word, u32& buttons, std::string& why) {
  buttons = 0;
  if (word == "-") return true;
  size_t start = 0;
  for (;;) {
    size_t plus = word.find('+', start);
    std::string name = word.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    u32 bit = ButtonBit(name);
    if (!bit) {
      why = name.empty() ? "empty button name in \"" + word + "\"" : "unknown button \"" + name + "\"";
      return false;
    }
    buttons |= bit;
    if (plus == std::string::npos) return true;
    start = plus + 1;
  }
}

}  // namespace

u32 ButtonBit(const std::string& name) {
  for (int k = 0; k < 8; k++) {
    if (strcasecmp(name.c_str(), kButtonNames[k]) == 0) return 1u << k;
  }
  if (strcasecmp(name.c_str(), "Reset") == 0) return kScriptReset;
  return 0;
}

bool ButtonScript::ResetPressedAt(u32 frame) const {
  if (!(ButtonsAt(frame) & kScriptReset)) return false;
  return frame == 0 || !(ButtonsAt(frame - 1) & kScriptReset);
}

// A step holds until the next one. With steps "10 A" and "20 -", frame 9 gives 0, frames 10 to 19
// give 1, and 0 follows from 20 on. The search finds the first step after the frame, so the one
// before it applies.
u32 ButtonScript::ButtonsAt(u32 frame) const {
  auto next = std::upper_bound(steps.begin(), steps.end(), frame,
                               [](u32 f, const ScriptStep& step) { return f < step.frame; });
  return next == steps.begin() ? 0 : std::prev(next)->buttons;
}

bool ParseButtonScript(const std::string& text, ButtonScript& script, std::string& error) {
  script.steps.clear();
  // A UTF-8 byte-order mark that an editor put at the start is no part of
  // the first line.
  const bool bom = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
  std::istringstream in(bom ? text.substr(3) : text);
  std::string line;
  for (int number = 1; std::getline(in, line); number++) {
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string frameWord, buttonWord, extra;
    if (!(words >> frameWord)) continue;  // blank or comment only
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(number) + ": " + why;
      script.steps.clear();
      return false;
    };
    ScriptStep step;
    if (!ParseFrame(frameWord, step.frame)) return fail("bad frame number \"" + frameWord + "\"");
    if (!(words >> buttonWord)) return fail("missing buttons after frame " + frameWord);
    if (words >> extra) return fail("unexpected \"" + extra + "\"");
    std::string why;
    if (!ParseButtons(buttonWord, step.buttons, why)) return fail(why);
    if (!script.steps.empty() && step.frame <= script.steps.back().frame) {
      return fail("frame " + frameWord + " does not follow frame " +
                  std::to_string(script.steps.back().frame));
    }
    script.steps.push_back(step);
  }
  return true;
}

bool LoadButtonScript(const std::string& path, ButtonScript& script, std::string& error) {
  script.steps.clear();
  // "-" is standard input. A script is read whole before the first frame,
  // so a pipe (a shell's "<(...)" too) cannot hold the run once it has
  // started. The open does not wait (a named pipe nobody has opened for
  // writing reads as empty); a device such as /dev/zero never ends and a
  // folder holds no text, so both are refused.
  const bool standardInput = path == "-";
  const std::string shown = standardInput ? "standard input" : path;
  int fd = standardInput ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                         : open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = "cannot read " + shown + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    error = "cannot read " + shown + ": " + std::strerror(errno);
    close(fd);
    return false;
  }
  const bool pipe = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
  if (!S_ISREG(st.st_mode) && !pipe && !(standardInput && isatty(fd))) {
    close(fd);
    error = "cannot read " + shown + ": not a regular file (" + (S_ISDIR(st.st_mode) ? "a folder" : "a device") +
            ")";
    return false;
  }
  // From here on the reads wait for the writer, to its end.
  if (!standardInput) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::string text;
  char buffer[65536];
  int readError = 0;
  bool tooLarge = false;
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      readError = errno;
      break;
    }
    if (got == 0) break;
    if (size_t(got) > kMaxScriptBytes - text.size()) {
      tooLarge = true;
      break;
    }
    text.append(buffer, size_t(got));
  }
  close(fd);
  if (readError) {
    error = "cannot read " + shown + ": " + std::strerror(readError);
    return false;
  }
  if (tooLarge) {
    error = "cannot read " + shown + ": larger than " + std::to_string(kMaxScriptBytes) + " bytes";
    return false;
  }
  if (!ParseButtonScript(text, script, error)) {
    error = shown + ": " + error;
    return false;
  }
  return true;
}
