// The board framework: the nine hook slots through which the bus, the frame
// loop and the renderer reach the cartridge board, and the table of boards.
#pragma once

#include "core/machine.h"

struct MapperHookSlots {
  void (*Init)();
  void (*WriteRom)(u16 address, u8 value);
  void (*WriteSram)(u16 address, u8 value);
  void (*WriteExp)(u16 address, u8 value);
  u8 (*ReadExp)(u16 address);
  void (*OnVBlank)();
  void (*OnScanline)();
  void (*OnPatternFetch)(u16 patternAddress);
  void (*OnLineRender)(int phase);
};
extern MapperHookSlots MapperHooks;

struct MapperEntry {
  i32 number;
  void (*Init)();
};
// Ascending by number, ended by an entry whose number is -1.
extern const MapperEntry MapperTable[];
// The Init of a board number, or null when the number is not supported.
void (*FindMapperInit(int number))();

// Mapper 0 and the do-nothing defaults every board starts from.
void Mapper0Init();
void DefaultWriteRom(u16 address, u8 value);
void DefaultWriteSram(u16 address, u8 value);
void DefaultWriteExp(u16 address, u8 value);
u8 DefaultReadExp(u16 address);
void DefaultOnVBlank();
void DefaultOnScanline();
void DefaultOnPatternFetch(u16 patternAddress);
void DefaultOnLineRender(int phase);
// Installs the nine defaults (Mapper0Init in Init).
void InstallDefaultHooks();
// The start of most boards' Init: the defaults, then the board's Init, its
// WriteRom and (when given) its OnScanline, and the $6000 window on SaveRam.
void InstallBoardHooks(void (*init)(), void (*writeRom)(u16, u8), void (*onScanline)() = nullptr);

// Bank helpers shared by every board. Bank numbers are reduced into the
// image (non-negative modulo), so no window can point outside it.
//   PB = 2 x prg_count 8 KB program banks, CB = 8 x chr_count 1 KB pattern banks.
inline int PrgBanks8() { return 2 * CartHeader.prg_count; }
inline int ChrBanks1() { return 8 * CartHeader.chr_count; }
inline bool HasChrRom() { return CartHeader.chr_count != 0; }
// PrgWindow[slot] = 8 KB program bank `bank` (reduced mod PB).
void MapPrg8(int slot, int bank);
// Two windows from a 16 KB bank (reduced mod prg_count): slots slot, slot+1.
void MapPrg16(int slot, int bank);
// All four windows from a 32 KB bank: each 8 KB window reduced on its own.
void MapPrg32(int bank);
// PpuBank[slot] = 1 KB pattern bank `bank` (reduced mod CB); does nothing
// without pattern ROM. Callers refresh the pattern cache afterwards.
void MapChr1(int slot, int bank);
void MapChr2(int slot, int bank);  // slots slot, slot+1 from 2 KB bank
void MapChr4(int slot, int bank);  // slots slot..slot+3 from 4 KB bank
void MapChr8(int bank);            // slots 0-7 from 8 KB bank
// PpuBank[slot] = PpuRam page (page & 15).
void MapPpuRamPage(int slot, int page);

// Runs of 8 KB banks from 8 KB bank k, each window reduced on its own:
// $8000-$FFFF = k .. k+3; $8000-$BFFF = k, k+1; $C000-$FFFF = k, k+1.
void MapPrgRun32(int k);
void MapPrgRunLow16(int k);
void MapPrgRunHigh16(int k);

// Layouts shared by many boards.
// P8(0), P8(1), P8(PB - 2), P8(PB - 1): first 16 KB low, last 16 KB high.
void MapPrgFirstAndLast16();
// With pattern ROM: PpuBank 0-7 on its first 8 KB, then the cache refresh;
// without, nothing moves.
void ShowFirstChr8();
// With pattern ROM: PpuBank[slot] on 1 KB bank `bank`, then the cache
// refresh; without, nothing moves.
void ShowChr1(int slot, int bank);
// The two-bit name-table field of many boards (field & 3): 0 vertical,
// 1 horizontal, 2 one screen on the first page, 3 on the second.
void SetMirroringVhLowHigh(int field);
