// Game controllers through SDL2, seen by the application as further key codes.
// The first controller connected takes the first slot of codes, the second
// the second; a controller connected while both are taken is not used until
// one of them leaves.
#include <SDL.h>

#include <array>
#include <map>

#include "platform/backend.h"
#include "platform/sdl_backend.h"

namespace {

constexpr int kAxisThreshold = 16000;  // of 32767
constexpr int kAxisRelease = 12000;    // a little lower, so a stick at the edge does not chatter

struct Controller {
  SDL_GameController* handle = nullptr;
  int slot = 0;
  std::array<int, kAxes> axisSide{};  // -1, 0 or +1: the side currently held
};

bool ready = false;
std::map<SDL_JoystickID, Controller> open;

int FreeSlot() {
  std::array<bool, kControllerSlots> taken{};
  for (auto& [id, c] : open) taken[size_t(c.slot)] = true;
  for (int s = 0; s < kControllerSlots; s++) {
    if (!taken[size_t(s)]) return s;
  }
  return -1;
}

void OpenController(int index) {
  if (!SDL_IsGameController(index)) return;
  SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
  if (open.count(id)) return;
  int slot = FreeSlot();
  if (slot < 0) return;
  SDL_GameController* handle = SDL_GameControllerOpen(index);
  if (!handle) return;
  SDL_GameControllerSetPlayerIndex(handle, slot);
  open[id] = Controller{handle, slot, {}};
}

// Every key of the slot goes up: a controller pulled out never sends them.
void ReleaseSlot(int slot) {
  for (int b = 0; b < kPadButtons; b++) {
    if (PlatformKeyHeld(ControllerButtonCode(slot, b))) {
      PlatformKeyEvent(ControllerButtonCode(slot, b), false);
    }
  }
  for (int a = 0; a < kAxes; a++) {
    for (bool positive : {false, true}) {
      if (PlatformKeyHeld(ControllerAxisCode(slot, a, positive))) {
        PlatformKeyEvent(ControllerAxisCode(slot, a, positive), false);
      }
    }
  }
}

// The side a stick position counts as, given the side held so far.
int AxisSide(int value, int side) {
  if (value >= kAxisThreshold) return 1;
  if (value <= -kAxisThreshold) return -1;
  if (value < kAxisRelease && value > -kAxisRelease) return 0;
  return side;
}

void AxisMoved(Controller& c, int axis, int value) {
  if (axis < 0 || axis >= kAxes) return;
  int& side = c.axisSide[size_t(axis)];
  int now = AxisSide(value, side);
  if (now == side) return;
  if (side != 0) PlatformKeyEvent(ControllerAxisCode(c.slot, axis, side > 0), false);
  side = now;
  if (now != 0) PlatformKeyEvent(ControllerAxisCode(c.slot, axis, now > 0), true);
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
          ReleaseSlot(it->second.slot);
          SDL_GameControllerClose(it->second.handle);
          open.erase(it);
        }
        break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
        if (auto it = open.find(e.cbutton.which);
            it != open.end() && e.cbutton.button < kPadButtons) {
          PlatformKeyEvent(ControllerButtonCode(it->second.slot, e.cbutton.button),
                           e.type == SDL_CONTROLLERBUTTONDOWN);
        }
        break;
      case SDL_CONTROLLERAXISMOTION:
        if (auto it = open.find(e.caxis.which); it != open.end()) {
          AxisMoved(it->second, e.caxis.axis, e.caxis.value);
        }
        break;
      default:
        break;
    }
  }
}

void ReadControllerKeys(KeySet* held) {
  if (!ready) return;
  SDL_GameControllerUpdate();
  for (auto& [id, c] : open) {
    for (int b = 0; b < kPadButtons; b++) {
      if (SDL_GameControllerGetButton(c.handle, SDL_GameControllerButton(b))) {
        held->set(ControllerButtonCode(c.slot, b));
      }
    }
    for (int a = 0; a < kAxes; a++) {
      int side = AxisSide(SDL_GameControllerGetAxis(c.handle, SDL_GameControllerAxis(a)), 0);
      c.axisSide[size_t(a)] = side;
      if (side != 0) held->set(ControllerAxisCode(c.slot, a, side > 0));
    }
  }
}

void ControllersQuit() {
  if (!ready) return;
  for (auto& [id, c] : open) SDL_GameControllerClose(c.handle);
  open.clear();
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  ready = false;
}

void SdlPrepare() { SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); }
