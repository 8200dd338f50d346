#include "tests/support/run_headless.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/cart.h"

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Outcome RunBinary(const std::string& args) {
  static int serial = 0;
  std::string base = TempDir() + "/bin" + std::to_string(serial++);
  std::string command = std::string(CORVANE_BINARY_DIR) + "/corvane-headless " + args + " >" + base +
                        ".out 2>" + base + ".err </dev/null";
  int raw = std::system(command.c_str());
  Outcome o;
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  o.out = ReadText(base + ".out");
  o.err = ReadText(base + ".err");
  return o;
}
