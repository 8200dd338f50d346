// Two boards much of today's homebrew is released on, both with 32 KB of
// pattern RAM on the board (four 8 KB units, apart from PpuRam).
//
// Board 28, the multicart board of homebrew compilations. A write to
// $5000-$5FFF selects one of four registers by bits 7 and 0 of the value
// ($00 pattern unit, $01 inner program bank, $80 mode, $81 outer program
// bank); writes to $8000-$FFFF store into the selected register. The mode
// picks the name-table arrangement, how the two 16 KB halves switch (32 KB
// at once, or one half fixed) and the size of the game inside the outer
// bank, which decides how many low bank bits the inner bank supplies.
//
// Board 30, the 512 KB board: a latch picks the 16 KB bank at $8000 ($C000
// keeps the last 16 KB), the pattern unit and, on one-screen cartridges, the
// screen. Cartridges with the battery bit carry their program in a flash
// chip that the game rewrites to save: there $8000-$BFFF writes go to the
// chip's command decoder and only $C000-$FFFF writes reach the latch. The
// flash is a copy of the image's program ROM held by the board; the sectors
// that differ from the image go into the save file (core/flashsave.h).
#include <cstring>
#include <span>

#include "core/flashsave.h"
#include "core/savefile.h"
#include "cpu/cpu.h"
#include "mappers/board_ram.h"
#include "mappers/boards.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

namespace {

constexpr u32 kPatternUnit = 0x2000;

// ---- 28 ----------------------------------------------------------------------------
enum : u8 { kReg28Pattern = 0, kReg28Inner = 1, kReg28Mode = 2, kReg28Outer = 3 };

struct Mapper28State {
  u8 select;   // register written at $8000-$FFFF (kReg28...)
  u8 pattern;  // 8 KB pattern unit, 0-3
  u8 inner;    // inner 16 KB (or 32 KB) program bank, 0-15
  u8 mode;     // bits 0-1 arrangement, 2-3 program mode, 4-5 game size
  u8 outer;    // outer 32 KB program bank
};
Mapper28State Mapper28;
u8 Mapper28Ram[4 * kPatternUnit];

// The 16 KB bank of the half with CPU address bit 14 = a14.
int Mapper28Bank(int a14) {
  const int programMode = (Mapper28.mode >> 2) & 3;
  const int mask = (2 << ((Mapper28.mode >> 4) & 3)) - 1;  // 16 KB banks of the game, minus 1
  const int outer = Mapper28.outer * 2;
  // Mode 2 fixes $8000, mode 3 fixes $C000, on the outer bank's own half.
  if ((programMode == 2 && a14 == 0) || (programMode == 3 && a14 == 1)) return outer + a14;
  if (programMode < 2) return (outer & ~mask) | ((Mapper28.inner * 2 + a14) & mask);
  return (outer & ~mask) | (Mapper28.inner & mask);
}

void Mapper28Update() {
  MapPrg16(0, Mapper28Bank(0));
  MapPrg16(2, Mapper28Bank(1));
  static constexpr u8 kArrangement[4] = {kMirrorSingleLow, kMirrorSingleHigh, kMirrorVertical,
                                         kMirrorHorizontal};
  SetMirroring(kArrangement[Mapper28.mode & 3]);
  ShowPatternRamUnit(Mapper28Ram, Mapper28.pattern);
}

void Mapper28WriteExp(u16 address, u8 v) {
  if (address < 0x5000) return;
  Mapper28.select = u8(((v >> 6) & 2) | (v & 1));
}

// The one-screen arrangements take their screen from bit 4 of pattern and
// inner-bank writes too (in place of mode bit 0), so a game may flip it
// without knowing the mode.
void Mapper28PageFromBit4(u8 v) {
  if ((Mapper28.mode & 2) == 0) Mapper28.mode = u8((Mapper28.mode & ~1) | ((v >> 4) & 1));
}

void Mapper28WriteRom(u16, u8 v) {
  switch (Mapper28.select) {
    case kReg28Pattern:
      Mapper28.pattern = v & 3;
      Mapper28PageFromBit4(v);
      break;
    case kReg28Inner:
      Mapper28.inner = v & 0x0F;
      Mapper28PageFromBit4(v);
      break;
    case kReg28Mode:
      Mapper28.mode = v & 0x3F;
      break;
    case kReg28Outer:
      Mapper28.outer = v;
      break;
  }
  Mapper28Update();
}

// ---- 30 ----------------------------------------------------------------------------
// The flash chip's command decoder: the byte-program and sector-erase
// sequences. The chip compares only flash address bits 0-14 with the unlock
// addresses $5555 and $2AAA; any write that fits no sequence returns it to
// reading.
enum : u8 {
  kFlashRead,
  kFlashUnlocked,  // $AA at $5555
  kFlashCommand,   // $55 at $2AAA: the command comes next
  kFlashProgram,   // $A0: the next write programs its byte
  kFlashErase,     // $80: a second unlock and the erase command follow
  kFlashEraseUnlocked,
  kFlashEraseCommand,
};

struct Mapper30State {
  u8 latch;
  u8 flashStep;
  u8 flash;      // 1: battery cartridge, program in rewritable flash
  u8 oneScreen;  // 1: header asks for the latch-switched one-screen arrangement
};
Mapper30State Mapper30;
u8 Mapper30Ram[4 * kPatternUnit];
// The flash as the game sees it, and the image it started from (kept for the
// save: the image buffers are gone by the time the save is stored).
u8 Mapper30FlashBytes[kFlashSaveMaxFlash];
u8 Mapper30FlashImage[kFlashSaveMaxFlash];
u32 Mapper30FlashSize;

void Mapper30Update() {
  MapPrg16(0, Mapper30.latch & 0x1F);
  const int pb = PrgBanks8();
  MapPrg8(2, pb - 2);
  MapPrg8(3, pb - 1);
  if (Mapper30.flash) {
    // The same banks, read from the flash copy.
    for (u8*& window : PrgWindow) window = Mapper30FlashBytes + (window - PrgRom);
  }
  ShowPatternRamUnit(Mapper30Ram, (Mapper30.latch >> 5) & 3);
  if (Mapper30.oneScreen)
    SetMirroring((Mapper30.latch & 0x80) ? kMirrorSingleHigh : kMirrorSingleLow);
}

void Mapper30EraseSector(u32 at) {
  std::memset(Mapper30FlashBytes + (at & ~(kFlashSectorSize - 1)), 0xFF, kFlashSectorSize);
}

void Mapper30WriteFlash(u16 address, u8 v) {
  // The flash byte at the written address: of the 16 KB bank the latch
  // selects, as Mapper30Update maps it (the writes go to $8000-$BFFF).
  const u32 at = u32(WrapBank(Mapper30.latch & 0x1F, int(Mapper30FlashSize / 0x4000))) * 0x4000 + (address & 0x3FFF);
  const u32 command = at & 0x7FFF;
  const u8 step = Mapper30.flashStep;
  Mapper30.flashStep = kFlashRead;
  switch (step) {
    case kFlashProgram:
      Mapper30FlashBytes[at] &= v;  // programming only clears bits; erasing sets them
      SaveRamWritten = 1;     // the battery's contents changed: a save is due
      return;
    case kFlashEraseCommand:
      if (v == 0x30) {
        Mapper30EraseSector(at);
        SaveRamWritten = 1;
        return;
      }
      break;
    case kFlashUnlocked:
      if (command == 0x2AAA && v == 0x55) Mapper30.flashStep = kFlashCommand;
      break;
    case kFlashCommand:
      if (command == 0x5555 && v == 0xA0) Mapper30.flashStep = kFlashProgram;
      if (command == 0x5555 && v == 0x80) Mapper30.flashStep = kFlashErase;
      break;
    case kFlashErase:
      if (command == 0x5555 && v == 0xAA) Mapper30.flashStep = kFlashEraseUnlocked;
      break;
    case kFlashEraseUnlocked:
      if (command == 0x2AAA && v == 0x55) Mapper30.flashStep = kFlashEraseCommand;
      break;
    default:
      break;
  }
  // A new sequence may start wherever the last one broke off.
  if (Mapper30.flashStep == kFlashRead && command == 0x5555 && v == 0xAA) {
    Mapper30.flashStep = kFlashUnlocked;
  }
}

void Mapper30WriteRom(u16 address, u8 v) {
  if (Mapper30.flash && address < 0xC000) {
    Mapper30WriteFlash(address, v);
    return;
  }
  Mapper30.latch = v;
  Mapper30Update();
}

bool Mapper30LoadSave(std::span<const u8> data) {
  return ReadFlashSave(data, Mapper30FlashBytes, Mapper30FlashSize, SaveRam);
}

std::span<const u8> Mapper30EncodeSave() {
  static u8 encoded[kFlashSaveMaxSize];
  // The battery also keeps the 8 KB of RAM at $6000, where a game may keep
  // its progress beside (or instead of) the flash.
  return {encoded, EncodeFlashSave(Mapper30FlashImage, Mapper30FlashBytes, Mapper30FlashSize, encoded, SaveRam)};
}

// Whether the program lies in flash and the name-table arrangement follow
// from the header: a state must have them as Init derived them (a program in
// flash on a cartridge without it would put the windows outside the copy).
bool Mapper30Check(std::span<const u8> record) {
  const Mapper30State incoming = IncomingPart<Mapper30State>(record);
  return incoming.flash == Mapper30.flash && incoming.oneScreen == Mapper30.oneScreen;
}

const BoardSaveFormat kMapper30Save = {Mapper30LoadSave, Mapper30EncodeSave};

}  // namespace

std::span<u8> Mapper28PatternRam() { return Mapper28Ram; }
std::span<u8> Mapper30PatternRam() { return Mapper30Ram; }
std::span<u8> Mapper30Flash() { return Mapper30FlashBytes; }

void Mapper28Init() {
  BeginBoardInit(Mapper28Init, {.WriteRom = Mapper28WriteRom, .WriteExp = Mapper28WriteExp},
                 StateOf(Mapper28, Mapper28Ram).WithRemap(Mapper28Update));
  HasChrRam = 1;  // pattern RAM also when the image carries pattern ROM
  std::memset(Mapper28Ram, 0, sizeof Mapper28Ram);
  // The last 32 KB (outer bank all ones, 32 KB mode), where the menu lives.
  // The name tables keep the header's arrangement until the first register
  // write.
  Mapper28 = {};
  Mapper28.outer = 0xFF;
  MapPrg16(0, Mapper28Bank(0));
  MapPrg16(2, Mapper28Bank(1));
  ShowPatternRamUnit(Mapper28Ram, 0);
  SetInterruptWiring(1, 1);
}

void Mapper30Init() {
  BeginBoardInit(Mapper30Init, {.WriteRom = Mapper30WriteRom},
                 StateOf(Mapper30, Mapper30Ram, Mapper30FlashBytes).WithRemap(Mapper30Update).WithCheck(Mapper30Check));
  HasChrRam = 1;
  std::memset(Mapper30Ram, 0, sizeof Mapper30Ram);
  Mapper30 = {};
  // The flash chips hold at most 512 KB; a bigger image cannot be one.
  Mapper30.flash = HasBattery && PrgRomSize() <= kFlashSaveMaxFlash;
  Mapper30FlashSize = 0;
  if (Mapper30.flash) {
    Mapper30FlashSize = PrgRomSize();
    std::memcpy(Mapper30FlashBytes, PrgRom, Mapper30FlashSize);
    std::memcpy(Mapper30FlashImage, PrgRom, Mapper30FlashSize);
    BoardSave = &kMapper30Save;
  }
  switch (CartHeader.flags6 & 9) {
    case 0:
      SetMirroring(kMirrorHorizontal);
      break;
    case 1:
      SetMirroring(kMirrorVertical);
      break;
    case 8:
      Mapper30.oneScreen = 1;
      break;
    default:  // four screens: the name tables live in the pattern RAM's last 8 KB
      MirrorMode = kMirrorFourScreen;
      for (int i = 0; i < 4; i++) PpuBank[8 + i] = Mapper30Ram + 3 * kPatternUnit + i * 0x400;
      break;
  }
  Mapper30Update();
  SetInterruptWiring(1, 1);
}
