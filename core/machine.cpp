// Machine memories, bank windows, the cartridge loader and the power-on set-up.
#include "core/machine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "apu/apu.h"
#include "apu/frame_irq.h"
#include "core/frame.h"
#include "core/host.h"
#include "core/savefile.h"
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
u8 MapperNumber;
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

const char* LoadErrorText(LoadError error) {
  switch (error) {
    case LoadError::None: return "no error";
    case LoadError::FileNotFound: return "file not found";
    case LoadError::NotCartridge: return "not an NES cartridge image";
    case LoadError::NoProgram: return "image has no program ROM";
    case LoadError::Truncated: return "truncated image";
    case LoadError::OutOfMemory: return "out of memory";
    case LoadError::UnsupportedBoard: return "unsupported mapper";
  }
  return "unknown error";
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
  size_t size = 0;
  size_t pos = 0;

  // Reads exactly n bytes; false when fewer are available.
  bool Read(void* out, size_t n) {
    if (file) return std::fread(out, 1, n, file) == n;
    if (size - pos < n) return false;
    std::memcpy(out, data + pos, n);
    pos += n;
    return true;
  }
};

int Fail(LoadError error) {
  LastLoadError = error;
  return -1;
}

int ReadImageFrom(ImageSource& src) {
  u8 header[16];
  if (!src.Read(header, sizeof header)) return Fail(LoadError::NotCartridge);
  std::memcpy(&CartHeader, header, sizeof header);
  if (std::memcmp(CartHeader.magic, "NES\x1A", 4) != 0) return Fail(LoadError::NotCartridge);
  if (CartHeader.prg_count == 0) return Fail(LoadError::NoProgram);

  std::memset(SaveRam, 0, sizeof SaveRam);
  if ((CartHeader.flags6 & 4) && !src.Read(SaveRam + 0x1000, 512)) {
    std::memset(SaveRam, 0, sizeof SaveRam);
    return Fail(LoadError::Truncated);
  }

  size_t prgSize = size_t(CartHeader.prg_count) * kPrgUnit;
  size_t chrSize = size_t(CartHeader.chr_count) * kChrUnit;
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
    return Fail(LoadError::Truncated);
  }
  LastLoadError = LoadError::None;
  return 0;
}

}  // namespace

int ReadImage(const char* path) {
  ImageSource src;
  src.file = std::fopen(path, "rb");
  if (!src.file) return Fail(LoadError::FileNotFound);
  int result = ReadImageFrom(src);
  std::fclose(src.file);
  return result;
}

int ReadImageFromMemory(const u8* data, size_t size) {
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
  MapperNumber = CartHeader.flags6 >> 4;
  const u8* hi = CartHeader.reserved + 4;  // header bytes 12-15
  if ((hi[0] | hi[1] | hi[2] | hi[3]) == 0) MapperNumber |= CartHeader.flags7 & 0xF0;
  HeaderMirror = CartHeader.flags6 & 1;
  HasBattery = CartHeader.flags6 & 2;
  HasTrainer = CartHeader.flags6 & 4;
  FourScreen = CartHeader.flags6 & 8;

  std::memset(WorkRam, 0, sizeof WorkRam);
  FrameSkip = 0;
  FrameSkipCount = 0;
  PatternCacheDirty = 0xFF;
  std::memset(PaletteLookup, 0, sizeof PaletteLookup);
  std::memset(IoShadow, 0, sizeof IoShadow);
  PadState[0] = PadState[1] = 0;
  SystemWord = 0;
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
  init();
  CpuReset();
  return 0;
}

int LoadCartridge(const char* path) {
  // A failed load must not leave the previous cartridge's save armed: the
  // next store would write this load's cleared SaveRam over it.
  SaveFileInUse = 0;
  ReleaseImage();
  if (ReadImage(path) != 0) return -1;
  CartridgePath = path;
  return MachineSetUp();
}

int LoadCartridgeFromMemory(const u8* data, size_t size) {
  SaveFileInUse = 0;
  ReleaseImage();
  if (ReadImageFromMemory(data, size) != 0) return -1;
  CartridgePath.clear();
  return MachineSetUp();
}
