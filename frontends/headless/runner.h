// The headless runner: options, the run, and its outputs.
#pragma once

// The whole of corvane-headless. Gives the exit status: 0 success, 1 the
// cartridge cannot be loaded or run (or an output cannot be written), 2 bad
// usage. Leaves the default host and no trace hook installed.
int HeadlessMain(int argc, char** argv);
