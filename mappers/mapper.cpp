// The board framework: hook slots, mapper 0 and the bank helpers.
#include "mappers/mapper.h"

#include "cpu/cpu.h"
#include "ppu/ppu.h"

MapperHookSlots MapperHooks = {
    Mapper0Init,      DefaultWriteRom,  DefaultWriteSram,      DefaultWriteExp,
    DefaultReadExp,   DefaultOnVBlank,  DefaultOnScanline,     DefaultOnPatternFetch,
    DefaultOnLineRender,
};

void DefaultWriteRom(u16, u8) {}
void DefaultWriteSram(u16, u8) {}
void DefaultWriteExp(u16, u8) {}
u8 DefaultReadExp(u16 address) { return u8(address >> 8); }
void DefaultOnVBlank() {}
void DefaultOnScanline() {}
void DefaultOnPatternFetch(u16) {}
void DefaultOnLineRender(int) {}

void InstallDefaultHooks() {
  MapperHooks = {
      Mapper0Init,    DefaultWriteRom, DefaultWriteSram,  DefaultWriteExp,       DefaultReadExp,
      DefaultOnVBlank, DefaultOnScanline, DefaultOnPatternFetch, DefaultOnLineRender,
  };
}

void InstallBoardHooks(void (*init)(), void (*writeRom)(u16, u8), void (*onScanline)()) {
  InstallDefaultHooks();
  MapperHooks.Init = init;
  MapperHooks.WriteRom = writeRom;
  if (onScanline) MapperHooks.OnScanline = onScanline;
  SramWindow = SaveRam;
}

void (*FindMapperInit(int number))() {
  for (const MapperEntry* e = MapperTable; e->number != -1; e++) {
    if (e->number == number) return e->Init;
  }
  return nullptr;
}

void Mapper0Init() {
  InstallDefaultHooks();
  SramWindow = SaveRam;
  MapPrg32(0);
  ShowFirstChr8();
  SetInterruptWiring(1, 1);
}

namespace {
// Non-negative remainder, so that negative bank numbers wrap too.
inline int Wrap(int bank, int count) { return ((bank % count) + count) % count; }
}  // namespace

void MapPrg8(int slot, int bank) {
  int count = PrgBanks8();
  if (!PrgRom || count == 0) return;
  PrgWindow[slot & 3] = PrgRom + size_t(Wrap(bank, count)) * 0x2000;
}

void MapPrg16(int slot, int bank) {
  MapPrg8(slot, bank * 2);
  MapPrg8(slot + 1, bank * 2 + 1);
}

void MapPrg32(int bank) {
  for (int i = 0; i < 4; i++) MapPrg8(i, bank * 4 + i);
}

void MapChr1(int slot, int bank) {
  int count = ChrBanks1();
  if (!ChrRom || count == 0) return;
  PpuBank[slot & 15] = ChrRom + size_t(Wrap(bank, count)) * 0x400;
}

void MapChr2(int slot, int bank) {
  for (int i = 0; i < 2; i++) MapChr1(slot + i, bank * 2 + i);
}

void MapChr4(int slot, int bank) {
  for (int i = 0; i < 4; i++) MapChr1(slot + i, bank * 4 + i);
}

void MapChr8(int bank) {
  for (int i = 0; i < 8; i++) MapChr1(i, bank * 8 + i);
}

void MapPpuRamPage(int slot, int page) { PpuBank[slot & 15] = PpuRam + (page & 15) * 0x400; }

void MapPrgRun32(int k) {
  for (int i = 0; i < 4; i++) MapPrg8(i, k + i);
}

void MapPrgRunLow16(int k) {
  MapPrg8(0, k);
  MapPrg8(1, k + 1);
}

void MapPrgRunHigh16(int k) {
  MapPrg8(2, k);
  MapPrg8(3, k + 1);
}

void MapPrgFirstAndLast16() {
  const int pb = PrgBanks8();
  MapPrg8(0, 0);
  MapPrg8(1, 1);
  MapPrg8(2, pb - 2);
  MapPrg8(3, pb - 1);
}

void ShowFirstChr8() {
  if (!HasChrRom()) return;
  MapChr8(0);
  RefreshPatternCache();
}

void ShowChr1(int slot, int bank) {
  if (!HasChrRom()) return;
  MapChr1(slot, bank);
  RefreshPatternCache();
}

void SetMirroringVhLowHigh(int field) {
  static constexpr u8 kModes[4] = {kMirrorVertical, kMirrorHorizontal, kMirrorSingleLow,
                                   kMirrorSingleHigh};
  SetMirroring(kModes[field & 3]);
}
