// The board framework: hook slots, the Init preamble, mapper 0 and the bank
// helpers.
#include "mappers/mapper.h"

#include "apu/cartridge_sound.h"
#include "cpu/cpu.h"
#include "ppu/ppu.h"

MapperHookSlots MapperHooks = {
    Mapper0Init,      DefaultWriteRom,  DefaultWriteSram,      DefaultWriteExp,
    DefaultReadExp,   DefaultOnVBlank,  DefaultOnScanline,     DefaultOnPatternFetch,
    DefaultOnLineRender,
};
BoardStateView BoardState;
u8 OnScanlineCycle = 0;

void DefaultWriteRom(u16, u8) {}
void DefaultWriteSram(u16, u8) {}
void DefaultWriteExp(u16, u8) {}
// Answers with the high byte of the address: a read of $5123 gives $51.
u8 DefaultReadExp(u16 address) { return u8(address >> 8); }
void DefaultOnVBlank() {}
void DefaultOnScanline() {}
void DefaultOnPatternFetch(u16) {}
void DefaultOnLineRender(int) {}

void InstallDefaultHooks() {
  OnScanlineCycle = 0;
  MapperHooks = {
      Mapper0Init,    DefaultWriteRom, DefaultWriteSram,  DefaultWriteExp,       DefaultReadExp,
      DefaultOnVBlank, DefaultOnScanline, DefaultOnPatternFetch, DefaultOnLineRender,
  };
}

void BeginBoardInit(void (*init)(), const BoardHooks& hooks, BoardStateView state) {
  InstallDefaultHooks();
  MapperHooks.Init = init;
  if (hooks.WriteRom) MapperHooks.WriteRom = hooks.WriteRom;
  if (hooks.WriteSram) MapperHooks.WriteSram = hooks.WriteSram;
  if (hooks.WriteExp) MapperHooks.WriteExp = hooks.WriteExp;
  if (hooks.ReadExp) MapperHooks.ReadExp = hooks.ReadExp;
  if (hooks.OnScanline) MapperHooks.OnScanline = hooks.OnScanline;
  if (hooks.OnPatternFetch) MapperHooks.OnPatternFetch = hooks.OnPatternFetch;
  if (hooks.OnLineRender) MapperHooks.OnLineRender = hooks.OnLineRender;
  OnScanlineCycle = hooks.OnScanlineCycle;
  SramWindow = SaveRam;
  BoardState = state;
  SelectCartSound(kCartSoundNone);  // a board with a chip selects it after this
}

const MapperEntry* FindMapper(int number) {
  // The end marker is tested before the comparison, so asking for -1 also gives null.
  for (const MapperEntry* e = MapperTable; e->number != -1; e++) {
    if (e->number == number) return e;
  }
  return nullptr;
}

void (*FindMapperInit(int number))() {
  const MapperEntry* e = FindMapper(number);
  return e ? e->Init : nullptr;
}

void Mapper0Init() {
  BeginBoardInit(Mapper0Init);
  // With a single 16 KB bank (two 8 KB banks) the four windows wrap to 0, 1, 0, 1.
  MapPrg32(0);
  ShowChrRun8(0);
  SetInterruptWiring(1, 1);
}

// ---- Bank numbers ----------------------------------------------------------------
u8* PrgBank8(int bank) {
  const int count = PrgBanks8();
  // This test also keeps WrapBank from dividing by zero. With 16 banks, bank -1 becomes 15, at
  // offset $1E000.
  if (!PrgRom || count == 0) return nullptr;
  return PrgRom + size_t(WrapBank(bank, count)) * 0x2000;
}

u8* ChrBank1(int bank) {
  const int count = ChrBanks1();
  if (!ChrRom || count == 0) return nullptr;
  return ChrRom + size_t(WrapBank(bank, count)) * 0x400;
}

// ---- Program windows -------------------------------------------------------------
// The two window helpers run on every bank write: they check the image once
// and wrap in place rather than going through PrgBank8/ChrBank1.
void MapPrg8(int slot, int bank) {
  const int count = PrgBanks8();
  // Without an image the window keeps its old pointer.
  if (!PrgRom || count == 0) return;
  PrgWindow[slot & 3] = PrgRom + size_t(WrapBank(bank, count)) * 0x2000;
}

// The slot counts 8 KB windows, not halves: slot 2 with bank 3 puts 8 KB banks 6 and 7 at
// $C000-$FFFF.
void MapPrg16(int slot, int bank) { MapPrgRun(slot, 2 * bank, 2); }

void MapPrg32(int bank) { MapPrgRun(0, 4 * bank, 4); }

void MapPrgRun(int slot, int first, int count) {
  for (int i = 0; i < count; i++) MapPrg8(slot + i, first + i);
}

void MapSramWindowToPrg(int bank) {
  if (u8* p = PrgBank8(bank)) SramWindow = p;
}

void MapPrgFirstAndLast16() {
  const int pb = PrgBanks8();
  MapPrg8(0, 0);
  MapPrg8(1, 1);
  MapPrg8(2, pb - 2);
  MapPrg8(3, pb - 1);
}

void MapPrg16Twice(int bank) {
  MapPrg16(0, bank);
  MapPrg16(2, bank);
}

// ---- Pattern windows ---------------------------------------------------------------
void MapChr1(int slot, int bank) {
  const int count = ChrBanks1();
  if (!ChrRom || count == 0) return;
  // The mask admits all sixteen PPU windows, not just the eight pattern ones.
  PpuBank[slot & 15] = ChrRom + size_t(WrapBank(bank, count)) * 0x400;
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

void MapChrRun(int slot, int first, int count) {
  for (int i = 0; i < count; i++) MapChr1(slot + i, first + i);
}

// Works with or without pattern ROM and leaves the cache refresh to the caller.
void MapPpuRamPage(int slot, int page) { PpuBank[slot & 15] = PpuRam + (page & 15) * 0x400; }

void ShowChr1(int slot, int bank) {
  if (!HasChrRom()) return;
  MapChr1(slot, bank);
  RefreshPatternCache();
}

void ShowChr2(int slot, int bank) {
  if (!HasChrRom()) return;
  MapChr2(slot, bank);
  RefreshPatternCache();
}

void ShowChrRun8(int first) {
  if (!HasChrRom()) return;
  // Each window wraps separately: with 8 banks, first = 12 gives 4-7 and then 0-3. One refresh
  // after the loop covers all eight.
  MapChrRun(0, first, 8);
  RefreshPatternCache();
}

// The windows keep pointers into `ram`, so it must outlive them. Unit 5 is masked to 1, offset
// $2000.
void ShowPatternRamUnit(u8* ram, int unit) {
  for (int i = 0; i < 8; i++) PpuBank[i] = ram + (unit & 3) * 0x2000 + i * 0x400;
  RefreshPatternCache();
}

// ---- Name tables -------------------------------------------------------------------
void SetMirroringField(int field, const MirrorOrder& order) { SetMirroring(order[field & 3]); }
