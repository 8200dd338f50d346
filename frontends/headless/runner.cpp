// Placeholder until the runner lands.
#include "frontends/headless/runner.h"

#include <cstdio>

#include "core/frame.h"
#include "core/machine.h"

int HeadlessMain(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: corvane-headless [options] CARTRIDGE\n");
    return 2;
  }
  if (LoadCartridge(argv[argc - 1]) != 0) {
    std::fprintf(stderr, "%s\n", LoadErrorText(LastLoadError));
    return 1;
  }
  BeginEmulation();
  for (int i = 0; i < 600; i++) RunFrame();
  return 0;
}
