// The board test kit: describe a board test as a table row (an image, a list
// of steps, the expected windows) and run it with the window invariant
// checked after every step.
//
//   {"uxrom: write 9 wraps to 16 KB bank 1", {.mapper = 2, .prg_count = 8},
//    {Write(0x8000, 9)},
//    {.prg = {2, 3, 14, 15}}},
//
// Window invariant W: every PrgWindow[i] + 8 KB and SramWindow + 8 KB lies
// inside PrgRom or SaveRam, every PpuBank[i] + 1 KB inside ChrRom or PpuRam,
// or inside memory the board carries itself (registered with
// AllowBoardMemory).
#pragma once

#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/machine.h"
#include "tests/support/cart.h"

// ---- Window descriptions ---------------------------------------------------------
// A window is described by an int: a program window by its 8 KB PrgRom bank, a
// pattern or name-table window by its 1 KB ChrRom bank, or by the tags below.
constexpr int kAny = -1000;   // not checked
constexpr int kOutside = -1;  // in no known memory (or misaligned)
constexpr int kSaveRamTag = 0x2000;
constexpr int kBoardMemoryTag = 0x3000;
constexpr int Page(int n) { return 0x1000 + n; }  // PpuRam page n (1 KB)
// Pattern windows of a board without pattern ROM: PpuRam pages 0-7.
inline const std::vector<int> kRamPages = {Page(0), Page(1), Page(2), Page(3),
                                           Page(4), Page(5), Page(6), Page(7)};
// The first 8 KB of pattern ROM, and the eight 1 KB banks from `first` on.
inline const std::vector<int> kRomChr0 = {0, 1, 2, 3, 4, 5, 6, 7};
inline std::vector<int> ChrRun(int first) {
  std::vector<int> banks;
  for (int i = 0; i < 8; i++) banks.push_back(first + i);
  return banks;
}

int DescribePrgWindow(const u8* window);  // PrgRom bank, kSaveRamTag, kBoardMemoryTag or kOutside
int DescribePpuWindow(const u8* window);  // ChrRom bank, Page(n), kBoardMemoryTag or kOutside
// "bank 3", "page 9", "SaveRam", "outside" for messages.
std::string WindowName(int description);

// Memory a board carries itself that its windows may show (for W). Tests of
// such a board register it, e.g. from a static initializer in their file:
//   static const bool kRegistered = AllowBoardMemory(5, ExRam, sizeof ExRam);
bool AllowBoardMemory(int mapper, const u8* base, size_t size);

// Checks W for the loaded board: "" when it holds, else what is wrong.
std::string WindowFault();
bool WindowsInside();  // the same without the message

// Checks that the decoded pattern cache follows PpuBank 0-7: a board that
// changes a pattern window refreshes the cache (or the page is marked for
// re-decoding). "" when it holds. RunBoardCase checks it after every step.
std::string PatternCacheFault();

// ---- Steps --------------------------------------------------------------------
struct BoardExpect;

struct BoardStep {
  enum class Kind {
    Write,   // BusWrite(address, each of values) in turn
    Read,    // BusRead(address), compared with values[0]
    At,      // ScanLine = line (the processor is inside that line)
    Lines,   // for line = from..to: ScanLine = line, PpuMask = mask, OnScanline
    Frames,  // `count` frames of board calls as the frame loop makes them
    Fetch,   // OnPatternFetch(address)
    Render,  // OnLineRender(phase)
    Ack,     // IrqState = 1 (the processor has taken the request)
    Check,   // compare with `check` here
  } kind;
  u16 address = 0;
  std::vector<u8> values{};
  int from = 0, to = 0;
  u8 mask = 0;
  int count = 0;
  int phase = 0;
  std::shared_ptr<BoardExpect> check{};
};

BoardStep Write(u16 address, u8 value);
BoardStep Write(u16 address, std::vector<u8> values);  // the same address, in turn
BoardStep Read(u16 address, u8 expected);
BoardStep At(int line);
// One line (or lines from..to) run with PpuMask = mask: the board's OnScanline.
BoardStep Line(int line, u8 mask = 0x18);
BoardStep Lines(int from, int to, u8 mask = 0x18);
// Whole frames of board calls without the processor: OnScanline for lines
// 0-262 (PpuMask = mask) and OnVBlank after line 242, as the frame loop does.
BoardStep Frames(int count, u8 mask = 0x18);
BoardStep Fetch(u16 patternAddress);
BoardStep Render(int phase);
BoardStep Ack();
BoardStep Check(const BoardExpect& expect);

// ---- Expectations ----------------------------------------------------------------
struct BoardExpect {
  std::vector<int> prg{};  // PrgWindow 0-3 (shorter lists check the first entries)
  std::vector<int> ppu{};  // PpuBank 0..n-1 (8 entries: pattern tables; 16: all)
  int sram = kAny;         // SramWindow
  int mirror = kAny;       // MirrorMode
  int irq = kAny;          // IrqState: 0 requested, 1 idle
  // Lines on which the board raised an IRQ request during Lines/Frames steps
  // since the start or the last Check (the kit acknowledges each request at
  // once, as the processor would). Unset: not checked; {} : none expected.
  std::shared_ptr<std::vector<int>> irq_lines{};
};
// Sets BoardExpect::irq_lines.
std::shared_ptr<std::vector<int>> IrqLines(std::vector<int> lines);

// ---- Cases ---------------------------------------------------------------------------
struct BoardCase {
  std::string name{};
  CartSpec cart{};
  std::vector<BoardStep> steps{};
  BoardExpect expect{};
  bool check_pattern_cache = true;  // PatternCacheFault after every step
};

// Loads the image, runs the steps with W (and PatternCacheFault) after each,
// then compares with the expectation; failures are reported through gtest
// with the case's name.
void RunBoardCase(const BoardCase& c);
void RunBoardCases(std::span<const BoardCase> cases);

// Steps from several lists in turn: Join({Unprotect(), {Write(0x6000, 1)}}).
std::vector<BoardStep> Join(std::initializer_list<std::vector<BoardStep>> parts);

// ---- Mirroring cases -------------------------------------------------------------------
// One name-table case: the steps, then the MirrorMode expected after them.
struct MirrorCase {
  std::vector<BoardStep> steps;
  int mode;
  std::string what = {};  // for the case's name; "mirroring case N" when empty
};
// Runs every case as a board case of its own named "BOARD: what".
void RunMirrorCases(const std::string& board, const CartSpec& cart,
                    const std::vector<MirrorCase>& cases);
// The cases of one mirroring register: `before`, then each value written at
// `address`, with the mode it gives ({value, mode} pairs).
std::vector<MirrorCase> MirrorValueCases(u16 address,
                                         std::initializer_list<std::pair<int, int>> valueModes,
                                         const std::vector<BoardStep>& before = {});

// ---- The hostile sweep ---------------------------------------------------------------
// The register addresses written by the sweep: a sample of every $100 page of
// $4018-$FFFF plus the usual register addresses of the boards.
const std::vector<u16>& SweepAddresses();
// Loads `cart`, writes every value to every sweep address (address by
// address, then in a pseudo-random order, also at random addresses), strobes
// $4016, draws a frame over name tables full of tiles $FD/$FE and runs two
// frames through the frame loop, checking W after every write and every line.
// Returns "" or the first fault.
std::string SweepBoard(const CartSpec& cart);
