// corvane-headless: the machine without a window.
#include "frontends/headless/runner.h"

int main(int argc, char** argv) { return HeadlessMain(argc, argv); }
