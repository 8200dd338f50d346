// The board framework: the nine hook slots through which the bus, the frame
// loop and the renderer reach the cartridge board, the table of boards, and
// the vocabulary every board is written in.
//
// Bank numbers. A bank number counts banks of the size the helper's name
// says (MapPrg16 counts 16 KB banks, MapChr1 1 KB banks) and is given raw:
// every helper that turns a bank number into a pointer reduces it into the
// image with WrapBank, so negative numbers and numbers past the end wrap and
// no window can point outside the image. Larger units map window by window,
// each window reduced on its own. Callers do not reduce bank numbers
// themselves (a board whose hardware truncates a field to 8 bits still does
// so).
//
// Pattern windows. The Map... pattern helpers only place windows; the
// Show... helpers place them and then refresh the pattern cache. Without
// pattern ROM both do nothing: the pattern windows stay on the PpuRam pages
// power-on gave them.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <span>
#include <type_traits>

#include "core/frame.h"
#include "core/machine.h"
#include "ppu/ppu.h"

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
// The processor cycle of a line at which the frame loop calls OnScanline:
// 0 (most boards) at the end of the line, after its last cycle; MMC3's
// counter at cycle 87, about dot 260 (tests/asm/mmc3_irq_time.s). Set by the
// board's Init through BoardHooks.
extern u8 OnScanlineCycle;
constexpr u8 kMmc3ScanlineCycle = 87;

struct MapperEntry {
  i32 number;
  const char* name;  // the name the board's hardware is known by
  void (*Init)();
};
// Ascending by number, ended by an entry whose number is -1; made from the
// board list (mappers/board_list.h).
extern const MapperEntry MapperTable[];
// The Init of a board number, or null when the number is not supported.
void (*FindMapperInit(int number))();
// The table row of a board number, or null when it is not supported.
const MapperEntry* FindMapper(int number);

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

// ---- The start of every board's Init -----------------------------------------
// The routines a board installs; a slot left null keeps its default.
struct BoardHooks {
  void (*WriteRom)(u16 address, u8 value) = nullptr;
  void (*WriteSram)(u16 address, u8 value) = nullptr;
  void (*WriteExp)(u16 address, u8 value) = nullptr;
  u8 (*ReadExp)(u16 address) = nullptr;
  void (*OnScanline)() = nullptr;
  void (*OnPatternFetch)(u16 patternAddress) = nullptr;
  void (*OnLineRender)(int phase) = nullptr;
  u8 OnScanlineCycle = 0;
};

// The board's own state record, for a later save state: the board's
// registers and counters as plain values (no pointers; a window is kept as
// its bank number) and the memories the board carries, as up to
// kBoardStateRegions regions, and the routine that re-applies the board's
// windows from them. A saved state is a copy of the regions; restoring it
// loads the cartridge (which runs Init), copies the regions back and calls
// Remap. Boards whose whole state is their windows register no region.
//
// A state may come from anywhere, so whatever bytes it holds end up in the
// record: a board's routines mask a record field they use as an index as
// the hardware's register width would (`outer[index & 3]`), and hold no
// bool or enum there (u8 instead). What masking cannot make safe (a field
// that must keep the value Init derived from the header, a pair of fields
// that must agree) the board tests in Check, which sees the incoming record
// before anything is copied: a state it refuses changes nothing.
struct BoardStateRegion {
  void* data = nullptr;
  size_t size = 0;
};
constexpr int kBoardStateRegions = 8;
struct BoardStateView {
  std::array<BoardStateRegion, kBoardStateRegions> regions{};
  void (*Remap)() = nullptr;  // null: not written yet for the board
  // Null, or the board's test of an incoming record (the regions' bytes in
  // order, as the state holds them): false refuses the state.
  bool (*Check)(std::span<const u8> record) = nullptr;

  constexpr BoardStateView WithRemap(void (*remap)()) const {
    BoardStateView view = *this;
    view.Remap = remap;
    return view;
  }
  constexpr BoardStateView WithCheck(bool (*check)(std::span<const u8> record)) const {
    BoardStateView view = *this;
    view.Check = check;
    return view;
  }
};

// In a Check: the incoming value of the record part of type T that starts
// `at` bytes into the record (the parts lie in the order StateOf names them).
template <typename T>
T IncomingPart(std::span<const u8> record, size_t at = 0) {
  static_assert(std::is_trivially_copyable_v<T>);
  T value{};
  if (record.size() >= at && record.size() - at >= sizeof(T)) std::memcpy(&value, record.data() + at, sizeof(T));
  return value;
}
extern BoardStateView BoardState;  // the loaded board's record

// The record of the given variables, in order.
template <typename... Parts>
BoardStateView StateOf(Parts&... parts) {
  static_assert(sizeof...(Parts) <= kBoardStateRegions);
  static_assert(((std::is_trivially_copyable_v<Parts> && !std::is_pointer_v<Parts>) && ...),
                "a board state record is plain values");
  return {{BoardStateRegion{&parts, sizeof(Parts)}...}, nullptr, nullptr};
}

// The record of a latch board, whose windows follow from its last accepted
// register write alone: Remap replays that write through the board's own
// routine.
struct LatchRecord {
  u16 address;
  u8 value;
  u8 written;  // 0 until the first write: the windows are Init's
  void Record(u16 a, u8 v) { *this = {a, v, 1}; }
};

// The state record of a latch board whose last accepted write goes through
// `Write`: the record starts empty at every load, and Remap replays it. A
// board whose windows can show memory of its own names that memory too, so
// that a state can store those windows.
template <LatchRecord& Record, void (*Write)(u16, u8), auto&... Memories>
BoardStateView LatchState() {
  Record = {};
  return StateOf(Record, Memories...).WithRemap([] {
    if (Record.written) Write(Record.address, Record.value);
  });
}

// The preamble of every Init: the nine defaults, the board's Init in its own
// slot and its routines in theirs, the $6000 read window on SaveRam, and the
// board's state record.
void BeginBoardInit(void (*init)(), const BoardHooks& hooks = {}, BoardStateView state = {});

// ---- Bank numbers -------------------------------------------------------------
// PB = 2 x prg_count 8 KB program banks, CB = 8 x chr_count 1 KB pattern banks.
inline int PrgBanks8() { return 2 * CartHeader.prg_count; }
inline int ChrBanks1() { return 8 * CartHeader.chr_count; }
// The one test for pattern ROM: without it the pattern memory is PpuRam.
inline bool HasChrRom() { return CartHeader.chr_count != 0; }
// The non-negative remainder of bank by count (count > 0).
constexpr int WrapBank(int bank, int count) { return ((bank % count) + count) % count; }
// 8 KB program bank `bank` and 1 KB pattern bank `bank`, wrapped into the
// image; null without an image.
u8* PrgBank8(int bank);
u8* ChrBank1(int bank);

// One bit of a written value or address, 0 or 1.
constexpr int Bit(int value, int n) { return (value >> n) & 1; }
// Replaces the low (high false) or the high nibble of a bank register with
// v & $F: the registers loaded a nibble at a time.
inline void SetNibble(u8& reg, bool high, u8 v) {
  reg = high ? u8((reg & 0x0F) | ((v & 0x0F) << 4)) : u8((reg & 0xF0) | (v & 0x0F));
}

// ---- Program windows ----------------------------------------------------------
// PrgWindow[slot] = 8 KB program bank `bank`.
void MapPrg8(int slot, int bank);
// Slots slot, slot + 1 from 16 KB bank `bank` (8 KB banks 2 bank, 2 bank + 1).
void MapPrg16(int slot, int bank);
// All four windows from 32 KB bank `bank` (8 KB banks 4 bank .. 4 bank + 3).
void MapPrg32(int bank);
// `count` windows from `slot` on, on the 8 KB banks first .. first + count - 1:
// the runs that start at any 8 KB bank, not only at a multiple of their size.
void MapPrgRun(int slot, int first, int count);
// The $6000-$7FFF read window on 8 KB program bank `bank`.
void MapSramWindowToPrg(int bank);
// Layouts shared by many boards.
// 8 KB banks 0, 1, PB - 2, PB - 1: first 16 KB low, last 16 KB high.
void MapPrgFirstAndLast16();
// 16 KB bank `bank` at both $8000 and $C000.
void MapPrg16Twice(int bank);

// ---- Pattern windows ----------------------------------------------------------
// PpuBank[slot] = 1 KB pattern bank `bank`, without the cache refresh.
void MapChr1(int slot, int bank);
void MapChr2(int slot, int bank);  // slots slot, slot + 1 from 2 KB bank `bank`
void MapChr4(int slot, int bank);  // slots slot .. slot + 3 from 4 KB bank `bank`
void MapChr8(int bank);            // slots 0-7 from 8 KB bank `bank`
// `count` windows from `slot` on, on the 1 KB banks first .. first + count - 1.
void MapChrRun(int slot, int first, int count);
// PpuBank[slot] = PpuRam page (page & 15): boards with pattern RAM.
void MapPpuRamPage(int slot, int page);
// The same with the cache refresh.
void ShowChr1(int slot, int bank);
void ShowChr2(int slot, int bank);
// Pattern windows 0-7 on the 1 KB banks first .. first + 7, then the refresh:
// the one 8 KB pattern run (an 8 KB bank b is ShowChrRun8(8 * b)).
void ShowChrRun8(int first);
// Pattern windows 0-7 on 8 KB unit `unit` (0-3) of 32 KB of pattern RAM the
// board carries, then the refresh.
void ShowPatternRamUnit(u8* ram, int unit);

// ---- Line counters -------------------------------------------------------------
// The lines a board's scanline counter sees: a visible line with rendering on.
inline bool CountedLine() { return ScanLine < kVisibleLines && RenderingEnabled(); }

// ---- Name tables ----------------------------------------------------------------
// A board's two-bit name-table field, decoded through the order in which the
// board's hardware lists the arrangements.
using MirrorOrder = std::array<u8, 4>;
// Vertical, horizontal, one screen on the first page, on the second.
inline constexpr MirrorOrder kMirrorOrderVhLowHigh = {kMirrorVertical, kMirrorHorizontal,
                                                      kMirrorSingleLow, kMirrorSingleHigh};
// The same with the one-screen pages the other way round.
inline constexpr MirrorOrder kMirrorOrderVhHighLow = {kMirrorVertical, kMirrorHorizontal,
                                                      kMirrorSingleHigh, kMirrorSingleLow};
// One screen first (first page, second page), then vertical, horizontal.
inline constexpr MirrorOrder kMirrorOrderLowHighVh = {kMirrorSingleLow, kMirrorSingleHigh,
                                                      kMirrorVertical, kMirrorHorizontal};
// SetMirroring(order[field & 3]).
void SetMirroringField(int field, const MirrorOrder& order = kMirrorOrderVhLowHigh);
