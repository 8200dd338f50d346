// SDL2 pieces of the desktop backend: sound output and game controllers.
#pragma once

#include <bitset>

#include "platform/platform.h"

class WaveBackend;

// Sets the hints every SDL start needs (SDL must leave SIGINT and SIGTERM
// alone); idempotent, call before any SDL initialisation.
void SdlPrepare();
WaveBackend* SdlWaveBackend();

// Game controllers as key codes: button b is kControllerButtonBase + b, a
// stick or trigger pushed past its threshold kControllerAxisBase + 2 x axis
// (+1 for the positive side).
bool ControllersInit();
// Reads pending controller events and hands them to PlatformKeyEvent.
void PollControllers();
// Adds the buttons and stick directions held at this moment.
void ReadControllerKeys(std::bitset<kMaxKeyCode + 1>* held);
void ControllersQuit();
