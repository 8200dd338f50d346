// The files a player owns, through the real runner: outputs that would land
// on the cartridge or its save, saves that cannot be read, saves that are
// links or damaged, raw battery files from elsewhere, pipes and folders
// given as inputs, the reasons reported, leftovers of killed stores, and
// the ending signals.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/savefile.h"
#include "tests/support/cart.h"
#include "tests/support/runner_kit.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<u8>;

// Tests that loop call this with the same name for each case, so whatever an earlier case left is
// deleted first and each case starts in an empty folder. The folder is not removed afterwards.
std::string FreshDir(const std::string& name) {
  std::string dir = TempDir() + "/files-" + name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The pad program: a battery cartridge whose start-up increments $6000.
std::string PadsIn(const std::string& dir) {
  // The cartridge's name decides the save's: the tests look for pads.srm in the same folder.
  // Overwriting matters because one test calls this twice on one folder, and the copy would
  // otherwise throw.
  std::string cart = dir + "/pads.nes";
  fs::copy_file(TestRom("pads"), cart, fs::copy_options::overwrite_existing);
  return cart;
}

// The generator's output is fixed by the C++ standard, so one seed gives the same bytes on every
// run, and different seeds give saves that can be told apart. Each byte is the low 8 bits of one
// 32-bit draw.
Bytes Noise(u32 seed, size_t size = kSaveRamSize) {
  std::mt19937 rng(seed);
  Bytes b(size);
  for (u8& x : b) x = u8(rng());
  return b;
}

// Only a pointer goes to the encoder, so ram must hold at least kSaveRamSize bytes. The buffer
// starts at the largest size an encoding may have and is then cut to the length the encoder
// returns.
Bytes Encode(const Bytes& ram) {
  Bytes out(kMaxSaveFileSize);
  out.resize(EncodeSaveRam(ram.data(), out.data()));
  return out;
}

// The SaveRam a save file holds, or empty when it is not a clean save.
Bytes Decoded(const std::string& save) {
  // A file that yields no bytes gives an empty result before decoding. The exact flag starts
  // false, so only a decoder that sets it lets the RAM through. Callers compare the size with
  // kSaveRamSize, which catches an empty result.
  Bytes file = ReadFileBytes(save), ram(kSaveRamSize);
  bool exact = false;
  if (file.empty()) return {};
  DecodeSaveRam(file.data(), file.size(), ram.data(), &exact);
  return exact ? ram : Bytes();
}

// Decodes the whole picture instead of trusting its header, so a file cut off after the header
// fails although its width and height are right.
bool PngIs(const std::string& path, unsigned width, unsigned height) {
  png_image image;
  // libpng's simplified reader needs a cleared structure with the version set before the first
  // call, and otherwise refuses to start.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // The format must be chosen before the buffer is sized, because PNG_IMAGE_SIZE works from it:
  // 256 by 240 in RGB needs 256 * 240 * 3 = 184320 bytes. The row stride of 0 below means rows
  // packed without gaps.
  image.format = PNG_FORMAT_RGB;
  Bytes pixels(PNG_IMAGE_SIZE(image));
  bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
  return ok && image.width == width && image.height == height;
}

// A sound file whose header matches its data: the library reads it, whole
// frames of 735 samples, and the RIFF (or RF64) size fields count the file.
struct WavCheck {
  bool valid = false;
  int format = 0;
  // Counted as libsndfile does, one per sample time, not per video frame: 7350 here means ten
  // video frames of 735.
  long long frames = 0;
};
// A file that the library cannot open returns the defaults, so valid stays false. The format and
// frame count are filled in even when the later checks fail, which lets a caller report them
// separately.
WavCheck CheckWav(const std::string& path) {
  WavCheck c;
  SF_INFO info;
  // libsndfile expects the format field to be zero when a file is opened for reading.
  std::memset(&info, 0, sizeof info);
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return c;
  // Read every sample: a header that claims more than the file holds fails.
  std::vector<u8> data(size_t(info.frames));
  // Raw reads count bytes while info.frames counts frames. Asking for one byte per frame fits mono
  // 8-bit sound, so the two numbers can be compared directly below.
  sf_count_t got = sf_read_raw(f, data.data(), sf_count_t(data.size()));
  sf_close(f);
  c.format = info.format;
  c.frames = info.frames;
  Bytes head = ReadFileBytes(path);
  // The min keeps resize from padding a short file with zeros: a file of 5 bytes stays at 5 and
  // fails the size tests below instead of being read past its end.
  head.resize(std::min<size_t>(head.size(), 8));
  u64 size = fs::file_size(path);
  // The four bytes after the tag are a little-endian count that leaves out the tag and the count
  // itself. A file of 779 bytes must state 771, stored as 03 03 00 00. The top byte is widened
  // before its shift, since an int would turn negative from 0x80 up.
  bool riffCounts = head.size() == 8 && std::string(head.begin(), head.begin() + 4) == "RIFF" &&
                    (head[4] | head[5] << 8 | head[6] << 16 | u64(head[7]) << 24) == size - 8;
  bool rf64 = head.size() == 8 && std::string(head.begin(), head.begin() + 4) == "RF64";
  // A file with no samples passes, as 0 is a multiple of 735. A test that needs sound in the file
  // must check the frame count as well.
  c.valid = got == info.frames && info.frames % 735 == 0 && (riffCounts || rf64);
  return c;
}

// Looks at this folder only, not below it, so a test that writes into a subfolder has to count
// there too.
int TempFilesIn(const std::string& dir) {
  int n = 0;
  for (auto& e : fs::directory_iterator(dir)) n += e.path().filename().string().find(".tmp.") != std::string::npos;
  return n;
}

// Waiting for the child is what frees its process number; until then it would remain as a zombie
// and still count as existing. The child leaves by _exit so that it runs none of the exit handlers
// and flushes none of the buffers it inherited from the test program.
pid_t DeadPid() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---- Outputs --------------------------------------------------------------------

TEST(RunnerFiles, OutputsNeverReplaceTheCartridgeOrItsSave) {
  const std::string dir = FreshDir("outputs");
  const std::string cart = PadsIn(dir), save = dir + "/pads.srm";
  // The link's text is relative, so it resolves from the folder that holds it and names the same
  // cartridge by another path.
  fs::create_symlink("pads.nes", dir + "/alias.nes");
  const Bytes cartBytes = ReadFileBytes(cart);
  const char* options[] = {"--trace", "--wav", "--png", "--screen-png", "--dump-ram", "--export-sav"};
  // The pass without a save has to come first, because the second pass creates it. In the first
  // pass the save's path must be refused although nothing is there yet.
  for (bool saveExists : {false, true}) {
    if (saveExists) WriteFile(save, Encode(Noise(4)));
    const Bytes saveBytes = saveExists ? ReadFileBytes(save) : Bytes();
    // Four spellings of the cartridge and one of the save. The refusal has to compare the files
    // that the paths lead to, since a comparison of text would miss the dot, the link and the step
    // up and back down.
    const std::string targets[] = {cart, dir + "/./pads.nes", dir + "/alias.nes", dir + "/../" +
                                   fs::path(dir).filename().string() + "/pads.nes", save};
    for (const char* option : options) {
      for (const std::string& target : targets) {
        SCOPED_TRACE(std::string(option) + " " + target + (saveExists ? " (save exists)" : ""));
        Outcome o = RunBinary("--frames 1 " + std::string(option) + " " + target + " " + cart);
        EXPECT_EQ(o.status, 2) << o.err;
        // The message has to repeat the target as it was typed, not the path it resolves to, so
        // that the user recognises the argument.
        EXPECT_TRUE(Has(o.err, option) && Has(o.err, target) && Has(o.err, "refusing")) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_EQ(ReadFileBytes(cart), cartBytes);
        // A run of this cartridge would store a save, so a save that is still absent shows that
        // the refusal came before the run.
        EXPECT_EQ(fs::exists(save), saveExists);
        if (saveExists) {
          EXPECT_EQ(ReadFileBytes(save), saveBytes);
        }
      }
    }
  }
  // Two outputs on one file: the second would replace the first.
  Outcome o = RunBinary("--frames 1 --png " + dir + "/x.out --wav " + dir + "/x.out " + cart);
  EXPECT_EQ(o.status, 2);
  EXPECT_TRUE(Has(o.err, "--wav") && Has(o.err, "--png")) << o.err;
  EXPECT_EQ(TempFilesIn(dir), 0);
}

TEST(RunnerFiles, AnOutputThatCannotBeWrittenFailsBeforeTheFirstFrame) {
  const std::string dir = FreshDir("early");
  const std::string cart = PadsIn(dir);
  // An ordinary file, used below as if it were a folder, which gives ENOTDIR where a missing
  // folder gives ENOENT.
  WriteFile(dir + "/plain", {1});
  struct Case {
    std::string output, reason;
  };
  std::vector<Case> cases = {
      {dir + "/no/such/folder/x.png", std::strerror(ENOENT)},
      {dir + "/plain/x.png", std::strerror(ENOTDIR)},
      {dir, std::strerror(EISDIR)},
  };
  if (geteuid() != 0) {  // permissions do not stop root
    fs::create_directories(dir + "/locked");
    // Without the write bit the folder can be listed and entered, but no file can be created in
    // it.
    fs::permissions(dir + "/locked", fs::perms::owner_read | fs::perms::owner_exec);
    cases.push_back({dir + "/locked/x.png", std::strerror(EACCES)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    // A run of a hundred million frames: only a refusal at once ends in time.
    auto start = std::chrono::steady_clock::now();
    Outcome o = RunBinary("--frames 100000000 --png " + c.output + " " + cart, 20);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // Status 1 marks a file that cannot be written, unlike the 2 expected above for arguments that
    // are refused.
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_TRUE(Has(o.err, "cannot write " + c.output + ": " + c.reason)) << o.err;
    EXPECT_FALSE(fs::exists(dir + "/pads.srm")) << "no frame may have run";
  }
}

// ---- Save files that cannot be read -----------------------------------------------

TEST(RunnerFiles, ASaveThatCannotBeReadIsNeverOverwritten) {
  struct Case {
    const char* what;
    std::function<void(const std::string& save)> make;
    std::string reason;
  };
  // Each case makes the save unreadable at a different point. The link to /proc/self/mem opens
  // normally, but its first read is at address 0, where nothing is mapped, and fails with EIO. The
  // large file has 3 << 20 = 3145728 bytes.
  std::vector<Case> cases = {
      {"a read that fails part-way", [](const std::string& s) { fs::create_symlink("/proc/self/mem", s); },
       std::strerror(EIO)},
      {"a pipe", [](const std::string& s) { ASSERT_EQ(mkfifo(s.c_str(), 0644), 0); }, "not a regular file"},
      {"a folder", [](const std::string& s) { fs::create_directory(s); }, "not a regular file"},
      {"larger than any save", [](const std::string& s) { WriteFile(s, Bytes(3 << 20, 0x41)); }, "larger than"},
  };
  if (geteuid() != 0) {
    cases.push_back({"unreadable", [](const std::string& s) {
                       WriteFile(s, Encode(Noise(5)));
                       chmod(s.c_str(), 0);
                     },
                     std::strerror(EACCES)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = FreshDir("unreadable");
    const std::string cart = PadsIn(dir), save = dir + "/pads.srm";
    // An ASSERT inside make ends only that function, not the test. If nothing was created, the
    // lstat below stops the test.
    c.make(save);
    struct stat before;
    // lstat describes a link itself and not its target, so a link replaced by an ordinary file
    // would show up as a changed mode and inode.
    ASSERT_EQ(lstat(save.c_str(), &before), 0);
    // Contents are compared for regular files only: reading the pipe here would wait for a writer
    // that never comes.
    Bytes contents = S_ISREG(before.st_mode) ? ReadFileBytes(save) : Bytes();

    Outcome o = RunBinary("--frames 2 " + cart, 20);
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_TRUE(Has(o.err, "warning: cannot read the save file " + save + ": " + c.reason)) << o.err;
    EXPECT_TRUE(Has(o.err, "not stored")) << o.err;
    struct stat after;
    ASSERT_EQ(lstat(save.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    // Writing a new file and renaming it over the save would leave the same name with another
    // inode, so an equal inode shows that the save was not swapped.
    EXPECT_EQ(after.st_ino, before.st_ino);
    if (S_ISREG(before.st_mode)) {
      EXPECT_EQ(ReadFileBytes(save), contents);
    }
    EXPECT_EQ(TempFilesIn(dir), 0);
    chmod(save.c_str(), 0644);
  }
}

TEST(RunnerFiles, ASaveThatIsALinkIsWrittenThroughIt) {
  const std::string dir = FreshDir("link");
  const std::string cart = PadsIn(dir), save = dir + "/pads.srm";
  fs::create_directories(dir + "/saves");
  fs::create_symlink("saves/kept.srm", save);  // relative, not there yet
  // The first run has to create the file through a link that leads nowhere yet, and the second has
  // to load it through the same link. The start-up count shows both: byte 0 is 1 after the first
  // run and 2 after the second.
  for (int run = 1; run <= 2; run++) {
    Outcome o = RunBinary("--frames 2 " + cart);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(fs::is_symlink(save));
    // Compares the link's own text, so a link rewritten to an absolute path would fail even if it
    // led to the same file.
    EXPECT_EQ(fs::read_symlink(save), "saves/kept.srm");
    Bytes ram = Decoded(dir + "/saves/kept.srm");
    ASSERT_EQ(ram.size(), kSaveRamSize);
    EXPECT_EQ(ram[0], run);
  }
  EXPECT_EQ(TempFilesIn(dir), 0);
  EXPECT_EQ(TempFilesIn(dir + "/saves"), 0);
}

// ---- Damaged and foreign saves ------------------------------------------------------

TEST(RunnerFiles, ADamagedOrForeignSaveIsKeptAsABackup) {
  const std::string dir = FreshDir("backup");
  const std::string cart = PadsIn(dir), save = dir + "/pads.srm";
  // The raw 8 KB another emulator keeps: not an encoding of ours.
  const Bytes foreign = Noise(11);
  WriteFile(save, foreign);
  Outcome o = RunBinary("--frames 2 " + cart);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(Has(o.err, save + ".bak")) << o.err;
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  EXPECT_EQ(ReadFileBytes(save + ".bak"), foreign);
  EXPECT_EQ(Decoded(save).size(), kSaveRamSize) << "the store writes a clean save";

  // The clean save loads without a word and leaves the backup alone.
  o = RunBinary("--frames 2 " + cart);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(ReadFileBytes(save + ".bak"), foreign);

  // Another damaged file (an encoding cut off): a numbered backup; the
  // first one stays.
  Bytes cut = Encode(Noise(12));
  cut.resize(cut.size() / 2);
  WriteFile(save, cut);
  o = RunBinary("--frames 2 " + cart);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(Has(o.err, save + ".bak.1")) << o.err;
  EXPECT_EQ(ReadFileBytes(save + ".bak"), foreign);
  EXPECT_EQ(ReadFileBytes(save + ".bak.1"), cut);
  // The same damaged bytes once more: their backup is there already.
  WriteFile(save, foreign);
  o = RunBinary("--frames 2 " + cart);
  EXPECT_TRUE(Has(o.err, save + ".bak ")) << o.err;
  EXPECT_FALSE(fs::exists(save + ".bak.2"));

  // The backups are inputs of the run, like the save: no output goes over
  // one, whether it is there yet or not (a damaged save is waiting for its
  // backup now).
  for (const std::string& backup : {save + ".bak", save + ".bak.1", save + ".bak.2", dir + "/./pads.srm.bak.17"}) {
    SCOPED_TRACE(backup);
    const bool existed = fs::exists(backup);
    const Bytes before = existed ? ReadFileBytes(backup) : Bytes();
    o = RunBinary("--frames 1 --dump-ram " + backup + " " + cart);
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_TRUE(Has(o.err, "backup") && Has(o.err, "refusing")) << o.err;
    EXPECT_EQ(fs::exists(backup), existed);
    if (existed) {
      EXPECT_EQ(ReadFileBytes(backup), before);
    }
  }
  o = RunBinary("--frames 1 --dump-ram " + save + ".bakery " + cart);
  EXPECT_EQ(o.status, 0) << "a name that only starts like a backup is no backup: " << o.err;
}

// A cartridge whose name is as long as the folder allows: its save (the same
// length) still gets a temporary file beside it, and every run stores.
TEST(RunnerFiles, ACartridgeNameAtTheLengthLimitStillSaves) {
  const std::string dir = FreshDir("longname");
  const long longest = pathconf(dir.c_str(), _PC_NAME_MAX);
  ASSERT_GT(longest, 20);
  const std::string stem = dir + "/" + std::string(size_t(longest) - 4, 'p');
  fs::copy_file(TestRom("pads"), stem + ".nes");
  for (int run = 1; run <= 2; run++) {
    Outcome o = RunBinary("--frames 2 " + stem + ".nes");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(Decoded(stem + ".srm").size(), kSaveRamSize) << "run " << run;
  }
  EXPECT_EQ(TempFilesIn(dir), 0);
}

TEST(RunnerFiles, RawBatteryRamIsImportedAndExported) {
  const std::string dir = FreshDir("raw");
  const std::string cart = PadsIn(dir), save = dir + "/pads.srm";
  Bytes raw = Noise(21);
  // A known first byte that does not wrap: the program's increment turns 0x40 into 0x41.
  raw[0] = 0x40;
  WriteFile(dir + "/other.sav", raw);
  // A save with other contents is already there, so the import has something to replace and the
  // backup check below has something to find.
  WriteFile(save, Encode(Noise(22)));
  const Bytes previous = ReadFileBytes(save);

  Outcome o = RunBinary("--frames 2 --import-sav " + dir + "/other.sav --export-sav " + dir + "/out.sav --dump-ram " +
                        dir + "/ram.bin " + cart);
  ASSERT_EQ(o.status, 0) << o.err;
  Bytes expected = raw;
  expected[0]++;  // the program counts its start
  Bytes dump = ReadFileBytes(dir + "/ram.bin");
  ASSERT_EQ(dump.size(), 2048u + kSaveRamSize);
  // The dump holds 2048 other bytes first and the save RAM after them, so the comparison skips
  // that part.
  EXPECT_EQ(Bytes(dump.begin() + 2048, dump.end()), expected);
  EXPECT_EQ(ReadFileBytes(dir + "/out.sav"), expected);
  EXPECT_EQ(Decoded(save), expected) << "stored in our own format";
  EXPECT_EQ(ReadFileBytes(save + ".bak"), previous) << "the replaced save is kept";

  // A raw file of any other size is refused with its size, before the run.
  for (size_t size : {size_t(0), size_t(8191), size_t(8193), size_t(32768)}) {
    WriteFile(dir + "/odd.sav", Bytes(size, 1));
    o = RunBinary("--frames 2 --import-sav " + dir + "/odd.sav " + cart);
    EXPECT_EQ(o.status, 2) << size;
    EXPECT_TRUE(Has(o.err, dir + "/odd.sav is " + std::to_string(size) + " bytes")) << o.err;
    // Byte 0 is still 0x41. Had the refused run started the cartridge, the stored count would have
    // gone up to 0x42.
    EXPECT_EQ(Decoded(save), expected);
  }
  // A cartridge without battery RAM has nothing to import or export.
  o = RunBinary("--frames 1 --export-sav " + dir + "/none.sav " + TestRom("picture"));
  EXPECT_EQ(o.status, 2);
  EXPECT_TRUE(Has(o.err, "no battery")) << o.err;
  EXPECT_FALSE(fs::exists(dir + "/none.sav"));
}

// ---- Inputs that are not regular files ---------------------------------------------------

TEST(RunnerFiles, PipesDevicesAndFoldersAreRefusedAtOnce) {
  const std::string dir = FreshDir("special");
  const std::string fifo = dir + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string picture = TestRom("picture");
  const struct {
    std::string args;
    int status;
    std::string err;
  } cases[] = {
      {"--frames 1 " + fifo, 1, fifo + ": not a regular file (a pipe)"},
      {"--frames 1 " + dir, 1, dir + ": not a regular file (a folder)"},
      {"--frames 1 /dev/zero", 1, "/dev/zero: not a regular file (a device)"},
      // A script is read whole before the first frame: a pipe nobody writes
      // to reads as an empty script at once.
      {"--frames 1 --input " + fifo + " " + picture, 0, ""},
      {"--frames 1 --input " + dir + " " + picture, 2, "cannot read " + dir + ": not a regular file (a folder)"},
      {"--frames 1 --input /dev/zero " + picture, 2, "not a regular file (a device)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    auto start = std::chrono::steady_clock::now();
    Outcome o = RunBinary(c.args, 10);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_TRUE(Has(o.err, c.err)) << o.err;
  }
}

// ---- Reasons -----------------------------------------------------------------------------

TEST(RunnerFiles, FailuresNameTheFileAndTheSystemsReason) {
  const std::string dir = FreshDir("reasons");
  // The name has 304 characters, more than the 255 that common Linux file systems allow, so
  // opening it fails with ENAMETOOLONG and must not be reported as a missing file.
  const std::string longName = dir + "/" + std::string(300, 'n') + ".nes";
  // notErr is a message that would be plausible but wrong for the case, and it must not appear.
  const struct {
    std::string cartridge, err, notErr;
  } cases[] = {
      {dir + "/missing.nes", dir + "/missing.nes: file not found", "cannot open"},
      {longName, longName + ": cannot open the file: " + std::strerror(ENAMETOOLONG), "file not found"},
      {dir, "not a regular file (a folder)", "not an NES cartridge image"},
  };
  for (const auto& c : cases) {
    Outcome o = RunBinary("--frames 1 " + c.cartridge);
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(Has(o.err, c.err)) << o.err;
    EXPECT_FALSE(Has(o.err, c.notErr)) << o.err;
  }
  if (geteuid() != 0) {
    const std::string locked = PadsIn(dir);
    chmod(locked.c_str(), 0);
    Outcome o = RunBinary("--frames 1 " + locked);
    EXPECT_TRUE(Has(o.err, std::string(": cannot open the file: ") + std::strerror(EACCES))) << o.err;
    // The permissions have to come back before PadsIn below copies over this same file, or that
    // copy would fail.
    chmod(locked.c_str(), 0644);
  }

  // A store that fails says why: here the save is a link into a folder
  // that is not there.
  const std::string cart = PadsIn(dir);
  fs::create_symlink("gone/pads.srm", dir + "/pads.srm");
  Outcome o = RunBinary("--frames 2 " + cart);
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(Has(o.err, "cannot write the save file " + dir + "/pads.srm: " + std::strerror(ENOENT))) << o.err;
}

// ---- Leftovers ---------------------------------------------------------------------------

TEST(RunnerFiles, TemporaryFilesOfEndedRunsAreRemoved) {
  const std::string dir = FreshDir("stale");
  const std::string cart = PadsIn(dir), save = dir + "/pads.srm";
  // The number at the end of a temporary file's name tells whose it is. The test's own process is
  // certain to be alive while the runner works, so it stands for another running instance.
  const std::string dead = std::to_string(DeadPid()), alive = std::to_string(getpid());
  const std::string staleSave = save + ".tmp." + dead, livingSave = save + ".tmp." + alive;
  // The leftover picture belongs to the path given to --png below. The last name ends in letters
  // instead of a process number, so it must not be taken for a leftover.
  const std::string stalePng = dir + "/frame.png.tmp." + dead, unrelated = dir + "/pads.srm.tmp.notapid";
  for (const std::string& p : {staleSave, livingSave, stalePng, unrelated}) WriteFile(p, {1, 2, 3});
  Outcome o = RunBinary("--frames 2 --png " + dir + "/frame.png " + cart);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_FALSE(fs::exists(staleSave));
  EXPECT_FALSE(fs::exists(stalePng));
  EXPECT_TRUE(fs::exists(livingSave)) << "a running process may still be writing it";
  EXPECT_TRUE(fs::exists(unrelated));
  EXPECT_EQ(Decoded(save).size(), kSaveRamSize);
}

// ---- Outputs that fail during the run -------------------------------------------------

// A reader that goes away (the trace into `head`), a file-size limit, a
// standard output that is closed or full: the output fails with its reason
// and status 1, nothing is left torn, and the player's save is stored.
TEST(RunnerFiles, AnOutputThatFailsDuringTheRunFailsItButTheSaveIsStored) {
  const std::string dir = FreshDir("midrun");
  const std::string cart = PadsIn(dir);
  const std::string runner = "'" + RunnerBinary() + "' ";
  const struct {
    const char* what;
    std::string command;
    const char* reason;
  } cases[] = {
      {"trace into a reader that stops", runner + "--frames 30 --trace - " + cart + " 2>ERR | head -c 10 >/dev/null",
       "Broken pipe"},
      {"trace past the file-size limit", "ulimit -f 64; " + runner + "--frames 30 --trace " + dir + "/t.txt " + cart +
                                             " 2>ERR", "File too large"},
      {"--bench into a closed standard output", runner + "--frames 3 --bench " + cart + " 2>ERR >&-",
       "Bad file descriptor"},
      {"--bench into a full device", runner + "--frames 3 --bench " + cart + " 2>ERR >/dev/full", "No space left"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir + "/pads.srm");
    std::string command = c.command;
    command.replace(command.find("ERR"), 3, dir + "/err.txt");
    const std::string shell = "timeout -s KILL 60 bash -c \"" + command + "; exit \\${PIPESTATUS[0]}\"";
    const int raw = std::system(shell.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    const std::string err = ReadText(dir + "/err.txt");
    EXPECT_EQ(WEXITSTATUS(raw), 1) << err;
    EXPECT_TRUE(Has(err, c.reason)) << err;
    EXPECT_EQ(Decoded(dir + "/pads.srm").size(), kSaveRamSize) << "the save is stored";
    EXPECT_FALSE(fs::exists(dir + "/t.txt")) << "no partial trace";
    EXPECT_EQ(TempFilesIn(dir), 0);
  }
}

// The trace to standard output, named "-" or /dev/stdout, here a pipe: the
// same lines as a trace into a file, and nothing left beside the cartridge.
TEST(RunnerFiles, TheTraceGoesToStandardOutput) {
  const std::string dir = FreshDir("stdout");
  const std::string cart = PadsIn(dir);
  const std::string runner = "'" + RunnerBinary() + "' --frames 2 --no-save ";
  ASSERT_EQ(RunBinary("--frames 2 --no-save --trace " + dir + "/file.txt " + cart).status, 0);
  const std::string expected = ReadText(dir + "/file.txt");
  ASSERT_FALSE(expected.empty());
  for (const char* name : {"-", "/dev/stdout"}) {
    SCOPED_TRACE(name);
    const std::string shell = "timeout -s KILL 30 bash -c \"" + runner + "--trace " + name + " " + cart + " 2>" + dir +
                              "/err.txt | cat > " + dir + "/piped.txt; exit \\${PIPESTATUS[0]}\"";
    const int raw = std::system(shell.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0) << ReadText(dir + "/err.txt");
    EXPECT_EQ(ReadText(dir + "/piped.txt"), expected);
  }
  EXPECT_EQ(TempFilesIn(dir), 0);
  EXPECT_FALSE(fs::exists(dir + "/-"));
}

// ---- Ending signals --------------------------------------------------------------------

// Waits until the child's sound output (its temporary file, or the file
// itself for a runner that writes in place) has grown past bytes: frames
// are running.
bool WaitUntilRunning(const RunnerChild& child, const std::string& wav, u64 bytes) {
  const std::string temp = wav + ".tmp." + std::to_string(child.pid);
  // Gives up after 2000 pauses of 5 ms, about ten seconds, and returns false. The error-code
  // overloads keep a file that is not there yet from throwing.
  for (int i = 0; i < 2000; i++) {
    std::error_code ec;
    for (const std::string& p : {temp, wav}) {
      if (fs::exists(p, ec) && fs::file_size(p, ec) > bytes) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(RunnerSignals, AnEndingSignalStoresTheSaveAndCompletesEveryOutput) {
  const struct {
    int signal;
    const char* frames;
    int format;  // the sound file's: plain WAV, or RF64 past 4 GiB
  } cases[] = {
      {SIGINT, "5000000", SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
      {SIGTERM, "5000000", SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
      {SIGHUP, "5000000", SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
      {SIGUSR1, "5000000", SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
      {SIGALRM, "5000000", SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
      {SIGINT, "6000000", SF_FORMAT_RF64 | SF_FORMAT_PCM_U8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.signal) + std::string(" after ") + c.frames);
    const std::string dir = FreshDir("signal");
    const std::string cart = PadsIn(dir);
    RunnerChild child;
    StartRunner(child, {"--frames", c.frames, "--png", dir + "/frame.png", "--screen-png", dir + "/screen.png",
                        "--wav", dir + "/sound.wav", "--dump-ram", dir + "/ram.bin", "--trace", dir + "/trace.txt",
                        cart});
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(WaitUntilRunning(child, dir + "/sound.wav", 5 * 735));
    kill(child.pid, c.signal);
    Outcome o = WaitRunner(child);
    EXPECT_FALSE(o.killed);
    EXPECT_EQ(o.status, 128 + c.signal) << o.err;
    EXPECT_EQ(o.err, "");

    Bytes ram = Decoded(dir + "/pads.srm");
    ASSERT_EQ(ram.size(), kSaveRamSize) << "the save is stored";
    EXPECT_EQ(ram[0], 1);
    EXPECT_TRUE(PngIs(dir + "/frame.png", 256, 240));
    EXPECT_TRUE(PngIs(dir + "/screen.png", 240, 320));
    EXPECT_EQ(fs::file_size(dir + "/ram.bin"), 2048u + kSaveRamSize);
    WavCheck wav = CheckWav(dir + "/sound.wav");
    EXPECT_TRUE(wav.valid);
    EXPECT_EQ(wav.format, c.format);
    EXPECT_GE(wav.frames, 5 * 735);
    std::string trace = ReadText(dir + "/trace.txt");
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), '\n');
    EXPECT_EQ(TempFilesIn(dir), 0);
  }
}

// Two runs of one cartridge at once: the second says which process holds
// the save and goes on without storing it (status 1, as for a save that
// cannot be written), so the first run's progress is not lost under it;
// with --wait-for-save it waits until the first has ended, and stores.
TEST(RunnerFiles, ASecondRunOfOneCartridgeNeverStoresOverTheFirst) {
  const std::string dir = FreshDir("lock");
  const std::string cart = PadsIn(dir), save = dir + "/pads.srm";
  RunnerChild first;
  StartRunner(first, {"--frames", "5000000", "--wav", dir + "/first.wav", cart});
  ASSERT_GT(first.pid, 0);
  ASSERT_TRUE(WaitUntilRunning(first, dir + "/first.wav", 5 * 735));

  Outcome second = RunBinary("--frames 2 " + cart);
  EXPECT_EQ(second.status, 1) << second.err;
  EXPECT_TRUE(Has(second.err, "in use by process " + std::to_string(first.pid))) << second.err;
  EXPECT_FALSE(fs::exists(save)) << "the second run stored nothing";
  // Without the save there is nothing to share.
  EXPECT_EQ(RunBinary("--frames 2 --no-save " + cart).status, 0);

  RunnerChild waiting;
  StartRunner(waiting, {"--frames", "2", "--wait-for-save", cart});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(save)) << "still waiting";
  kill(first.pid, SIGTERM);
  Outcome firstDone = WaitRunner(first);
  EXPECT_EQ(firstDone.status, 128 + SIGTERM) << firstDone.err;
  Outcome waited = WaitRunner(waiting);
  EXPECT_EQ(waited.status, 0) << waited.err;
  Bytes ram = Decoded(save);
  ASSERT_EQ(ram.size(), kSaveRamSize);
  EXPECT_EQ(ram[0], 2) << "the first run's start and the waiting run's, each stored";
}

TEST(RunnerSignals, ASecondSignalEndsAtOnceWithoutTornFiles) {
  for (int round = 0; round < 6; round++) {
    SCOPED_TRACE(round);
    const std::string dir = FreshDir("second");
    const std::string cart = PadsIn(dir);
    RunnerChild child;
    StartRunner(child, {"--frames", "5000000", "--png", dir + "/frame.png", "--wav", dir + "/sound.wav", "--trace",
                        dir + "/trace.txt", cart});
    ASSERT_TRUE(WaitUntilRunning(child, dir + "/sound.wav", 5 * 735));
    kill(child.pid, SIGTERM);
    // The second from at once to well into the clean-up.
    std::this_thread::sleep_for(std::chrono::microseconds(round * round * 400));
    // The child may have ended already. Until it is waited for, its process number cannot be given
    // to another process, so the signal cannot hit a stranger.
    kill(child.pid, SIGTERM);
    Outcome o = WaitRunner(child);
    EXPECT_FALSE(o.killed);
    // The status is the same whether the first signal's clean-up finished or the second cut it
    // short, so the test does not depend on which came first.
    EXPECT_EQ(o.status, 128 + SIGTERM);
    // Each file is either not there or complete.
    if (fs::exists(dir + "/pads.srm")) {
      EXPECT_EQ(Decoded(dir + "/pads.srm").size(), kSaveRamSize);
    }
    if (fs::exists(dir + "/frame.png")) {
      EXPECT_TRUE(PngIs(dir + "/frame.png", 256, 240));
    }
    if (fs::exists(dir + "/sound.wav")) {
      EXPECT_TRUE(CheckWav(dir + "/sound.wav").valid);
    }
    // Even a hurried end has to remove its temporary files, in every round and whatever was being
    // written.
    EXPECT_EQ(TempFilesIn(dir), 0);
  }
}

}  // namespace
