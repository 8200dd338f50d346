// corvane-headless: the machine driven like the emulation thread, unpaced,
// with the outputs the options ask for.
#include "frontends/headless/runner.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apu/apu.h"
#include "core/frame.h"
#include "core/host.h"
#include "core/machine.h"
#include "core/savefile.h"
#include "core/session.h"
#include "core/state.h"
#include "cpu/cpu.h"
#include "screen/pictures.h"
#include "screen/screen.h"
#include "frontends/headless/options.h"
#include "frontends/headless/outputs.h"
#include "frontends/headless/save_lock.h"
#include "frontends/headless/script.h"
#include "frontends/headless/signals.h"
#include "frontends/headless/test_status.h"
#include "frontends/headless/trace.h"
#include "frontends/headless/wav.h"
#include "ppu/ppu.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr const char kProgram[] = "corvane-headless";
constexpr const char kVersion[] = "Corvane v0.97J";

// Everything one run needs from inside the host hooks.
struct Run {
  const RunnerOptions* options = nullptr;
  ButtonScript script;
  u32 framesRun = 0;         // the frame number reached (from the state's, with --load-state)
  u32 firstFrame = 0;        // the frame number this run started at
  u32 lastFrame = 0;         // the run ends at this frame number
  u32 resetWait = 0;         // --test-status: frames the program has asked for the reset button
  std::vector<u8> endState;  // --save-state: taken at the last frame boundary
  bool errorShown = false;
  WavWriter wav;

  std::vector<u16> screen;  // 240 x 320 of 5-6-5, kept for --screen-png and --bench
  bool progress = false;    // stderr is a terminal
  bool progressShown = false;
  SteadyClock::time_point start;
  SteadyClock::time_point lastProgress;
};

Run* Current = nullptr;

// A program asks for the reset button and then waits for it; the protocol
// wants the press no sooner than 100 ms after the request.
constexpr u32 kResetDelayFrames = 10;

void Report(const std::string& text) { std::fprintf(stderr, "%s: %s\n", kProgram, text.c_str()); }

void ShowProgress(Run& run) {
  SteadyClock::time_point now = SteadyClock::now();
  if (now - run.start < std::chrono::seconds(2) || now - run.lastProgress < std::chrono::milliseconds(500)) return;
  run.lastProgress = now;
  double seconds = std::chrono::duration<double>(now - run.start).count();
  const u32 done = run.framesRun - run.firstFrame;
  std::fprintf(stderr, "\rframe %u/%u, %.0f fps ", done, run.options->frames, done / seconds);
  std::fflush(stderr);
  run.progressShown = true;
}

void RunnerPresentFrame() {
  Run& run = *Current;
  if (!run.screen.empty()) {
    CopyFrameToScreen(reinterpret_cast<u8*>(run.screen.data()), int(sizeof(u16)),
                      int(sizeof(u16)) * kScreenWidth);
  }
}

void RunnerSampleButtons(u32* pad1, u32* pad2, u32* system) {
  Run& run = *Current;
  *pad1 = run.script.ButtonsAt(run.framesRun) & 0xFF;
  *pad2 = 0;
  bool reset = run.script.ResetPressedAt(run.framesRun);
  run.framesRun++;
  u32 end = run.framesRun >= run.lastFrame || QuitFlag.load() ? 1 : 0;
  if (run.options->testStatus) {
    // A test program that has its result ends the run at once; one that
    // asks for the reset button gets it once it has asked for a while.
    if (TestStatusFinal(SaveRam)) end = 1;
    if (ReadTestStatus(SaveRam).verdict == TestVerdict::kResetWanted) {
      if (++run.resetWait >= kResetDelayFrames) {
        reset = true;
        run.resetWait = 0;
      }
    } else {
      run.resetWait = 0;
    }
  }
  if (end && !run.options->saveState.empty()) {
    // The state of the machine as it goes on from here: the buttons for the
    // next frame are in, the quit bit is not.
    run.endState.resize(MachineStateCapacity());
    run.endState.resize(SaveMachineState(run.endState));
  }
  *system = end ? kSystemQuit : reset ? kSystemReset : 0;
  if (run.progress && (run.framesRun & 15) == 0) ShowProgress(run);
}

int RunnerSoundOpen(u32, u32) { return 1; }

void RunnerSoundWrite(u32 count, const u8* samples) {
  Run& run = *Current;
  if (!run.wav.IsOpen()) return;  // without --wav the sound is discarded
  run.wav.Write(samples, count);
}

void RunnerSoundClose() {}

void RunnerErrorBox(const char* text) {
  std::string line(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // The machine's boxes speak of the cartridge ("Mapper #12 is
  // unsupported."): on a terminal the file they concern comes first.
  if (Current) line = Current->options->cartridge + ": " + line;
  Report(line);
  if (Current) Current->errorShown = true;
}

// Whether the image's header marks a battery (the loader's rule), read
// before the load so that the save can be locked before it is read.
bool HeaderSaysBattery(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  u8 bytes[16];
  const bool whole = read(fd, bytes, sizeof bytes) == ssize_t(sizeof bytes);
  close(fd);
  return whole && std::memcmp(bytes, "NES\x1A", 4) == 0 && (bytes[6] & 2);
}

// The run itself, with the host installed; gives the exit status.
int RunCartridge(Run& run) {
  const RunnerOptions& options = *run.options;
  std::string error;

  // Every check that can refuse the run comes before the first frame, so a
  // long run never ends in an error that was known at its start.
  if (!CheckOutputPaths(options, error)) {
    Report(error);
    return 2;
  }
  if (!options.input.empty() && !LoadButtonScript(options.input, run.script, error)) {
    Report(error);
    return 2;
  }
  std::vector<u8> imported;
  if (!options.importSav.empty() && !ReadRawBatteryFile(options.importSav, imported, error)) {
    Report(error);
    return 2;
  }
  std::vector<u8> startState;  // empty for an empty file, which the restore refuses
  if (!options.loadState.empty() && !ReadStateFile(options.loadState, startState, error)) {
    Report(error);
    return 2;
  }

  EndingSignalGuard signals;
  RunnerOutputs outputs;
  if (!OpenRunnerOutputs(options, outputs, error)) {
    Report(error);
    return 1;
  }
  AtomicFile& pngFile = outputs.Of(&RunnerOptions::png);
  AtomicFile& screenPngFile = outputs.Of(&RunnerOptions::screenPng);
  AtomicFile& dumpRamFile = outputs.Of(&RunnerOptions::dumpRam);
  AtomicFile& traceOut = outputs.Of(&RunnerOptions::trace);
  AtomicFile& wavFile = outputs.Of(&RunnerOptions::wav);
  AtomicFile& exportSavFile = outputs.Of(&RunnerOptions::exportSav);
  AtomicFile& saveStateFile = outputs.Of(&RunnerOptions::saveState);
  std::FILE* traceFile = nullptr;
  // Before the first frame every failure leaves no output behind.
  auto fail = [&](const std::string& message, int status) {
    if (!message.empty()) Report(message);
    if (traceFile) std::fclose(traceFile);
    run.wav.Close(error);
    DiscardRunnerOutputs(outputs);
    return status;
  };
  const u64 samples = u64(options.frames) * kSamplesPerFrame;
  if (!options.wav.empty() && !run.wav.Open(wavFile.fd, options.wav, samples, error)) return fail(error, 1);
  if (!options.trace.empty()) {
    int fd = dup(traceOut.fd);
    traceFile = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!traceFile) {
      if (fd >= 0) close(fd);
      return fail("cannot write " + options.trace + ": " + std::strerror(errno), 1);
    }
  }
  // --bench times what a player's frame costs, the picture copied into the
  // screen as the desktop does (the machine mixes the sound in every frame);
  // --bench-core leaves the copy out.
  if (!options.screenPng.empty() || options.bench) run.screen.assign(size_t(kScreenWidth) * kScreenHeight, 0);

  // A test run neither reads nor writes the save file: a verdict an earlier
  // run left there must not pass for this run's.
  const bool keepSave = !options.noSave && !options.testStatus;
  // The save is this run's alone from before it is read until after it is
  // stored; a run that cannot have it goes on without storing it.
  SaveLock saveLock;
  bool saveShared = false;
  if (keepSave && HeaderSaysBattery(options.cartridge)) {
    const std::string save = SaveFilePath(options.cartridge.c_str());
    pid_t holder = 0;
    std::string why;
    const SaveLockResult taken =
        TakeSaveLock(saveLock, save, options.waitForSave, [] { return QuitFlag.load() != 0; }, holder, why);
    if (taken == SaveLockResult::kHeld && !QuitFlag.load()) {
      saveShared = true;
      Report("warning: the save file " + save + " is in use by " +
             (holder > 0 ? "process " + std::to_string(holder) : std::string("another process")) +
             "; this run's progress is not stored (--wait-for-save waits for it)");
    } else if (taken == SaveLockResult::kHeld) {
      return fail("", 128 + EndingSignalNumber());
    }
  }
  ChosenMachine = options.machine;
  if (OpenSession(options.cartridge.c_str(), keepSave ? SaveFileUse::Kept : SaveFileUse::Unused) != 0) {
    // A board the table lacks has already said so through the error box.
    return fail(run.errorShown ? std::string() : options.cartridge + ": " + LastLoadErrorText(), 1);
  }
  if ((!options.importSav.empty() || !options.exportSav.empty()) && !HasBattery) {
    AbandonSession();
    return fail(options.cartridge + " has no battery RAM to import or export", 2);
  }
  // A save that exists but cannot be read is not stored over: the run goes
  // on, but ends with status 1, since its progress is not kept.
  bool saveRefused = false;
  if (keepSave) {
    if (!SaveFileNotice.empty()) Report("warning: " + SaveFileNotice);
    if (saveShared) SaveFileInUse = 0;  // read, but never stored over the other run's
    saveRefused = HasBattery && !SaveFileInUse;
  }
  if (!imported.empty()) {
    std::memcpy(SaveRam, imported.data(), kSaveRamSize);
    if (keepSave) {
      KeepSaveFileAtNextStore();
      if (!SaveFileNotice.empty()) Report(SaveFileNotice);
    }
  }
  SpriteLimit = !options.noSpriteLimit;
  if (options.frameSkip >= 0) FrameSkip = u16(options.frameSkip);
  if (options.hasStartPc) PC = options.startPc;
  if (traceFile) StartTrace(traceFile);

  run.lastFrame = options.frames;
  if (!options.loadState.empty()) {
    // The machine goes on from the state; the button script and --frames
    // count from the frame it was taken at. An empty file is as damaged as
    // any other that is not a state.
    if (RestoreMachineState(startState) != 0) {
      AbandonSession();
      return fail("cannot load the state " + options.loadState + ": " + StateErrorText(), 1);
    }
    if (u64(FrameNumber) + options.frames > 0xFFFFFFFFu) {
      AbandonSession();
      return fail("--frames " + std::to_string(options.frames) + " after the state's frame " +
                      std::to_string(FrameNumber) + " passes the last frame number (4294967295)",
                  2);
    }
    run.framesRun = run.firstFrame = FrameNumber;
    run.lastFrame = FrameNumber + options.frames;
    // The state brings its own battery RAM: the save it replaces is kept,
    // as for an imported one.
    if (keepSave && HasBattery) {
      KeepSaveFileAtNextStore();
      if (!SaveFileNotice.empty()) Report(SaveFileNotice);
    }
  }
  run.start = run.lastProgress = SteadyClock::now();
  if (options.frames > 0) RunSession();
  double seconds = std::chrono::duration<double>(SteadyClock::now() - run.start).count();
  if (run.progressShown) std::fputs("\r\033[K", stderr);

  // The player's save first; then every output, each renamed into place
  // only when it is whole.
  int status = run.errorShown || saveRefused ? 1 : 0;
  auto failed = [&](const std::string& message) {
    Report(message);
    status = 1;
  };
  if (CloseSession() != 0) failed(SaveFileNotice);
  if (traceFile) {
    bool ok = StopTrace();
    int why = TraceErrorNumber();
    errno = 0;
    if (std::fclose(traceFile) != 0 && ok) {
      ok = false;
      why = errno;
    }
    if (!ok) {
      AtomicFileDiscard(traceOut);
      failed("cannot write " + (options.trace == "-" ? std::string("standard output") : options.trace) + ": " +
             std::strerror(why ? why : EIO));
    } else if (!CommitOutput(traceOut, options.trace, error)) {
      failed(error);
    }
  }
  if (run.wav.IsOpen()) {
    if (!run.wav.Close(error)) {
      // The samples that fit a full WAV file are kept; a failed write is not.
      if (!run.wav.LimitReached()) AtomicFileDiscard(wavFile);
      failed(error);
    }
    if (wavFile.fd >= 0 && !CommitOutput(wavFile, options.wav, error)) failed(error);
  }
  auto finishPicture = [&](AtomicFile& file, const std::string& path, int width, int height, const u8* rgb) {
    std::vector<u8> png;
    if (!EncodePngRgb(width, height, rgb, png, error)) {
      AtomicFileDiscard(file);
      failed("cannot write " + path + ": " + error);
    } else if (!FinishOutput(file, path, png.data(), png.size(), error)) {
      failed(error);
    }
  };
  if (!options.png.empty()) {
    std::vector<u8> rgb(size_t(kFrameWidth) * kFrameHeight * 3);
    FrameToRgb(FrameBuffer, rgb.data());
    finishPicture(pngFile, options.png, kFrameWidth, kFrameHeight, rgb.data());
  }
  if (!options.screenPng.empty()) {
    std::vector<u8> rgb(size_t(kScreenWidth) * kScreenHeight * 3);
    ScreenToRgb(run.screen.data(), rgb.data());
    finishPicture(screenPngFile, options.screenPng, kScreenWidth, kScreenHeight, rgb.data());
  }
  if (!options.dumpRam.empty()) {
    std::vector<u8> ram(sizeof WorkRam + sizeof SaveRam);
    std::memcpy(ram.data(), WorkRam, sizeof WorkRam);
    std::memcpy(ram.data() + sizeof WorkRam, SaveRam, sizeof SaveRam);
    if (!FinishOutput(dumpRamFile, options.dumpRam, ram.data(), ram.size(), error)) failed(error);
  }
  if (!options.exportSav.empty() &&
      !FinishOutput(exportSavFile, options.exportSav, SaveRam, sizeof SaveRam, error)) {
    failed(error);
  }
  if (!options.saveState.empty()) {
    if (run.endState.empty()) {
      AtomicFileDiscard(saveStateFile);
      failed("cannot write " + options.saveState + ": no frame ran, so there is no state to save");
    } else if (!FinishOutput(saveStateFile, options.saveState, run.endState.data(), run.endState.size(),
                             error)) {
      failed(error);
    }
  }
  DiscardRunnerOutputs(outputs);  // nothing is left open, whatever failed
  if (options.bench || options.benchCore) {
    // This run's frames, whatever frame a loaded state started from.
    const u32 frames = run.framesRun - run.firstFrame;
    errno = 0;
    const bool written = std::printf("frames=%u seconds=%.3f fps=%.1f\n", frames, seconds,
                                     seconds > 0 ? frames / seconds : 0.0) > 0;
    // A line nobody receives (stdout closed, a full disk) is a failed output.
    if (std::fflush(stdout) != 0 || !written || std::ferror(stdout)) {
      failed(std::string("cannot write the --bench line to standard output: ") +
             std::strerror(errno ? errno : EIO));
    }
  }
  if (options.testStatus) {
    // Any failure of the run itself (1) stands; otherwise the verdict decides.
    int verdict = ReportTestStatus(SaveRam, run.framesRun, stdout);
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      failed(std::string("cannot write the test result to standard output: ") + std::strerror(errno ? errno : EIO));
    }
    if (status == 0) status = verdict;
  }
  if (int signal = EndingSignalNumber()) return 128 + signal;
  return status;
}


// A standard stream the caller closed stays closed for writing: its number
// is taken by /dev/null opened for reading only, so that no file the run
// opens becomes "standard output" and takes a --bench line, and writes to it
// still fail (EBADF) as they would have.
void HoldClosedStandardStreams() {
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int held = open("/dev/null", O_RDONLY);
    if (held >= 0 && held != fd) close(held);
  }
}

}  // namespace

int HeadlessMain(int argc, char** argv) {
  HoldClosedStandardStreams();
  RunnerOptions options;
  std::string error;
  if (!ParseRunnerOptions(argc, argv, options, error)) {
    Report(error);
    std::fprintf(stderr, "Try '%s --help'.\n", kProgram);
    return 2;
  }
  if (options.help) {
    std::fputs(RunnerUsage().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::puts(kVersion);
    return 0;
  }

  Run run;
  run.options = &options;
  run.progress = isatty(STDERR_FILENO) == 1;
  Current = &run;
  HostOps ops = {RunnerPresentFrame, RunnerSampleButtons, RunnerSoundOpen,
                 RunnerSoundWrite,   RunnerSoundClose,    RunnerErrorBox};
  SetHost(&ops);
  int status = RunCartridge(run);
  SetHost(nullptr);
  CpuTraceHook = nullptr;
  Current = nullptr;
  return status;
}
