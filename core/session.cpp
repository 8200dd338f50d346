// The cartridge session: the machine's load, save file and frame loop in the
// order every front end runs them.
#include "core/session.h"

#include "apu/apu.h"
#include "core/frame.h"
#include "core/machine_choice.h"
#include "core/savefile.h"

namespace {

// Set by an open, cleared when the frames end: the sound is open and the
// image held. The emulation thread clears it at the end of RunSession; the
// closing thread reads it only after joining that thread.
bool FramesOpen = false;
// The open session reads and stores the save file.
bool SaveKept = false;

int Opened(int loaded, SaveFileUse save) {
  if (loaded != 0) {
    // An unsupported board fails after its image was read.
    ReleaseImage();
    FramesOpen = false;
    SaveKept = false;
    return -1;
  }
  SaveKept = save == SaveFileUse::Kept;
  if (SaveKept) LoadSaveRam();
  BeginChosenMachine();
  FramesOpen = true;
  return 0;
}

void EndFrames() {
  if (!FramesOpen) return;
  FramesOpen = false;
  ApuFinish();
  ReleaseImage();
}

}  // namespace

int OpenSession(const char* path, SaveFileUse save) { return Opened(LoadCartridge(path), save); }

int OpenSessionFromMemory(const u8* data, size_t size) {
  return Opened(LoadCartridgeFromMemory(data, size), SaveFileUse::Unused);
}

int OpenSessionFromMemoryFor(const u8* data, size_t size, const char* path, SaveFileUse save) {
  int loaded = LoadCartridgeFromMemory(data, size);
  if (loaded == 0) CartridgePath = path;
  return Opened(loaded, save);
}

void RunSession() {
  RunChosenMachine();  // ends with the sound closed and the image released
  FramesOpen = false;
}

int CloseSession() {
  EndFrames();
  return SaveKept ? StoreSaveRam() : 0;
}

void AbandonSession() {
  EndFrames();
  SaveKept = false;
}
