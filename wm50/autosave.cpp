// Battery saves while the game runs: a crash, a kill or a power cut then
// loses seconds of play, not the session. The bus marks every processor
// write to battery RAM; at each frame boundary the emulation thread compares
// the RAM with what it saw last only when marked, so a frame without such a
// write costs one flag test.
#include <cstring>

#include "core/host.h"
#include "core/savefile.h"
#include "wm50/app.h"

namespace {

// Emulation thread while it runs; the user-interface thread only while the
// thread is halted or gone (the pause protocol orders the two).
BatterySaveSchedule Schedule;
u8 LastSeen[kSaveRamSize];
std::atomic<int> SavesMade{0};  // read by tests while the thread runs
bool FailureShown = false;

void Store() {
  Schedule.Stored();
  SavesMade++;
  if (StoreSaveRam() == 0) {
    FailureShown = false;
    return;
  }
  // Said once until a store works again; the stop at the end tries again.
  if (FailureShown) return;
  FailureShown = true;
  std::string path = SaveFilePath(AppCartridgePath.c_str());
  ShowErrorBox(Tr(kSaveFailedText), path.c_str());
}

void NoteChange(BatterySaveSchedule::Clock::time_point now) {
  if (!SaveRamWritten) return;
  SaveRamWritten = 0;
  // A board that saves its own memory (program flash) marks only real
  // changes; battery RAM is compared, since games rewrite equal bytes.
  if (!BoardSave) {
    if (std::memcmp(LastSeen, SaveRam, sizeof LastSeen) == 0) return;
    std::memcpy(LastSeen, SaveRam, sizeof LastSeen);
  }
  Schedule.Changed(now);
}

}  // namespace

void BatterySaveSchedule::Changed(Clock::time_point now) {
  if (!pending) firstChange = now;
  pending = true;
  lastChange = now;
}

bool BatterySaveSchedule::Due(Clock::time_point now) const {
  return pending &&
         (now - lastChange >= kBatteryQuietTime || now - firstChange >= kBatteryMaxDelay);
}

void BatterySaveStart() {
  Schedule = BatterySaveSchedule{};
  std::memcpy(LastSeen, SaveRam, sizeof LastSeen);
  SaveRamWritten = 0;
  SavesMade = 0;
  FailureShown = false;
}

void BatterySaveAtFrame() {
  if (!SaveRamWritten && !Schedule.pending) return;
  auto now = BatterySaveSchedule::Clock::now();
  NoteChange(now);
  if (Schedule.Due(now)) Store();
}

void BatterySaveIfChanged() {
  NoteChange(BatterySaveSchedule::Clock::now());
  if (Schedule.pending) Store();
}

int BatterySavesMade() { return SavesMade.load(); }
