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

// Bank helpers shared by every board. Bank numbers are reduced into the
// image (non-negative modulo), so no window can point outside it.
//   PB = 2 x prg_count 8 KB program banks, CB = 8 x chr_count 1 KB pattern banks.
inline int PrgBanks8() { return 2 * CartHeader.prg_count; }
inline int ChrBanks1() { return 8 * CartHeader.chr_count; }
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
