// Save states in the desktop application: the slots and their keys and menu
// items, a round trip through the shell (paused and running), refused
// states, the data folder for a cartridge folder that takes no files,
// battery RAM after a load, rewind, fast-forward, and the sound's mute.
#include <unistd.h>

#include <array>
#include <filesystem>
#include <optional>

#include "apu/apu.h"
#include "core/rewind.h"
#include "core/savefile.h"
#include "core/state.h"
#include "tests/wm50/app_fixture.h"

namespace {

using namespace std::chrono_literals;
using State = EmulationState;

constexpr u32 kA = 0x58;  // X

// Sets an environment variable for the test's span and puts it back after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class StatesTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    SelectStateSlot(0);
  }

  // A cartridge that every frame counts frames at $0011 and, while pad
  // button A is held, steps a counter in (battery) RAM at $6000 whose eighth
  // is the backdrop colour. The picture thus stands still unless A is held,
  // and the RAM moves every frame.
  std::string WriteStepsCart(const std::string& name, const std::string& folder = "",
                             bool battery = true) {
    CartSpec shape;
    shape.battery = battery;
    CartImage image = MakeCart(shape);
    image.PutAtCpu(0x8000, {
                               0xA9, 0x0A, 0x8D, 0x01, 0x20,  // background on
                               0x2C, 0x02, 0x20, 0x10, 0xFB,  // frame: wait for vertical blank
                               0xE6, 0x11,                    // INC $11
                               0xA9, 0x01, 0x8D, 0x16, 0x40,  // latch the pad
                               0xA9, 0x00, 0x8D, 0x16, 0x40,  //
                               0xAD, 0x16, 0x40, 0x29, 0x01,  // button A
                               0xF0, 0x03, 0xEE, 0x00, 0x60,  // held: INC $6000
                               0xAD, 0x00, 0x60, 0x4A, 0x4A, 0x4A, 0x29, 0x3F,  // colour
                               0xA0, 0x3F, 0x8C, 0x06, 0x20,  // to palette $3F00
                               0xA0, 0x00, 0x8C, 0x06, 0x20,  //
                               0x8D, 0x07, 0x20,              //
                               0xA9, 0x00, 0x8D, 0x06, 0x20,  // address back to 0
                               0x8D, 0x06, 0x20,              //
                               0x4C, 0x05, 0x80,              // next frame
                           });
    image.SetVectors(0x8000, 0x8000, 0x8000);
    std::string where = folder.empty() ? dir_ : folder;
    std::filesystem::create_directories(where);
    std::string path = where + "/" + name;
    WriteFile(path, image.bytes);
    return path;
  }

  void Key(u32 code, std::intptr_t flags = 0) {
    headless::SendMessage(MainWindow, WM_KEYDOWN, code, flags);
  }
  void Pause() {
    headless::SendMessage(MainWindow, WM_LBUTTONDOWN);
    ASSERT_EQ(CurrentEmulationState(), State::Paused);
  }
  void Resume() {
    Key(0x1B);
    ASSERT_EQ(CurrentEmulationState(), State::Running);
  }
  std::string Title() { return headless::WindowTitle(MainWindow); }

  // Holds pad button A for n frames and lets two frames pass after.
  void HoldA(std::uint64_t n) {
    PlatformKeyEvent(kA, true);
    WaitForFrames(n);
    PlatformKeyEvent(kA, false);
    WaitForFrames(2);
  }

  // What a state must bring back; read only while the game is paused.
  struct Memory {
    std::vector<u8> work, battery;
    bool operator==(const Memory&) const = default;
  };
  static Memory Memories() {
    return {std::vector<u8>(WorkRam, WorkRam + kWorkRamSize),
            std::vector<u8>(SaveRam, SaveRam + kSaveRamSize)};
  }

  static bool HasWarning(const std::string& text) {
    auto boxes = headless::Boxes();
    return !boxes.empty() && boxes.back().icon == BoxIcon::Warning && boxes.back().text == text;
  }
};

// ---- Slots ---------------------------------------------------------------------------

TEST_F(StatesTest, TheNumberKeysAndTheMenuPickTheSlot) {
  StartOn(WriteStepsCart("game.nes"));
  WindowHandle w = MainWindow;
  EXPECT_EQ(CurrentStateSlot(), 0);
  Key('3');
  EXPECT_EQ(CurrentStateSlot(), 3);
  EXPECT_EQ(Title(), "Corvane - game.nes - slot 3");
  Key(0x67);  // the keypad's 7
  EXPECT_EQ(CurrentStateSlot(), 7);
  Key('1', kKeyWasDown);  // an auto-repeat does nothing
  EXPECT_EQ(CurrentStateSlot(), 7);
  // A number key bound to a game button is the game's (bound while paused:
  // the emulation thread reads the bindings).
  Pause();
  KeyMap[0] = '4';
  Key('4');
  EXPECT_EQ(CurrentStateSlot(), 7);
  KeyMap[0] = 0;
  Resume();

  EXPECT_EQ(headless::CommandLabel(w, IDM_STATE_SAVE), "ｽﾃｰﾄｾｰﾌﾞ (F5)");
  EXPECT_EQ(headless::CommandLabel(w, IDM_STATE_LOAD), "ｽﾃｰﾄﾛｰﾄﾞ (F7)");
  EXPECT_EQ(headless::CommandLabel(w, IDM_STATE_SLOT_0 + 9), "9");
  EXPECT_EQ(headless::CommandLabel(w, IDM_OPEN), "開く...");  // the items before stay
  headless::OpenMenu(w, 0);
  EXPECT_TRUE(headless::IsChecked(w, IDM_STATE_SLOT_0 + 7));
  EXPECT_FALSE(headless::IsChecked(w, IDM_STATE_SLOT_0 + 3));
  headless::ChooseCommand(w, IDM_STATE_SLOT_0 + 2);
  EXPECT_EQ(CurrentStateSlot(), 2);
  EXPECT_EQ(CurrentEmulationState(), State::Running);
  EXPECT_EQ(Title(), "Corvane - game.nes - slot 2");

  // The note goes after a while; the title is the plain one again.
  EXPECT_TRUE(WaitUntil(
      [&] {
        headless::PumpMessages();
        return Title() == "Corvane - game.nes";
      },
      kStateNoteTime + 3000ms));
}

TEST(StatePathTest, BesideTheSaveFileAndInTheDataFolder) {
  const std::pair<const char*, const char*> beside[] = {
      {"/games/Sprite.nes", "/games/Sprite.st3"},
      {"/games/noname", "/games/noname.st3"},
      {"/games.d/game", "/games.d/game.st3"},
      {"game.nes", "game.st3"},
  };
  for (const auto& [cart, state] : beside) EXPECT_EQ(StateFileBeside(cart, 3), state) << cart;

  {
    ScopedEnv data("XDG_DATA_HOME", "/data");
    EXPECT_EQ(StateDataFolder(), "/data/corvane/states");
    char hash[16];
    std::snprintf(hash, sizeof hash, "%08x", unsigned(ImageHash() & 0xFFFFFFFFu));
    EXPECT_EQ(StateFileInDataFolder("/ro/Sprite.nes", 9),
              std::string("/data/corvane/states/Sprite-") + hash + ".st9");
  }
  ScopedEnv home("HOME", "/home/player");
  {
    // Unset, or not an absolute path (which the XDG rules ignore): ~/.local/share.
    ScopedEnv data("XDG_DATA_HOME", "relative");
    EXPECT_EQ(StateDataFolder(), "/home/player/.local/share/corvane/states");
  }
  ScopedEnv data("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(StateDataFolder(), "/home/player/.local/share/corvane/states");
}

// ---- Saving and loading ----------------------------------------------------------------

TEST_F(StatesTest, ALoadBringsBackThePictureAndTheMemoryThatWereSaved) {
  std::string cart = WriteStepsCart("game.nes");
  KeyMap[0] = kA;
  StartOn(cart);
  HoldA(12);
  Pause();
  Memory saved = Memories();
  std::vector<u16> picture = GXLastFrame();
  Key(kSaveStateKey);
  EXPECT_EQ(Title(), "Corvane - game.nes - state 0 saved (paused)");
  std::string file = dir_ + "/game.st0";
  ASSERT_TRUE(std::filesystem::exists(file));
  std::vector<u8> bytes = ReadFileBytes(file);
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "CVST");

  // Played on: another colour, other memory.
  Resume();
  HoldA(20);
  Pause();
  EXPECT_NE(Memories(), saved);
  EXPECT_NE(GXLastFrame(), picture);

  // Loaded while paused: the memory at once, the picture with the next frame.
  Key(kLoadStateKey);
  EXPECT_EQ(Memories(), saved);
  EXPECT_EQ(Title(), "Corvane - game.nes - state 0 loaded (paused)");
  Resume();
  WaitForFrames(3);
  EXPECT_EQ(GXLastFrame(), picture);

  // Loaded while the game runs: at the next frame boundary.
  HoldA(20);
  EXPECT_NE(GXLastFrame(), picture);
  Key(kLoadStateKey);
  EXPECT_EQ(CurrentEmulationState(), State::Running);
  EXPECT_EQ(Title(), "Corvane - game.nes - state 0 loaded");
  WaitForFrames(3);
  EXPECT_EQ(GXLastFrame(), picture);
  Pause();
  EXPECT_EQ(Memories().battery, saved.battery);

  // Saved while the game runs, through the menu into another slot.
  Resume();
  Key('6');
  HoldA(10);
  headless::ChooseCommand(MainWindow, IDM_STATE_SAVE);
  EXPECT_EQ(CurrentEmulationState(), State::Running);
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/game.st6"));
  headless::OpenMenu(MainWindow, 0);
  Memory six = Memories();
  Resume();
  HoldA(10);
  headless::OpenMenu(MainWindow, 0);
  headless::ChooseCommand(MainWindow, IDM_STATE_LOAD);
  EXPECT_EQ(CurrentEmulationState(), State::Running);
  Pause();
  EXPECT_EQ(Memories().battery, six.battery);
  EXPECT_TRUE(headless::Boxes().empty());
}

TEST_F(StatesTest, ARefusedStateSaysWhyAndLeavesTheGameAsItWas) {
  std::string cart = WriteStepsCart("game.nes");
  std::string other = WriteLoopCart("other.nes");
  KeyMap[0] = kA;
  // A state of the other cartridge, then one of this one.
  StartOn(other);
  Key(kSaveStateKey);
  std::vector<u8> foreign = ReadFileBytes(dir_ + "/other.st0");
  headless::SendMessage(MainWindow, WM_DROPFILES, 0, reinterpret_cast<std::intptr_t>(cart.c_str()));
  WaitForFrames(2);
  Key(kSaveStateKey);
  std::string file = dir_ + "/game.st0";
  std::vector<u8> good = ReadFileBytes(file);
  ASSERT_GT(good.size(), 64u);

  struct Case {
    const char* name;
    std::vector<u8> bytes;
  } cases[] = {
      {"cut short", std::vector<u8>(good.begin(), good.begin() + good.size() / 2)},
      {"one byte changed", good},
      {"another cartridge's", foreign},
      {"not a state", {'h', 'e', 'l', 'l', 'o'}},
  };
  cases[1].bytes[good.size() / 2] ^= 0x40;
  HoldA(10);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(file, c.bytes);
    Pause();
    Memory before = Memories();
    size_t boxes = headless::Boxes().size();
    Key(kLoadStateKey);
    EXPECT_EQ(headless::Boxes().size(), boxes + 1);
    EXPECT_TRUE(HasWarning("ステートを読み込めませんでした\n" + file + ": " + StateErrorText()))
        << headless::Boxes().back().text;
    EXPECT_EQ(Memories(), before);
    EXPECT_EQ(CurrentEmulationState(), State::Paused);
    Resume();
  }
  // Refused while running: the box comes over a paused game, which runs on.
  Key(kLoadStateKey);
  EXPECT_TRUE(HasWarning("ステートを読み込めませんでした\n" + file + ": " + StateErrorText()));
  EXPECT_EQ(CurrentEmulationState(), State::Running);
  EXPECT_NE(std::string(StateErrorText()), "");

  // An empty slot is said in the title, without a box.
  size_t boxes = headless::Boxes().size();
  Key('5');
  Key(kLoadStateKey);
  EXPECT_EQ(Title(), "Corvane - game.nes - state 5 is empty");
  EXPECT_EQ(headless::Boxes().size(), boxes);

  // A slot file that cannot be written (a folder stands in its place): the
  // box names it and the reason, and the game runs on.
  std::filesystem::create_directories(dir_ + "/game.st5");
  Key(kSaveStateKey);
  ASSERT_EQ(headless::Boxes().size(), boxes + 1);
  EXPECT_EQ(headless::Boxes().back().text.rfind("ステートを保存できませんでした\n" + dir_ +
                                                    "/game.st5: ",
                                                0),
            0u)
      << headless::Boxes().back().text;
  EXPECT_EQ(CurrentEmulationState(), State::Running);
  EXPECT_NE(Title(), "Corvane - game.nes - state 5 saved");
}

TEST_F(StatesTest, ACartridgeFolderThatTakesNoFilesSendsStatesToTheDataFolder) {
  ScopedEnv data("XDG_DATA_HOME", (dir_ + "/data").c_str());
  std::string folder = dir_ + "/carts";
  // Without a battery: the battery save beside it would have nowhere to go.
  std::string cart = WriteStepsCart("game.nes", folder, false);
  KeyMap[0] = kA;
  StartOn(cart);
  std::string fallback = StateFileInDataFolder(cart, 0);
  ASSERT_EQ(fallback.rfind(dir_ + "/data/corvane/states/game-", 0), 0u) << fallback;
  EXPECT_EQ(StateSavePath(0), folder + "/game.st0");

  // The medium is gone (permissions do not stop root, a missing folder does).
  std::filesystem::rename(folder, dir_ + "/away");
  EXPECT_EQ(StateSavePath(0), fallback);
  HoldA(10);
  Pause();
  Memory saved = Memories();
  Key(kSaveStateKey);
  EXPECT_EQ(Title(), "Corvane - game.nes - state 0 saved (paused)");
  EXPECT_TRUE(std::filesystem::exists(fallback));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/away/game.st0"));
  Resume();
  HoldA(10);
  Pause();
  Key(kLoadStateKey);
  EXPECT_EQ(Memories(), saved);

  // Back again: saves go beside the cartridge, and a load finds the state
  // in the data folder while there is none beside it.
  std::filesystem::rename(dir_ + "/away", folder);
  Resume();
  HoldA(10);
  Pause();
  Key(kLoadStateKey);
  EXPECT_EQ(Title(), "Corvane - game.nes - state 0 loaded (paused)");
  EXPECT_EQ(Memories(), saved);

  if (geteuid() != 0) {
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_exec);
    EXPECT_EQ(StateSavePath(3), StateFileInDataFolder(cart, 3));
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  }
  EXPECT_TRUE(headless::Boxes().empty());
}

TEST_F(StatesTest, ALoadedStatesBatteryRamIsWhatThePeriodicSaveStores) {
  std::string cart = WriteStepsCart("game.nes");
  KeyMap[0] = kA;
  StartOn(cart);
  HoldA(10);
  Pause();  // the pause stores the battery RAM
  u8 saved = SaveRam[0];
  Key(kSaveStateKey);
  Resume();
  HoldA(10);
  Pause();
  auto stored = [&] {
    std::vector<u8> file = ReadFileBytes(SaveFilePath(cart.c_str()));
    std::vector<u8> ram(kSaveRamSize);
    DecodeSaveRam(file.data(), file.size(), ram.data());
    return ram[0];
  };
  ASSERT_NE(stored(), saved);
  Key(kLoadStateKey);
  Resume();
  // Unchanged since the load: stored once the quiet time has passed.
  EXPECT_TRUE(WaitUntil([&] { return stored() == saved; }, kBatteryQuietTime + 3000ms));
}

// ---- Rewind and fast-forward ----------------------------------------------------------

TEST_F(StatesTest, BackspaceRunsTheGameBackwardsMutedAndStopsAtTheOldestFrame) {
  Sound = 1;
  headless::WaveAutoComplete(true);
  std::string cart = WriteStepsCart("game.nes");
  KeyMap[0] = kA;
  StartOn(cart);
  // A long history before the steps: the frames run unpaced, so a pause
  // that lands late on a loaded machine still finds the ring holding
  // frames further back than the rewind reached.
  WaitForFrames(600);
  // A held up to the pause (which lets it go): however many frames pass
  // before the pause lands, the last ones took steps, so the rewind goes
  // back through steps.
  PlatformKeyEvent(kA, true);
  WaitForFrames(90);
  Pause();
  u8 frames = WorkRam[0x11], steps = SaveRam[0];
  std::uint64_t sampled = FramesSampled.load();
  int written = headless::WaveWritten();
  const int held = int(RewindDepth());  // frames the ring can step back through

  // Held from the first frame after the resume on.
  headless::SetHeldKeys({kRewindKey});
  Resume();
  ASSERT_TRUE(WaitUntil([] { return CurrentPlayMode() == PlayMode::Rewind; }));
  EXPECT_TRUE(SoundMuted());
  WaitForFrames(50);
  headless::PumpMessages();
  EXPECT_EQ(Title(), "Corvane - game.nes - rewinding");
  Pause();
  EXPECT_EQ(headless::WaveWritten(), written);  // nothing fed while rewinding
  // One frame back per frame shown: the first step shows the frame before
  // the pause again, each further one the frame before that; the steps
  // taken while A was held go back with them.
  int rewound = int(FramesSampled.load() - sampled);
  ASSERT_LT(rewound, held);  // the ring still held frames further back
  EXPECT_EQ(u8(frames - WorkRam[0x11]), rewound - 1);
  EXPECT_LT(SaveRam[0], steps);

  // Held on past the oldest frame kept: the game stands at it.
  Resume();
  WaitForFrames(std::uint64_t(held) + 100);
  Pause();
  Memory oldest = Memories();
  Resume();
  WaitForFrames(10);
  Pause();
  EXPECT_EQ(Memories(), oldest);
  EXPECT_EQ(SaveRam[0], 0);

  // Released: forward again, with sound.
  headless::SetHeldKeys({});
  Resume();
  ASSERT_TRUE(WaitUntil([] { return CurrentPlayMode() == PlayMode::Normal; }));
  written = headless::WaveWritten();
  WaitForFrames(3);
  EXPECT_GT(headless::WaveWritten(), written);
  EXPECT_FALSE(SoundMuted());
  headless::PumpMessages();
  EXPECT_EQ(Title(), "Corvane - game.nes");

  // A stop while rewinding ends the thread (a step back restores the
  // state's system word, never the quit).
  PlatformKeyEvent(kRewindKey, true);
  ASSERT_TRUE(WaitUntil([] { return CurrentPlayMode() == PlayMode::Rewind; }));
  StopEmulation();
  EXPECT_EQ(CurrentEmulationState(), State::None);
}

TEST_F(StatesTest, TabRunsTenTimesAsFastMutedAndRewindKeepsTheClock) {
  constexpr std::chrono::nanoseconds kSixtieth{16'666'667};
  SetFramePacing(true);
  StartOn(WriteStepsCart("game.nes"));
  EXPECT_EQ(FrameClockPeriod(), kSixtieth);  // no sound device: the clock holds 60 a second
  PlatformKeyEvent(kFastForwardKey, true);
  ASSERT_TRUE(WaitUntil([] { return CurrentPlayMode() == PlayMode::FastForward; }));
  WaitForFrames(2);
  EXPECT_EQ(FrameClockPeriod(), kSixtieth / 10);
  EXPECT_TRUE(SoundMuted());
  headless::PumpMessages();
  EXPECT_EQ(Title(), "Corvane - game.nes - fast-forward");
  PlatformKeyEvent(kFastForwardKey, false);
  ASSERT_TRUE(WaitUntil([] { return CurrentPlayMode() == PlayMode::Normal; }));
  WaitForFrames(2);
  EXPECT_EQ(FrameClockPeriod(), kSixtieth);
  EXPECT_FALSE(SoundMuted());

  // With a sound device holding the pace, a muted rewind goes by the clock.
  headless::WaveAutoComplete(true);
  headless::OpenMenu(MainWindow, 1);
  headless::ChooseCommand(MainWindow, IDM_SOUND);
  ASSERT_TRUE(SoundDeviceIsOpen());
  WaitForFrames(2);
  EXPECT_EQ(FrameClockPeriod(), std::chrono::nanoseconds(0));
  PlatformKeyEvent(kRewindKey, true);
  ASSERT_TRUE(WaitUntil([] { return CurrentPlayMode() == PlayMode::Rewind; }));
  WaitForFrames(2);
  EXPECT_EQ(FrameClockPeriod(), kSixtieth);
  PlatformKeyEvent(kFastForwardKey, true);  // muted too: ten times the clock
  WaitForFrames(2);
  EXPECT_EQ(FrameClockPeriod(), kSixtieth);  // rewind goes first
  PlatformKeyEvent(kRewindKey, false);
  ASSERT_TRUE(WaitUntil([] { return CurrentPlayMode() == PlayMode::FastForward; }));
  WaitForFrames(2);
  EXPECT_EQ(FrameClockPeriod(), kSixtieth / 10);
  PlatformKeyEvent(kFastForwardKey, false);

  // Tab bound to a game button is the game's: no fast-forward.
  ASSERT_TRUE(WaitUntil([] { return CurrentPlayMode() == PlayMode::Normal; }));
  Pause();
  KeyMap[2] = kFastForwardKey;
  headless::SetHeldKeys({kFastForwardKey});
  Resume();
  WaitForFrames(3);
  EXPECT_EQ(CurrentPlayMode(), PlayMode::Normal);
}

TEST_F(StatesTest, UnmutedTheSoundStartsFromTheLevelTheDeviceHeld) {
  Sound = 1;
  ASSERT_EQ(AppSoundOpen(kSamplesPerFrame, kSampleRate), 1);
  auto write = [](u8 level) {
    std::vector<u8> samples(kSamplesPerFrame, level);
    AppSoundWrite(kSamplesPerFrame, samples.data());
  };
  write(200);
  ASSERT_EQ(headless::WaveWritten(), 1);
  SetSoundMuted(true);
  EXPECT_FALSE(SoundPacesEmulation());
  write(40);
  EXPECT_EQ(headless::WaveWritten(), 1);  // not fed, and no wait for a buffer
  headless::WaveComplete(1);               // the device has run dry, holding 200

  SetSoundMuted(false);
  EXPECT_TRUE(SoundPacesEmulation());
  write(40);
  // A cushion at the held level, then the frame fading from it to the sound.
  EXPECT_EQ(headless::WaveWritten(), 1 + (kSoundBuffers - 2) + 1);
  std::vector<u8> faded = headless::WaveLastBuffer();
  ASSERT_EQ(faded.size(), kSamplesPerFrame);
  EXPECT_EQ(faded.front(), 200);
  EXPECT_LE(faded.back(), 41);
  for (size_t i = 1; i < faded.size(); i++) ASSERT_LE(faded[i], faded[i - 1]) << i;
  headless::WaveComplete(kSoundBuffers);
  write(40);
  EXPECT_EQ(headless::WaveLastBuffer(), std::vector<u8>(kSamplesPerFrame, 40));
  CloseSoundDevice();
}

}  // namespace
