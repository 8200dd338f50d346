// Shared machine state: memories, bank windows, the cartridge header and the
// values decoded from it, and the machine's load and set-up operations.
//
// One machine exists per process. Everything here has static lifetime; only
// the two image buffers (PrgRom, ChrRom) come from the heap, made at load and
// freed by ReleaseImage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i32 = std::int32_t;

// ---- Memories -------------------------------------------------------------
constexpr u32 kWorkRamSize = 0x800;
constexpr u32 kSaveRamSize = 0x2000;
constexpr u32 kPpuRamSize = 0x4000;
constexpr u32 kSpriteRamSize = 0x100;
constexpr u32 kPrgUnit = 0x4000;  // one prg_count unit: 16 KB
constexpr u32 kChrUnit = 0x2000;  // one chr_count unit: 8 KB

extern u8 WorkRam[kWorkRamSize];
extern u8 SaveRam[kSaveRamSize];
// Set by every processor write to battery RAM; the host clears it when it
// looks (to store the save while the game runs).
extern u8 SaveRamWritten;
extern u8 PpuRam[kPpuRamSize];
extern u8 SpriteRam[kSpriteRamSize];
extern u8* PrgRom;  // prg_count x 16 KB, null when no image is loaded
extern u8* ChrRom;  // chr_count x 8 KB, null when chr_count is 0

// ---- Windows ---------------------------------------------------------------
// PrgWindow[i]: 8 KB seen by the processor at $8000 + i x $2000.
// SramWindow:   8 KB read at $6000-$7FFF on cartridges without battery.
// PpuBank[i]:   1 KB of the picture address space at i x $400.
extern u8* PrgWindow[4];
extern u8* SramWindow;
extern u8* PpuBank[16];

// ---- Cartridge header --------------------------------------------------------
// The header as decoded by the loader. The counts are the header's bytes 4
// and 5, widened by byte 9 in the newer header format; the other fields are
// the header's bytes as read (reserved: bytes 8-15).
struct CartHeaderRecord {
  u8 magic[4];
  u16 prg_count;  // 16 KB program units
  u16 chr_count;  // 8 KB pattern units; 0 = pattern RAM
  u8 flags6;
  u8 flags7;
  u8 reserved[8];
};

extern CartHeaderRecord CartHeader;

// Decoded from the header by MachineSetUp; the flags are bytes, nonzero
// means set.
extern u16 MapperNumber;  // 0-4095: the newer header format has 12 bits
extern u8 HeaderMirror;
extern u8 HasBattery;
extern u8 HasTrainer;
extern u8 FourScreen;
extern u8 HasChrRam;

// ---- Mirroring ----------------------------------------------------------------
enum : u8 {
  kMirrorHorizontal = 0,
  kMirrorVertical = 1,
  kMirrorSingleHigh = 2,
  kMirrorSingleLow = 3,
  kMirrorFourScreen = 4,
  kMirrorThreeOne = 5,
};
constexpr int kMirrorModes = 6;
extern u8 MirrorMode;
extern const u8 MirrorTable[kMirrorModes][4];

// Points PpuBank 8-11 at the PpuRam pages of the arrangement. A mode outside
// 0-5 is ignored.
void SetMirroring(int mode);

// ---- Loading -------------------------------------------------------------------
// Why the last ReadImage/LoadCartridge failed, for the front ends to report.
enum class LoadError {
  None = 0,
  FileNotFound,     // the file cannot be opened
  NotCartridge,     // shorter than a header or no "NES" $1A signature
  NoProgram,        // prg_count is 0
  Truncated,        // trainer, program or pattern data shorter than declared
  OutOfMemory,      // the image buffers cannot be allocated
  UnsupportedBoard, // the mapper number is not in the table
  ExponentSize,     // a newer-format header gives a size in the exponent form
  CannotOpen,       // the file exists (or may) but cannot be opened
  NotRegularFile,   // a folder, a device or a pipe
  ReadFailed,       // the system failed a read part-way
};
extern LoadError LastLoadError;
// The system's error number behind CannotOpen and ReadFailed (0 otherwise).
extern int LastLoadErrno;
// A short lower-case text for the error: "file not found", ...
const char* LoadErrorText(LoadError error);
// The same for the last failure with its reason: "cannot open the file:
// Permission denied", "not a regular file (a folder)".
std::string LastLoadErrorText();

// 0 on success, -1 on failure (LastLoadError tells which).
int LoadCartridge(const char* path);
// The same from an image held in memory (tests, fuzzing).
int LoadCartridgeFromMemory(const u8* data, size_t size);
int ReadImage(const char* path);
int ReadImageFromMemory(const u8* data, size_t size);
void ReleaseImage();
int MachineSetUp();
void PpuPowerOn();
// The console's reset button (not a reload: the specified Reset of the front
// ends loads the cartridge again). The processor takes its reset sequence
// through the vector, the sound channels are silenced ($4015 cleared) and the
// frame counter restarts as at a $4017 write of its last value, the picture
// processor's registers are as after a reset; work RAM, battery RAM, video
// memory and the board's state stay as the console keeps them. Called at a
// frame boundary (between frames, or from the host's button sample), it
// takes effect as the next line starts: a state taken in between holds the
// press (SoftResetPending) and no sound write yet, so states and rewind go
// on across it.
void SoftReset();
extern u8 SoftResetPending;
// The press itself, at the start of a line (the frame loop).
void TakeSoftReset();

// Sizes of the loaded image buffers in bytes (0 when absent).
inline u32 PrgRomSize() { return PrgRom ? u32(CartHeader.prg_count) * kPrgUnit : 0; }
inline u32 ChrRomSize() { return ChrRom ? u32(CartHeader.chr_count) * kChrUnit : 0; }
