// The headless runner: options, the run, and its outputs.
#pragma once

int HeadlessMain(int argc, char** argv);
