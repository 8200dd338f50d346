// Display output and button input: opening the display memory and the
// buttons, the frame copy, and the once-a-frame button sample (which is also
// where a paused emulation thread halts, and where the frame clock keeps 60
// frames a second when nothing else does).
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include "base/atomic_file.h"
#include "core/frame.h"
#include "core/host.h"
#include "screen/pictures.h"
#include "screen/screen.h"
#include "ppu/ppu.h"
#include "wm50/app.h"

u32 KeyMap[9];
u32 KeyMap2[8];
u32 TurboKeys[2][2];
const u32 kDefaultFunctionKeys[kFunctionKeyCount] = {
    kSaveStateKey, kLoadStateKey, kRewindKey, kFastForwardKey, kPauseKey, kScreenshotKey,
    kFullscreenKey, kFrameAdvanceKey,
};
u32 FunctionKeys[kFunctionKeyCount] = {
    kSaveStateKey, kLoadStateKey, kRewindKey, kFastForwardKey, kPauseKey, kScreenshotKey,
    kFullscreenKey, kFrameAdvanceKey,
};
std::atomic<u32> View{kViewHandheld};
std::atomic<u32> WideAspect{0};
std::atomic<u32> Smooth{0};
std::atomic<u32> Scanlines{0};
u32 PadBindings[2][8][kPadBindingsPerButton];
GXDisplayProperties DisplayProperties;
std::atomic<std::uint64_t> FramesSampled{0};

namespace {
std::atomic<bool> SoftResetWanted{false};
}  // namespace

void RequestSoftReset() { SoftResetWanted = true; }

namespace {

constexpr std::chrono::nanoseconds kFramePeriod{16'666'667};
// Further behind than this, the clock starts afresh instead of catching up.
constexpr std::chrono::milliseconds kMaxLag{100};

std::atomic<bool> PacingOn{false};
std::atomic<bool> ClockRestart{true};
std::atomic<std::int64_t> ClockPeriod{0};  // nanoseconds; 0 when it did not wait
std::chrono::steady_clock::time_point NextFrame;  // emulation thread only

void Refuse(const char* text) { MessageBox(MainWindow, Tr(text), kAppTitle, BoxIcon::Warning); }

// One frame's look at the keys: each key is queried once, so that a key
// bound to two functions (and its "pressed since" mark) serves both.
class KeySample {
 public:
  bool Down(u32 code) {
    if (!IsValidKeyCode(code)) return false;
    for (int i = 0; i < count_; i++) {
      if (codes_[i] == code) return down_[i];
    }
    bool down = (GetAsyncKeyState(code) & 0x8001) != 0;
    if (count_ < kMax) {
      codes_[count_] = code;
      down_[count_] = down;
      count_++;
    }
    return down;
  }

 private:
  static constexpr int kMax = 9 + 8 + 4 + 2 * 8 * kPadBindingsPerButton;
  u32 codes_[kMax];
  bool down_[kMax];
  int count_ = 0;
};

bool IsControllerCode(u32 code, int slot) {
  return code >= ControllerButtonCode(slot, 0) && code < ControllerButtonCode(slot + 1, 0);
}

u32 PadBits(KeySample& keys, int pad) {
  u32 bits = 0;
  for (int k = 0; k < 8; k++) {
    // A key dialog bound a button of the pad's own controller here: it takes
    // the place of the standard binding.
    if (IsControllerCode(pad == 0 ? KeyMap[k] : KeyMap2[k], pad)) continue;
    for (u32 code : PadBindings[pad][k]) {
      if (keys.Down(code)) bits |= 1u << k;
    }
  }
  return bits;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Rewind and fast-forward mute the sound, so the clock paces them: rewind at
// 60 frames a second, fast-forward at kFastForwardSpeed times that (or as
// fast as the machine goes, when that is slower).
void PaceFrame(PlayMode mode) {
  if (!PacingOn.load() || SoundPacesEmulation()) {
    ClockRestart = true;
    ClockPeriod = 0;
    return;
  }
  auto period = mode == PlayMode::FastForward ? kFramePeriod / kFastForwardSpeed : kFramePeriod;
  if (ClockPeriod.exchange(period.count()) != period.count()) ClockRestart = true;
  auto now = std::chrono::steady_clock::now();
  if (ClockRestart.exchange(false) || now > NextFrame + kMaxLag) NextFrame = now;
  NextFrame += period;
  std::this_thread::sleep_until(NextFrame);
}

}  // namespace

bool OpenDisplayAndInput() {
  if (!GXOpenDisplay(MainWindow, GX_FULLSCREEN)) {
    Refuse("GXOpenDisplayエラー");
    return false;
  }
  DisplayProperties = GXGetDisplayProperties();
  if (DisplayProperties.cxWidth != u32(kScreenWidth) ||
      DisplayProperties.cyHeight != u32(kScreenHeight)) {
    Refuse("使用できない画面モードです");
    return false;
  }
  if (DisplayProperties.cBPP != 16 || !(DisplayProperties.ffFormat & kfDirect565)) {
    Refuse("使用できない画面モードです");
    return false;
  }
  if (!GXOpenInput()) {
    Refuse("GXOpenInputエラー");
    return false;
  }
  GXKeyList keys = GXGetDefaultKeys(GX_NORMALKEYS_PORTRAIT);
  KeyMap[0] = u32(keys.vkA);
  KeyMap[1] = u32(keys.vkB);
  KeyMap[2] = u32(keys.vkStart);  // Select sits on the platform's Start key
  KeyMap[3] = u32(keys.vkC);      // and Start on its button C
  KeyMap[4] = u32(keys.vkUp);
  KeyMap[5] = u32(keys.vkDown);
  KeyMap[6] = u32(keys.vkLeft);
  KeyMap[7] = u32(keys.vkRight);
  KeyMap[8] = 0;
  SetDefaultPadBindings();
  LoadSettings();
  return true;
}

void SetDefaultPadBindings() {
  for (int pad = 0; pad < 2; pad++) {
    auto& b = PadBindings[pad];
    b[0][0] = ControllerButtonCode(pad, kPadEast);   // A
    b[1][0] = ControllerButtonCode(pad, kPadSouth);  // B
    b[2][0] = ControllerButtonCode(pad, kPadBack);   // Select
    b[3][0] = ControllerButtonCode(pad, kPadStart);  // Start
    b[4][0] = ControllerButtonCode(pad, kPadUp);
    b[5][0] = ControllerButtonCode(pad, kPadDown);
    b[6][0] = ControllerButtonCode(pad, kPadLeft);
    b[7][0] = ControllerButtonCode(pad, kPadRight);
    for (int k = 0; k < 4; k++) b[k][1] = 0;
    b[4][1] = ControllerAxisCode(pad, kAxisLeftY, false);
    b[5][1] = ControllerAxisCode(pad, kAxisLeftY, true);
    b[6][1] = ControllerAxisCode(pad, kAxisLeftX, false);
    b[7][1] = ControllerAxisCode(pad, kAxisLeftX, true);
  }
}

void ApplyView(bool resize) {
  bool console = View.load() == kViewConsole;
  DisplayLayout layout = console ? DisplayLayout::Console : DisplayLayout::Handheld;
  GXSetLayout(layout);
  SetWindowLayout(MainWindow, layout, WideAspect.load() != 0, resize);
  SetWindowPictureStyle(MainWindow, Smooth.load() != 0, Scanlines.load() != 0);
}

void AppPresentFrame() {
  auto* screen = static_cast<u8*>(GXBeginDraw());
  if (!screen) return;
  if (GXGetLayout() == DisplayLayout::Console) {
    // The whole picture, every column, 15-bit colour to 5-6-5 as the
    // handheld's copy converts it.
    auto* out = reinterpret_cast<u16*>(screen);
    for (int i = 0; i < kFrameWidth * kFrameHeight; i++) {
      u16 p = FrameBuffer[i];
      out[i] = u16(((p & 0x7FE0) << 1) | (p & 0x1F));
    }
  } else {
    CopyFrameToScreen(screen, DisplayProperties.cbxPitch, DisplayProperties.cbyPitch);
  }
  GXEndDraw();
}

void AppSampleButtons(u32* pad1, u32* pad2, u32* system) {
  EmulationCheckpoint();
  BatterySaveAtFrame();
  PlayMode mode = StatesBeforeFrame();
  PaceFrame(mode);
  // A key counts when it is held now or went down since the last sample, so
  // that a tap between two samples still reaches the game for a frame.
  KeySample keys;
  u32 bits[2] = {0, 0};
  for (int k = 0; k < 8; k++) {
    if (keys.Down(KeyMap[k])) bits[0] |= 1u << k;
    if (keys.Down(KeyMap2[k])) bits[1] |= 1u << k;
  }
  // Turbo A and B: down and up every other two frames while held.
  bool turboDown = TurboPhase(FramesSampled.load());
  for (int player = 0; player < 2; player++) {
    for (int b = 0; b < 2; b++) {
      if (keys.Down(TurboKeys[player][b]) && turboDown) bits[player] |= 1u << b;
    }
  }
  if (keys.Down(KeyMap[8])) PostMessage(MainWindow, PauseRequestMessage, 0, 0);
  *pad1 = bits[0] | PadBits(keys, 0);
  *pad2 = bits[1] | PadBits(keys, 1);
  // The frame about to run goes into the rewind ring with these pads, or a
  // step back restores an earlier frame with the pads it was played with.
  StatesAfterSample(mode);
  bool reset = mode != PlayMode::Rewind && SoftResetWanted.exchange(false);
  if (mode == PlayMode::Rewind) {
    RecordingBreak("rewind");
  } else {
    RecordSample(*pad1, reset);
  }
  *system = QuitFlag.load() ? kSystemQuit : reset ? kSystemReset : 0;
  FramesSampled++;
}

std::string PicturesFolderOfUserDirs(const std::string& text, const std::string& home) {
  // Lines of the form XDG_PICTURES_DIR="$HOME/Pictures" or "/absolute/path";
  // the last one counts, as for the tools that write the file.
  std::string found;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    line.erase(0, start);
    const std::string key = "XDG_PICTURES_DIR";
    if (line.compare(0, key.size(), key) != 0) continue;
    size_t eq = line.find_first_not_of(" \t", key.size());
    if (eq == std::string::npos || line[eq] != '=') continue;
    size_t open = line.find_first_not_of(" \t", eq + 1);
    if (open == std::string::npos || line[open] != '"') continue;
    size_t close = line.find('"', open + 1);
    if (close == std::string::npos) continue;
    std::string value = line.substr(open + 1, close - open - 1);
    if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
      if (home.empty()) continue;
      value = home + value.substr(5);
    } else if (value.empty() || value[0] != '/') {
      continue;
    }
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    found = value;
  }
  return found;
}

std::string ScreenshotFolder() {
  if (const char* pictures = std::getenv("XDG_PICTURES_DIR"); pictures && IsFolder(pictures)) {
    return pictures;
  }
  const char* homeVar = std::getenv("HOME");
  std::string home = homeVar ? homeVar : "";
  std::string config;
  if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && c[0] == '/') {
    config = c;
  } else if (!home.empty()) {
    config = home + "/.config";
  }
  if (!config.empty()) {
    std::vector<u8> bytes;
    if (ReadWholeFile(config + "/user-dirs.dirs", 64 * 1024, bytes) == 0) {
      std::string folder =
          PicturesFolderOfUserDirs(std::string(bytes.begin(), bytes.end()), home);
      if (IsFolder(folder)) return folder;
    }
  }
  if (!home.empty() && IsFolder(home + "/Pictures")) return home + "/Pictures";
  return FolderOf(AppCartridgePath);
}

bool SaveScreenshot(std::string* path, std::string* error) {
  // What the view shows: the handheld's 240 x 240 picture, or the console's
  // whole 256 x 240.
  bool console = GXGetLayout() == DisplayLayout::Console;
  std::vector<u16> screen = GXLastFrame();
  std::vector<u8> rgb(size_t(kScreenWidth) * kScreenHeight * 3);
  if (console) {
    for (size_t i = 0; i < screen.size(); i++) {
      u16 p = screen[i];
      rgb[3 * i] = Widen5(p >> 11);
      rgb[3 * i + 1] = Widen6((p >> 5) & 0x3F);
      rgb[3 * i + 2] = Widen5(p & 0x1F);
    }
  } else {
    ScreenToRgb(screen.data(), rgb.data());
  }
  // The cartridge's name without its extension, then the local time.
  std::string name = NameOf(AppCartridgePath);
  if (size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  if (name.empty()) name = "corvane";
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string base = ScreenshotFolder() + "/" + name + "-" + stamp;
  // Never over an existing file: two shots in one second get a number.
  std::string candidate = base + ".png";
  struct stat st;
  for (int n = 2; lstat(candidate.c_str(), &st) == 0; n++) {
    candidate = base + "-" + std::to_string(n) + ".png";
  }
  const u8* picture = console ? rgb.data() : rgb.data() + size_t(kScreenTop) * kScreenWidth * 3;
  if (!WritePngRgb(candidate, console ? kFrameWidth : kScreenWidth, kFrameHeight, picture, *error)) {
    return false;
  }
  *path = candidate;
  return true;
}

void SetFramePacing(bool on) { PacingOn = on; }
std::chrono::nanoseconds FrameClockPeriod() { return std::chrono::nanoseconds(ClockPeriod.load()); }
void RestartFrameClock() { ClockRestart = true; }
