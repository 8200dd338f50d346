// Machine memories, bank windows, the cartridge loader and the power-on set-up.
#include "core/machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "apu/apu.h"
#include "apu/frame_irq.h"
#include "core/cheats.h"
#include "core/frame.h"
#include "core/host.h"
#include "core/savefile.h"
#include "core/state.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

u8 WorkRam[kWorkRamSize];
u8 SaveRam[kSaveRamSize];
u8 PpuRam[kPpuRamSize];
u8 SpriteRam[kSpriteRamSize];
u8* PrgRom = nullptr;
u8* ChrRom = nullptr;

u8* PrgWindow[4] = {SaveRam, SaveRam, SaveRam, SaveRam};
u8* SramWindow = SaveRam;
u8* PpuBank[16];

CartHeaderRecord CartHeader;
u16 MapperNumber;
u8 HeaderMirror;
u8 HasBattery;
u8 HasTrainer;
u8 FourScreen;
u8 HasChrRam;

u8 MirrorMode;
const u8 MirrorTable[kMirrorModes][4] = {
    {8, 8, 9, 9},    // horizontal
    {8, 9, 8, 9},    // vertical
    {9, 9, 9, 9},    // one screen, second page
    {8, 8, 8, 8},    // one screen, first page
    {8, 9, 10, 11},  // four screens
    {8, 8, 8, 9},    // three tables on the first page
};

LoadError LastLoadError = LoadError::None;
int LastLoadErrno = 0;
namespace {
// What a non-regular file is, for the message.
const char* LastNonRegularKind = "";
}  // namespace

const char* LoadErrorText(LoadError error) {
  switch (error) {
    case LoadError::None: return "no error";
    case LoadError::FileNotFound: return "file not found";
    case LoadError::NotCartridge: return "not an NES cartridge image";
    case LoadError::NoProgram: return "image has no program ROM";
    case LoadError::Truncated: return "truncated image";
    case LoadError::OutOfMemory: return "out of memory";
    case LoadError::UnsupportedBoard: return "unsupported mapper";
    case LoadError::ExponentSize: return "ROM size in the exponent form is not supported";
    case LoadError::CannotOpen: return "cannot open the file";
    case LoadError::NotRegularFile: return "not a regular file";
    case LoadError::ReadFailed: return "read error";
  }
  return "unknown error";
}

std::string LastLoadErrorText() {
  std::string text = LoadErrorText(LastLoadError);
  if (LastLoadError == LoadError::NotRegularFile && *LastNonRegularKind) {
    text += std::string(" (") + LastNonRegularKind + ")";
  } else if (LastLoadErrno != 0) {
    text += std::string(": ") + std::strerror(LastLoadErrno);
  }
  return text;
}

void SetMirroring(int mode) {
  if (mode < 0 || mode >= kMirrorModes) return;
  MirrorMode = u8(mode);
  for (int i = 0; i < 4; i++) PpuBank[8 + i] = PpuRam + MirrorTable[mode][i] * 1024;
}

namespace {

// Where the image bytes come from: a file, or a block of memory.
struct ImageSource {
  std::FILE* file = nullptr;
  const u8* data = nullptr;
  size_t size = 0;  // of the data, or of the file when it was opened
  size_t pos = 0;

  // Reads exactly n bytes; false when fewer are available.
  bool Read(void* out, size_t n) {
    if (file) {
      if (std::fread(out, 1, n, file) != n) return false;
      pos += n;
      return true;
    }
    if (size - pos < n) return false;
    std::memcpy(out, data + pos, n);
    pos += n;
    return true;
  }
  // Whether n more bytes can be there: a header that declares more than the
  // file holds is refused before its buffers are allocated (a newer-format
  // header may declare up to 96 MB).
  bool Holds(size_t n) const { return size >= pos && size - pos >= n; }
};

int Fail(LoadError error) {
  LastLoadError = error;
  return -1;
}

// Byte 7 bits 2-3 = binary 10 marks the newer header format: it widens the
// board number to 12 bits and the two sizes by byte 9, and gives bytes 12-15
// meanings of their own.
bool IsNewerHeader(u8 flags7) { return (flags7 & 0x0C) == 0x08; }

// Fills CartHeader from the 16 header bytes. False when a newer-format size
// is written in the exponent form (byte 9 nibble $F), which is not read.
bool DecodeHeader(const u8* raw) {
  std::memcpy(CartHeader.magic, raw, 4);
  CartHeader.prg_count = raw[4];
  CartHeader.chr_count = raw[5];
  CartHeader.flags6 = raw[6];
  CartHeader.flags7 = raw[7];
  std::memcpy(CartHeader.reserved, raw + 8, 8);
  if (!IsNewerHeader(raw[7])) return true;
  const int prgHigh = raw[9] & 0x0F, chrHigh = raw[9] >> 4;
  if (prgHigh == 0x0F || chrHigh == 0x0F) return false;
  CartHeader.prg_count = u16(raw[4] | prgHigh << 8);
  CartHeader.chr_count = u16(raw[5] | chrHigh << 8);
  return true;
}

// The board number the header names. Newer format: byte 6 bits 4-7, byte 7
// bits 4-7 and byte 8 bits 0-3. Older headers: byte 6's nibble, and byte 7's
// on top only while bytes 12-15 are all zero (old tools left text there,
// which must not turn into a board number).
u16 HeaderMapperNumber() {
  const CartHeaderRecord& h = CartHeader;
  u16 number = h.flags6 >> 4;
  if (IsNewerHeader(h.flags7)) return u16(number | (h.flags7 & 0xF0) | (h.reserved[0] & 0x0F) << 8);
  const u8* hi = h.reserved + 4;  // header bytes 12-15
  if ((hi[0] | hi[1] | hi[2] | hi[3]) == 0) number |= h.flags7 & 0xF0;
  return number;
}

// A read that came up short: the end of the file (the image is shorter than
// its header says) or an error of the system.
int FailRead(ImageSource& src, LoadError shortError) {
  if (src.file && std::ferror(src.file)) {
    LastLoadErrno = errno ? errno : EIO;
    return Fail(LoadError::ReadFailed);
  }
  return Fail(shortError);
}

int ReadImageFrom(ImageSource& src) {
  u8 header[16];
  if (!src.Read(header, sizeof header)) return FailRead(src, LoadError::NotCartridge);
  const bool sizesRead = DecodeHeader(header);
  if (std::memcmp(CartHeader.magic, "NES\x1A", 4) != 0) return Fail(LoadError::NotCartridge);
  if (!sizesRead) return Fail(LoadError::ExponentSize);
  if (CartHeader.prg_count == 0) return Fail(LoadError::NoProgram);

  std::memset(SaveRam, 0, sizeof SaveRam);
  if ((CartHeader.flags6 & 4) && !src.Read(SaveRam + 0x1000, 512)) {
    std::memset(SaveRam, 0, sizeof SaveRam);
    return FailRead(src, LoadError::Truncated);
  }

  size_t prgSize = size_t(CartHeader.prg_count) * kPrgUnit;
  size_t chrSize = size_t(CartHeader.chr_count) * kChrUnit;
  if (!src.Holds(prgSize + chrSize)) return Fail(LoadError::Truncated);
  PrgRom = static_cast<u8*>(std::malloc(prgSize));
  if (!PrgRom) return Fail(LoadError::OutOfMemory);
  if (chrSize) {
    ChrRom = static_cast<u8*>(std::malloc(chrSize));
    if (!ChrRom) {
      ReleaseImage();
      return Fail(LoadError::OutOfMemory);
    }
  }
  if (!src.Read(PrgRom, prgSize) || (chrSize && !src.Read(ChrRom, chrSize))) {
    ReleaseImage();
    return FailRead(src, LoadError::Truncated);
  }
  LastLoadError = LoadError::None;
  return 0;
}

}  // namespace

int ReadImage(const char* path) {
  LastLoadErrno = 0;
  LastNonRegularKind = "";
  // Opened without waiting: a pipe or a device is refused at once instead of
  // hanging the load until someone writes to it.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    // "File not found" only when there is no such file; a file that cannot
    // be opened says why.
    if (errno == ENOENT) return Fail(LoadError::FileNotFound);
    LastLoadErrno = errno;
    return Fail(LoadError::CannotOpen);
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    LastLoadErrno = errno;
    close(fd);
    return Fail(LoadError::ReadFailed);
  }
  if (!S_ISREG(st.st_mode)) {
    LastNonRegularKind = S_ISDIR(st.st_mode)    ? "a folder"
                         : S_ISFIFO(st.st_mode) ? "a pipe"
                         : S_ISSOCK(st.st_mode) ? "a socket"
                                                : "a device";
    close(fd);
    return Fail(LoadError::NotRegularFile);
  }
  ImageSource src;
  src.size = size_t(st.st_size);
  src.file = fdopen(fd, "rb");
  if (!src.file) {
    LastLoadErrno = errno;
    close(fd);
    return Fail(LoadError::CannotOpen);
  }
  int result = ReadImageFrom(src);
  std::fclose(src.file);
  return result;
}

int ReadImageFromMemory(const u8* data, size_t size) {
  LastLoadErrno = 0;
  LastNonRegularKind = "";
  ImageSource src;
  src.data = data;
  src.size = data ? size : 0;
  return ReadImageFrom(src);
}

void ReleaseImage() {
  std::free(PrgRom);
  std::free(ChrRom);
  PrgRom = nullptr;
  ChrRom = nullptr;
  // No window may keep pointing into freed memory.
  for (auto& w : PrgWindow) w = SaveRam;
  SramWindow = SaveRam;
  for (int i = 0; i < 8; i++) PpuBank[i] = PpuRam + i * 1024;
  // Nor the decoded patterns' record of where they came from: a state
  // restored before the next decode compares those pages.
  for (const u8*& source : PatternCacheSource) source = nullptr;
  PatternCacheDirty = 0xFF;
}

void PpuPowerOn() {
  std::memset(PpuRam, 0, sizeof PpuRam);
  std::memset(SpriteRam, 0, sizeof SpriteRam);
  PpuResetRegisters();
  Clip = 0;
  ScanLine = 0;
  Sprite0Line = kNoSprite0Line;
  FrameIrqPowerOn();
  for (int i = 0; i < 16; i++) PpuBank[i] = PpuRam + i * 1024;
  // Four-screen cartridges carry the extra name-table memory; give them
  // their four pages from power-on.
  SetMirroring(FourScreen ? int(kMirrorFourScreen) : int(HeaderMirror));
  HasChrRam = CartHeader.chr_count == 0 ? 1 : 0;
}

int MachineSetUp() {
  MapperNumber = HeaderMapperNumber();
  BoardSave = nullptr;  // a board with a save format of its own installs it in Init
  HeaderMirror = CartHeader.flags6 & 1;
  HasBattery = CartHeader.flags6 & 2;
  HasTrainer = CartHeader.flags6 & 4;
  FourScreen = CartHeader.flags6 & 8;

  std::memset(WorkRam, 0, sizeof WorkRam);
  FrameSkip = 0;
  FrameSkipCount = 0;
  FrameNumber = 0;
  PatternCacheDirty = 0xFF;
  std::memset(PaletteLookup, 0, sizeof PaletteLookup);
  std::memset(IoShadow, 0, sizeof IoShadow);
  PadState[0] = PadState[1] = 0;
  SystemWord = 0;
  SoftResetPending = 0;
  PadReadPos[0] = PadReadPos[1] = 0;
  PpuPowerOn();

  // Look the board up before the sound output is opened, so that an
  // unsupported board leaves no device open behind it.
  void (*init)() = FindMapperInit(MapperNumber);
  if (!init) {
    ShowErrorBox("Mapper #%d is unsupported.\n", MapperNumber);
    return Fail(LoadError::UnsupportedBoard);
  }
  ApuReset();
  NoteImageHash();
  BoardState = {};
  init();
  CpuReset();
  return 0;
}

u8 SoftResetPending = 0;

void SoftReset() { SoftResetPending = 1; }

void TakeSoftReset() {
  SoftResetPending = 0;
  BusWrite(0x4015, 0);
  // The frame counter restarts as at a write of its last value, its flag
  // cleared and its request withdrawn.
  FrameIrqWriteControl(IoShadow[23]);
  FrameIrqFlag = u8(FrameIrqFlag & ~0x40);
  AcknowledgeIrq(kIrqFrame);
  ApuWriteFrameCounter(IoShadow[23]);  // the sound's frame counter restarts as after that write
  PpuSoftReset();
  CpuSoftReset();
}

int LoadCartridge(const char* path) {
  // A failed load must not leave the previous cartridge's save armed: the
  // next store would write this load's cleared SaveRam over it.
  SaveFileInUse = 0;
  ClearCheats();  // the codes belong to the cartridge they were set for
  ReleaseImage();
  if (ReadImage(path) != 0) return -1;
  CartridgePath = path;
  return MachineSetUp();
}

int LoadCartridgeFromMemory(const u8* data, size_t size) {
  SaveFileInUse = 0;
  ClearCheats();  // the codes belong to the cartridge they were set for
  ReleaseImage();
  if (ReadImageFromMemory(data, size) != 0) return -1;
  CartridgePath.clear();
  return MachineSetUp();
}
