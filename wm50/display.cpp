// Display output and button input: opening the display memory and the
// buttons, the frame copy, and the once-a-frame button sample (which is also
// where a paused emulation thread halts, and where the frame clock keeps 60
// frames a second when nothing else does).
#include <chrono>
#include <thread>

#include "core/frame.h"
#include "core/host.h"
#include "wm50/app.h"

u32 KeyMap[9];
GXDisplayProperties DisplayProperties;
std::atomic<std::uint64_t> FramesSampled{0};

namespace {

constexpr std::chrono::nanoseconds kFramePeriod{16'666'667};
// Further behind than this, the clock starts afresh instead of catching up.
constexpr std::chrono::milliseconds kMaxLag{100};

std::atomic<bool> PacingOn{false};
std::atomic<bool> ClockRestart{true};
std::chrono::steady_clock::time_point NextFrame;  // emulation thread only

void Refuse(const char* text) { MessageBox(MainWindow, text, kAppTitle, BoxIcon::Warning); }

void PaceFrame() {
  if (!PacingOn.load() || SoundPacesEmulation()) {
    ClockRestart = true;
    return;
  }
  auto now = std::chrono::steady_clock::now();
  if (ClockRestart.exchange(false) || now > NextFrame + kMaxLag) NextFrame = now;
  NextFrame += kFramePeriod;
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
  LoadSettings();
  return true;
}

void AppPresentFrame() {
  auto* screen = static_cast<u8*>(GXBeginDraw());
  if (!screen) return;
  CopyFrameToScreen(screen, DisplayProperties.cbxPitch, DisplayProperties.cbyPitch);
  GXEndDraw();
}

void AppSampleButtons(u32* pad1, u32* pad2, u32* system) {
  EmulationCheckpoint();
  PaceFrame();
  u32 bits = 0;
  for (int k = 0; k < 8; k++) {
    if (GetAsyncKeyState(KeyMap[k]) & 0x8000) bits |= 1u << k;
  }
  if (GetAsyncKeyState(KeyMap[8]) & 0x8000) PostMessage(MainWindow, PauseRequestMessage, 0, 0);
  *pad1 = bits;
  *pad2 = 0;
  *system = QuitFlag.load() ? 1 : 0;
  FramesSampled++;
}

void SetFramePacing(bool on) { PacingOn = on; }
void RestartFrameClock() { ClockRestart = true; }
