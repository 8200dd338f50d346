// Game controllers through SDL2, seen by the application as further key codes.
#include <SDL.h>

#include <map>

#include "platform/platform.h"
#include "platform/sdl_backend.h"

namespace {

constexpr int kAxisThreshold = 16000;  // of 32767
constexpr int kAxisRelease = 12000;    // a little lower, so a stick at the edge does not chatter

bool ready = false;
std::map<SDL_JoystickID, SDL_GameController*> open;
// Per controller and axis: -1, 0 or +1, the side currently held.
std::map<std::pair<SDL_JoystickID, int>, int> axisSide;

void OpenController(int index) {
  if (!SDL_IsGameController(index)) return;
  SDL_GameController* c = SDL_GameControllerOpen(index);
  if (!c) return;
  SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
  if (open.count(id)) {
    SDL_GameControllerClose(c);
    return;
  }
  open[id] = c;
}

void AxisMoved(SDL_JoystickID id, int axis, int value) {
  if (axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX) return;
  int& side = axisSide[{id, axis}];
  int now = side;
  if (value >= kAxisThreshold) now = 1;
  else if (value <= -kAxisThreshold) now = -1;
  else if (value < kAxisRelease && value > -kAxisRelease) now = 0;
  if (now == side) return;
  std::uint32_t negative = std::uint32_t(kControllerAxisBase + 2 * axis);
  if (side < 0) PlatformKeyEvent(negative, false);
  if (side > 0) PlatformKeyEvent(negative + 1, false);
  side = now;
  if (now < 0) PlatformKeyEvent(negative, true);
  if (now > 0) PlatformKeyEvent(negative + 1, true);
}

}  // namespace

bool ControllersInit() {
  if (ready) return true;
  SdlPrepare();
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
  ready = true;
  for (int i = 0; i < SDL_NumJoysticks(); i++) OpenController(i);
  return true;
}

void PollControllers() {
  if (!ready) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_CONTROLLERDEVICEADDED:
        OpenController(e.cdevice.which);
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        if (auto it = open.find(e.cdevice.which); it != open.end()) {
          SDL_GameControllerClose(it->second);
          open.erase(it);
        }
        break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
        if (e.cbutton.button < SDL_CONTROLLER_BUTTON_MAX) {
          PlatformKeyEvent(std::uint32_t(kControllerButtonBase + e.cbutton.button),
                           e.type == SDL_CONTROLLERBUTTONDOWN);
        }
        break;
      case SDL_CONTROLLERAXISMOTION:
        AxisMoved(e.caxis.which, e.caxis.axis, e.caxis.value);
        break;
      default:
        break;
    }
  }
}

void ControllersQuit() {
  if (!ready) return;
  for (auto& [id, c] : open) SDL_GameControllerClose(c);
  open.clear();
  axisSide.clear();
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  ready = false;
}

void SdlPrepare() { SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); }
