// A cartridge the input describes: a board of the MapperTable, program and
// pattern sizes up to 512 KB and 256 KB, the header's flags, and a program
// compiled from a list of operations (machine_program.h) that is placed in
// every 8 KB program bank, so that it keeps running whatever bank the board
// maps. The image is loaded from a file in a temporary folder with its save
// file beside it and run as the runner runs it: its first frame line by line
// with every window checked after every line, the rest through the
// emulation thread's loop until the button sample asks to quit; then its
// battery RAM is stored and loaded back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "apu/apu.h"
#include "core/frame.h"
#include "core/machine.h"
#include "core/savefile.h"
#include "fuzz/fuzz_host.h"
#include "fuzz/machine_program.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

namespace {

constexpr std::size_t kHeadSize = 9;

const std::string& Dir() {
  static const std::string dir = MakeFuzzTempDir("machine");
  return dir;
}

int BoardCount() {
  static const int count = [] {
    int n = 0;
    while (MapperTable[n].number >= 0) n++;
    return n;
  }();
  return count;
}

// A cheap stream of bytes for contents that only need to vary.
struct Seeded {
  u32 state;
  u8 Next() {
    state = state * 1664525u + 1013904223u;
    return u8(state >> 24);
  }
  void Fill(u8* out, std::size_t n) {
    for (std::size_t i = 0; i < n; i++) out[i] = Next();
  }
};

void WriteFile(const std::string& path, const u8* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) FuzzFail("cannot write a file", path.c_str());
  if (size && std::fwrite(data, 1, size, f) != size) FuzzFail("short write", path.c_str());
  if (std::fclose(f) != 0) FuzzFail("cannot close a file", path.c_str());
}

// Every file of the previous input goes (saves, their copies, leftovers).
void ClearDir() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(Dir(), ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  u8 head[kHeadSize] = {};
  std::memcpy(head, data, size < kHeadSize ? size : kHeadSize);
  std::size_t at = size < kHeadSize ? size : kHeadSize;

  const int board = MapperTable[head[0] % BoardCount()].number;
  // Sizes: any count, or with the top bit a power of two (which most
  // boards' bank arithmetic expects and the largest ones need).
  const u8 prgCount = u8((head[1] & 0x80) ? 1 << (head[1] % 6) : 1 + head[1] % 32);
  const u8 chrCount = u8((head[2] & 0x80) ? (head[2] % 7 ? 1 << (head[2] % 7 - 1) : 0) : head[2] % 33);
  const u8 flags = head[3] & 0x0F;
  const u8 saveMode = head[5] & 3;
  const std::size_t rawSaveSize = (std::size_t(head[5] >> 2) << 8 | head[6]) % (kMaxSaveFileSize + 64);
  const int frames = 2 + (head[7] & 3);
  Seeded seeded{u32(head[8]) * 0x01010101u ^ u32(size)};

  ClearDir();
  const std::string image = Dir() + "/game.nes";
  const std::string save = SaveFilePath(image.c_str());

  // The save file the load finds.
  if (saveMode == kSaveRaw) {
    std::size_t n = size - at < rawSaveSize ? size - at : rawSaveSize;
    WriteFile(save, data + at, n);
    at += n;
  } else if (saveMode == kSaveEncoded) {
    static u8 ram[kSaveRamSize];
    static u8 encoded[kMaxSaveFileSize];
    seeded.Fill(ram, sizeof ram);
    // Runs as well as literals.
    std::memset(ram + 0x100, ram[0], 0x300);
    WriteFile(save, encoded, EncodeSaveRam(ram, encoded));
  } else if (saveMode == kSaveEmpty) {
    WriteFile(save, nullptr, 0);
  }

  // The image: header, trainer, the program in every bank, seeded patterns.
  const std::vector<u8> bank = CompileMachineProgram(data + at, size - at);
  const std::size_t prgSize = std::size_t(prgCount) * kPrgUnit;
  const std::size_t chrSize = std::size_t(chrCount) * kChrUnit;
  const std::size_t trainer = (flags & 4) ? 512 : 0;
  static std::vector<u8> file;
  file.assign(16 + trainer + prgSize + chrSize, 0);
  u8* p = file.data();
  std::memcpy(p, "NES\x1A", 4);
  p[4] = prgCount;
  p[5] = chrCount;
  p[6] = u8((board & 0x0F) << 4 | flags);
  p[7] = u8((board & 0xF0) | (head[4] & 0x0F));
  p += 16;
  seeded.Fill(p, trainer);
  p += trainer;
  for (std::size_t offset = 0; offset < prgSize; offset += bank.size()) {
    std::memcpy(p + offset, bank.data(), bank.size());
  }
  p += prgSize;
  if (chrSize) {
    seeded.Fill(p, kChrUnit);
    for (std::size_t offset = kChrUnit; offset < chrSize; offset += kChrUnit) {
      std::memcpy(p + offset, p, kChrUnit);
      p[offset] = u8(offset >> 13);  // tell the banks apart
    }
  }
  WriteFile(image, file.data(), file.size());

  InstallQuietHost(seeded.state);
  if (LoadCartridge(image.c_str()) != 0) {
    // The header is well formed, so only a board the loader does not take
    // (a header byte 7 it reads otherwise) may refuse it.
    if (LastLoadError != LoadError::UnsupportedBoard) FuzzFail("a whole image was refused", "load");
    ReleaseImage();
    return 0;
  }
  if (PrgRomSize() != prgSize) FuzzFail("program size differs from the header", "load");
  CheckWindows("after load");
  LoadSaveRam();
  CheckWindows("after the save load");
  if (head[7] & 0x80) FrameSkip = u16((head[7] >> 4) & 7);
  Clip = (head[7] >> 3) & 1;

  BeginEmulation();
  do {
    RunLine();
    CheckWindows("after a line");
  } while (ScanLine != 243);
  QuitAfterFrames(u32(frames - 1));
  EmulationMain();  // ends with the sound finished and the image released
  QuitAfterFrames(0);
  if (PrgRom || ChrRom) FuzzFail("the image outlived the emulation", "EmulationMain");

  // The store at the end of the run, then a load of what it wrote.
  const bool armed = SaveFileInUse != 0;
  static u8 stored[kSaveRamSize];
  std::memcpy(stored, SaveRam, sizeof stored);
  if (StoreSaveRam() != 0) FuzzFail("the save store failed", "StoreSaveRam");
  if (armed) {
    std::memset(SaveRam, 0, sizeof SaveRam);
    if (LoadSaveRam() != 0 || std::memcmp(SaveRam, stored, sizeof stored) != 0) {
      FuzzFail("the stored save does not load back", "LoadSaveRam");
    }
  }
  return 0;
}
