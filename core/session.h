// A cartridge session: a cartridge opened with its battery save, its frames
// run, and the session closed storing the save. Every front end runs a
// cartridge this way (the desktop shell, the headless runner, the
// benchmarks, the web page); what each tells its user, when it stores in
// between and what it sets up before the first frame stay its own.
//
//   open    OpenSession: the image loaded, the machine powered on, the save
//           file read (when the session keeps it), the frame loop set up.
//           Between the open and the first frame the host may set the
//           machine up further (a restored machine state, battery RAM
//           brought from elsewhere).
//   run     RunFrame (core/frame.h) one frame at a time, or RunSession to
//           the frame whose button sample reports the quit bit.
//   close   CloseSession: the frames ended (sound closed, image released)
//           and the save stored; AbandonSession ends them storing nothing.
#pragma once

#include <cstddef>

#include "core/machine.h"

// Whether a session reads the battery save file beside the image when it
// opens and stores it when it closes.
enum class SaveFileUse : u8 { Kept, Unused };

// Opens the cartridge at path, after the previous session's close. 0, or -1
// when it does not load (LastLoadError says why); a failed open leaves
// nothing open and no save armed. After an open that keeps the save file,
// SaveFileNotice holds what the player should be told about it ("" when all
// went well) and SaveFileInUse whether the close will store it.
int OpenSession(const char* path, SaveFileUse save);
// The same for an image in memory. There is no save file: the host restores
// and keeps SaveRam itself.
int OpenSessionFromMemory(const u8* data, size_t size);
// The same for an image in memory that was read from the file at path (a
// cartridge inside an archive): the session's save file is the one beside
// path, as for a cartridge there.
int OpenSessionFromMemoryFor(const u8* data, size_t size, const char* path, SaveFileUse save);

// Runs frames until a button sample reports the quit bit (at once when
// QuitFlag is set before the first), then ends the frames: the sound is
// closed and the image released. The emulation thread's body.
void RunSession();

// Ends the frames if they have not ended and, when the session keeps the
// save file, stores the save. 0, or -1 when the store failed (SaveFileNotice
// says why; the previous save file is left as it was). The save stays the
// session's until the next open, so a close after a close stores it again:
// a store that failed can be tried once more.
int CloseSession();
// Ends the frames and lets the save go without storing it: for a run that
// is refused after its open.
void AbandonSession();
