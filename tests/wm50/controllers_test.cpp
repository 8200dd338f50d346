// Game controllers reach the application as key codes above the keyboard's.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/sdl_backend.h"

namespace {

std::vector<int> HeldCodes(int from, int to) {
  std::vector<int> held;
  for (int code = from; code < to; code++) {
    if (GetAsyncKeyState(std::uint32_t(code)) & 0x8000) held.push_back(code);
  }
  return held;
}

TEST(ControllersTest, ButtonsAndSticksBecomeKeyCodes) {
  UseHeadlessBackend();
  ASSERT_TRUE(ControllersInit());
  int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  PollControllers();
  SDL_Joystick* stick = SDL_JoystickOpen(index);
  ASSERT_NE(stick, nullptr);

  SDL_JoystickSetVirtualButton(stick, 0, SDL_PRESSED);
  PollControllers();
  std::vector<int> held = HeldCodes(kControllerButtonBase, kControllerAxisBase);
  ASSERT_EQ(held.size(), 1u);
  SDL_JoystickSetVirtualButton(stick, 0, SDL_RELEASED);
  PollControllers();
  EXPECT_TRUE(HeldCodes(kControllerButtonBase, kMaxKeyCode + 1).empty());

  SDL_JoystickSetVirtualAxis(stick, 0, 32767);
  PollControllers();
  held = HeldCodes(kControllerAxisBase, kMaxKeyCode + 1);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ((held[0] - kControllerAxisBase) % 2, 1);  // the positive side
  SDL_JoystickSetVirtualAxis(stick, 0, -32768);
  PollControllers();
  std::vector<int> other = HeldCodes(kControllerAxisBase, kMaxKeyCode + 1);
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0], held[0] - 1);
  SDL_JoystickSetVirtualAxis(stick, 0, 0);
  PollControllers();
  EXPECT_TRUE(HeldCodes(kControllerAxisBase, kMaxKeyCode + 1).empty());

  SDL_JoystickClose(stick);
  SDL_JoystickDetachVirtual(index);
  PollControllers();
  ControllersQuit();
}

// Two controllers: the first connected drives the codes of pad 1, the second
// those of pad 2, by the standard layout's button numbers; pulling one out
// releases what it held, and the held buttons can be read back at any time.
TEST(ControllersTest, TheSecondControllerHasCodesOfItsOwn) {
  UseHeadlessBackend();
  ASSERT_TRUE(ControllersInit());
  int first = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
  PollControllers();
  int second = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
  PollControllers();
  ASSERT_GE(first, 0) << SDL_GetError();
  ASSERT_GE(second, 0) << SDL_GetError();
  SDL_Joystick* one = SDL_JoystickOpen(first);
  SDL_Joystick* two = SDL_JoystickOpen(second);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);

  SDL_JoystickSetVirtualButton(two, kPadEast, SDL_PRESSED);
  SDL_JoystickSetVirtualButton(one, kPadSouth, SDL_PRESSED);
  SDL_JoystickSetVirtualAxis(two, kAxisLeftX, -32768);
  PollControllers();
  std::vector<int> expected = {int(ControllerButtonCode(0, kPadSouth)),
                               int(ControllerButtonCode(1, kPadEast)),
                               int(ControllerAxisCode(1, kAxisLeftX, false))};
  EXPECT_EQ(HeldCodes(kControllerButtonBase, kMaxKeyCode + 1), expected);

  // What a resume reads back: the same buttons.
  std::bitset<kMaxKeyCode + 1> held;
  ReadControllerKeys(&held);
  EXPECT_EQ(held.count(), 3u);
  for (int code : expected) EXPECT_TRUE(held.test(size_t(code))) << code;

  SDL_JoystickClose(two);
  SDL_JoystickDetachVirtual(second);
  PollControllers();
  EXPECT_EQ(HeldCodes(kControllerButtonBase, kMaxKeyCode + 1),
            std::vector<int>{int(ControllerButtonCode(0, kPadSouth))});

  SDL_JoystickClose(one);
  SDL_JoystickDetachVirtual(first);
  PollControllers();
  EXPECT_TRUE(HeldCodes(kControllerButtonBase, kMaxKeyCode + 1).empty());
  ControllersQuit();
}

}  // namespace
