#include "tests/support/runner_kit.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/cart.h"

std::string RunnerBinary() {
  // CORVANE_RUNNER runs the same tests against another build of the runner.
  if (const char* other = std::getenv("CORVANE_RUNNER"); other && *other) return other;
  return std::string(CORVANE_BINARY_DIR) + "/corvane-headless";
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<u8> WavSamples(const std::string& path) {
  std::vector<u8> wav = ReadFileBytes(path);
  if (wav.size() < 44) return {};
  size_t n = size_t(wav[40]) | size_t(wav[41]) << 8 | size_t(wav[42]) << 16 | size_t(wav[43]) << 24;
  return std::vector<u8>(wav.begin() + 44, wav.begin() + 44 + long(std::min(n, wav.size() - 44)));
}

Outcome RunBinary(const std::string& args, int timeoutSeconds) {
  static int serial = 0;
  std::string base = TempDir() + "/bin" + std::to_string(serial++);
  std::string command = "timeout -s KILL " + std::to_string(timeoutSeconds) + " " + RunnerBinary() + " " + args +
                        " >" + base + ".out 2>" + base + ".err </dev/null";
  int raw = std::system(command.c_str());
  Outcome o;
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  o.out = ReadText(base + ".out");
  o.err = ReadText(base + ".err");
  return o;
}

RunnerChild::~RunnerChild() {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

void StartRunner(RunnerChild& child, const std::vector<std::string>& args) {
  static int serial = 0;
  std::string base = TempDir() + "/child" + std::to_string(serial++);
  child.outPath = base + ".out";
  child.errPath = base + ".err";
  std::vector<std::string> all = {RunnerBinary()};
  all.insert(all.end(), args.begin(), args.end());
  child.pid = fork();
  if (child.pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(child.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(child.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
}

Outcome WaitRunner(RunnerChild& child, double timeoutSeconds) {
  Outcome o;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  int raw = 0;
  for (;;) {
    pid_t done = waitpid(child.pid, &raw, WNOHANG);
    if (done == child.pid) break;
    if (done < 0) {
      child.pid = -1;
      return o;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child.pid, SIGKILL);
      waitpid(child.pid, &raw, 0);
      child.pid = -1;
      o.err = ReadText(child.errPath);
      return o;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  child.pid = -1;
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
  o.killed = WIFSIGNALED(raw);
  o.out = ReadText(child.outPath);
  o.err = ReadText(child.errPath);
  return o;
}
