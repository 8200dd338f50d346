// corvane: the desktop application.
#include "wm50/app.h"

int main(int argc, char** argv) { return AppMain(argc, argv); }
