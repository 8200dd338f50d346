/*
 * Drives a cartridge board directly and checks that its memory windows stay inside memory the
 * board may use. RunBoardCase loads a cart, plays a list of small step values through the bus or
 * the mapper hooks, and compares windows, mirroring and IRQ requests with the expected ones.
 * SweepBoard instead sends many register writes and then runs frame lines, looking only for a
 * window that has left its memory. Both act on the emulator's global state, such as PrgWindow,
 * PpuBank and IrqState, so the Describe and fault functions speak about whichever cart was loaded
 * last.
 */
#include "tests/support/board_kit.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "core/frame.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

namespace {

struct Region {
  const u8* base;
  size_t size;
  // A null base holds nothing, so an absent memory never matches. Testing n <= size first keeps
  // size - n from wrapping around. With size 0x4000 and n 0x2000, offsets up to 0x2000 pass;
  // 0x2001 fails because its last byte would lie past the end.
  bool Holds(const u8* p, size_t n) const {
    return base && p >= base && n <= size && size_t(p - base) <= size - n;
  }
};

// The map is built on the first call, so AllowBoardMemory also works from a static initializer in
// another source file, whatever order those run in. It is a multimap because one board may
// register several memories.
std::multimap<int, Region>& BoardMemories() {
  static std::multimap<int, Region> memories;
  return memories;
}

// Only memories registered for the loaded cart's MapperNumber count; a window into another board's
// memory is still a fault.
bool InBoardMemory(const u8* p, size_t n) {
  auto [first, last] = BoardMemories().equal_range(MapperNumber);
  for (auto it = first; it != last; ++it) {
    if (it->second.Holds(p, n)) return true;
  }
  return false;
}

// These regions are made anew on each call, so they follow the program and pattern ROM of the cart
// loaded at that time.
Region PrgRegion() { return {PrgRom, PrgRomSize()}; }
Region ChrRegion() { return {ChrRom, ChrRomSize()}; }
Region SaveRegion() { return {SaveRam, kSaveRamSize}; }
Region PpuRegion() { return {PpuRam, kPpuRamSize}; }

}  // namespace

// The result is constant; it lets a registration be written as the initializer of a variable. The
// memory must stay valid as long as cases run, since only its address and size are kept.
bool AllowBoardMemory(int mapper, const u8* base, size_t size) {
  BoardMemories().insert({mapper, Region{base, size}});
  return true;
}

// Turns a pointer into one comparable number: a bank number from 0 up, or a tag. SaveRam matches
// only at its first byte, which loses nothing, as an 8 KB window fits in its 8192 bytes at no
// other offset.
int DescribePrgWindow(const u8* window) {
  int bank = PrgBankOf(window);
  if (bank >= 0) return bank;
  if (window == SaveRam) return kSaveRamTag;
  if (InBoardMemory(window, 0x2000)) return kBoardMemoryTag;
  return kOutside;
}

// Pages of PpuRam are passed through Page() so that page 2 and pattern bank 2 give different
// numbers.
int DescribePpuWindow(const u8* window) {
  int bank = ChrBankOf(window);
  if (bank >= 0) return bank;
  int page = PpuPageOf(window);
  if (page >= 0) return Page(page);
  if (InBoardMemory(window, 0x400)) return kBoardMemoryTag;
  return kOutside;
}

// The inverse of the two Describe functions, for failure messages. Tags and pages are tested
// first; whatever is left is taken to be a bank number.
std::string WindowName(int d) {
  if (d == kAny) return "any";
  if (d == kOutside) return "outside";
  if (d == kSaveRamTag) return "SaveRam";
  if (d == kBoardMemoryTag) return "board memory";
  if (d >= Page(0) && d < Page(16)) return "page " + std::to_string(d - Page(0));
  return "bank " + std::to_string(d);
}

namespace {
// The whole 8 KB must lie in a single region, so a window that starts in ROM but runs past its end
// fails. SramWindow is held to the same test and may therefore show ROM as well.
bool PrgWindowInside(const u8* w) {
  return PrgRegion().Holds(w, 0x2000) || SaveRegion().Holds(w, 0x2000) || InBoardMemory(w, 0x2000);
}
bool PpuWindowInside(const u8* w) {
  return ChrRegion().Holds(w, 0x400) || PpuRegion().Holds(w, 0x400) || InBoardMemory(w, 0x400);
}
}  // namespace

bool WindowsInside() {
  for (const u8* w : PrgWindow) {
    if (!PrgWindowInside(w)) return false;
  }
  if (!PrgWindowInside(SramWindow)) return false;
  for (const u8* w : PpuBank) {
    if (!PpuWindowInside(w)) return false;
  }
  return true;
}

std::string WindowFault() {
  // This runs after each single write of a case, so the text is built only once the plain check
  // has failed.
  if (WindowsInside()) return "";
  std::ostringstream out;
  for (int i = 0; i < 4; i++) {
    if (!PrgWindowInside(PrgWindow[i])) {
      out << "PrgWindow[" << i << "] outside the memories; ";
    }
  }
  if (!PrgWindowInside(SramWindow)) {
    out << "SramWindow outside the memories; ";
  }
  for (int i = 0; i < 16; i++) {
    if (!PpuWindowInside(PpuBank[i])) {
      out << "PpuBank[" << i << "] outside the memories; ";
    }
  }
  return out.str();
}

// A pattern window may differ from the source its cache was made from only while its dirty bit is
// set: a change to PpuBank[3] needs bit 0x08 in PatternCacheDirty.
std::string PatternCacheFault() {
  std::string out;
  for (int i = 0; i < 8; i++) {
    if (PpuBank[i] != PatternCacheSource[i] && !(PatternCacheDirty & (1u << i))) {
      out += "PpuBank[" + std::to_string(i) + "] changed without RefreshPatternCache; ";
    }
  }
  return out;
}

// ---- Steps ------------------------------------------------------------------------
BoardStep Write(u16 address, u8 value) { return Write(address, std::vector<u8>{value}); }

BoardStep Write(u16 address, std::vector<u8> values) {
  BoardStep s{BoardStep::Kind::Write};
  s.address = address;
  s.values = std::move(values);
  return s;
}

// The expected byte travels in values[0]. Each kind of step uses only some of the fields, and
// RunBoardCase reads just those.
BoardStep Read(u16 address, u8 expected) {
  BoardStep s{BoardStep::Kind::Read};
  s.address = address;
  s.values = {expected};
  return s;
}

BoardStep At(int line) {
  BoardStep s{BoardStep::Kind::At};
  s.from = line;
  return s;
}

BoardStep Line(int line, u8 mask) { return Lines(line, line, mask); }

BoardStep Lines(int from, int to, u8 mask) {
  BoardStep s{BoardStep::Kind::Lines};
  s.from = from;
  s.to = to;
  s.mask = mask;
  return s;
}

BoardStep Frames(int count, u8 mask) {
  BoardStep s{BoardStep::Kind::Frames};
  s.count = count;
  s.mask = mask;
  return s;
}

BoardStep Fetch(u16 patternAddress) {
  BoardStep s{BoardStep::Kind::Fetch};
  s.address = patternAddress;
  return s;
}

BoardStep Render(int phase) {
  BoardStep s{BoardStep::Kind::Render};
  s.phase = phase;
  return s;
}

BoardStep Ack() { return BoardStep{BoardStep::Kind::Ack}; }

// Keeps its own copy of the expectation, so the caller's may be a temporary; copies of the step
// share it.
BoardStep Check(const BoardExpect& expect) {
  BoardStep s{BoardStep::Kind::Check};
  s.check = std::make_shared<BoardExpect>(expect);
  return s;
}

// An empty list demands that no line requested an IRQ, whereas a null irq_lines skips the
// comparison.
std::shared_ptr<std::vector<int>> IrqLines(std::vector<int> lines) {
  return std::make_shared<std::vector<int>>(std::move(lines));
}

// ---- Running a case -------------------------------------------------------------------
namespace {

std::string ListText(const std::vector<int>& v) {
  std::ostringstream out;
  out << "{";
  for (size_t i = 0; i < v.size(); i++) out << (i ? ", " : "") << v[i];
  out << "}";
  return out.str();
}

// Fields set to kAny are skipped, and a prg or ppu list shorter than the window table checks only
// the leading windows. EXPECT rather than ASSERT lets one run report all differences.
void Compare(const BoardExpect& e, const std::vector<int>& irqLines, const std::string& where) {
  for (size_t i = 0; i < e.prg.size() && i < 4; i++) {
    if (e.prg[i] == kAny) continue;
    int got = DescribePrgWindow(PrgWindow[i]);
    EXPECT_EQ(got, e.prg[i]) << where << ": PrgWindow[" << i << "] shows " << WindowName(got)
                             << ", expected " << WindowName(e.prg[i]);
  }
  for (size_t i = 0; i < e.ppu.size() && i < 16; i++) {
    if (e.ppu[i] == kAny) continue;
    int got = DescribePpuWindow(PpuBank[i]);
    EXPECT_EQ(got, e.ppu[i]) << where << ": PpuBank[" << i << "] shows " << WindowName(got)
                             << ", expected " << WindowName(e.ppu[i]);
  }
  if (e.sram != kAny) {
    int got = DescribePrgWindow(SramWindow);
    EXPECT_EQ(got, e.sram) << where << ": SramWindow shows " << WindowName(got);
  }
  if (e.mirror != kAny) {
    EXPECT_EQ(int(MirrorMode), e.mirror) << where << ": MirrorMode";
  }
  if (e.irq != kAny) {
    EXPECT_EQ(int(IrqState), e.irq) << where << ": IrqState";
  }
  if (e.irq_lines) {
    EXPECT_EQ(irqLines, *e.irq_lines) << where << ": IRQ requested on lines " << ListText(irqLines)
                                      << ", expected " << ListText(*e.irq_lines);
  }
}

// One OnScanline call as the frame loop makes it; records and takes a request.
void BoardLine(int line, u8 mask, std::vector<int>& irqLines) {
  ScanLine = u16(line);
  PpuMask = mask;
  MapperHooks.OnScanline();
  // IrqState 0 is a pending request. Setting it back to 1 lets a later line's request be seen as a
  // new one; it also means that after a Lines step the request shows in irqLines, not in IrqState.
  if (IrqState == 0) {
    irqLines.push_back(line);
    IrqState = 1;
  }
}

}  // namespace

// A failed ASSERT returns from this function only, so RunBoardCases goes on with the next case,
// which loads its own cart.
void RunBoardCase(const BoardCase& c) {
  SCOPED_TRACE(c.name);
  ASSERT_EQ(LoadCart(MakeCart(c.cart)), 0) << c.name << ": load failed";
  std::vector<int> irqLines;
  std::string fault = WindowFault();
  ASSERT_EQ(fault, "") << c.name << ": after Init";

  for (size_t n = 0; n < c.steps.size(); n++) {
    const BoardStep& s = c.steps[n];
    std::string where = c.name + ", step " + std::to_string(n);
    switch (s.kind) {
      case BoardStep::Kind::Write:
        // Checking after each value, not after the whole list, lets the message name the write
        // that moved a window out.
        for (u8 v : s.values) {
          BusWrite(s.address, v);
          fault = WindowFault();
          ASSERT_EQ(fault, "") << where << ": after writing " << int(v) << " to $" << std::hex
                               << s.address;
        }
        break;
      case BoardStep::Kind::Read: {
        u8 got = BusRead(s.address);
        EXPECT_EQ(int(got), int(s.values[0])) << where << ": read of $" << std::hex << s.address;
        break;
      }
      case BoardStep::Kind::At:
        ScanLine = u16(s.from);
        break;
      case BoardStep::Kind::Lines:
        for (int line = s.from; line <= s.to; line++) {
          BoardLine(line, s.mask, irqLines);
          fault = WindowFault();
          ASSERT_EQ(fault, "") << where << ": after line " << line;
        }
        break;
      case BoardStep::Kind::Frames:
        for (int f = 0; f < s.count; f++) {
          for (int line = 0; line < kLinesPerFrame; line++) {
            BoardLine(line, s.mask, irqLines);
            if (line == 242) {
              ScanLine = 243;
              MapperHooks.OnVBlank();
            }
            fault = WindowFault();
            ASSERT_EQ(fault, "") << where << ": frame " << f << ", line " << line;
          }
          ScanLine = 0;
        }
        break;
      case BoardStep::Kind::Fetch:
        MapperHooks.OnPatternFetch(s.address);
        break;
      case BoardStep::Kind::Render:
        MapperHooks.OnLineRender(s.phase);
        break;
      case BoardStep::Kind::Ack:
        // Drops a request raised outside BoardLine, for instance by a register write, which could
        // otherwise be recorded under the next line run.
        IrqState = 1;
        break;
      case BoardStep::Kind::Check:
        Compare(*s.check, irqLines, where);
        // Each Check sees only the requests since the previous one, and so does the comparison at
        // the end of the case.
        irqLines.clear();
        break;
    }
    // Covers the steps without a check of their own, such as Fetch and Render, whose hooks can
    // switch banks too.
    fault = WindowFault();
    ASSERT_EQ(fault, "") << where;
    if (c.check_pattern_cache) {
      EXPECT_EQ(PatternCacheFault(), "") << where;
    }
  }
  Compare(c.expect, irqLines, c.name + ", at the end");
}

void RunBoardCases(std::span<const BoardCase> cases) {
  for (const BoardCase& c : cases) RunBoardCase(c);
}

std::vector<BoardStep> Join(std::initializer_list<std::vector<BoardStep>> parts) {
  std::vector<BoardStep> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// ---- Mirroring cases -------------------------------------------------------------------
void RunMirrorCases(const std::string& board, const CartSpec& cart,
                    const std::vector<MirrorCase>& cases) {
  int n = 0;
  for (const MirrorCase& m : cases) {
    // n counts named cases as well, so the number in a made-up name is the case's index in the
    // list.
    const std::string what = m.what.empty() ? "mirroring case " + std::to_string(n) : m.what;
    RunBoardCase({board + ": " + what, cart, m.steps, {.mirror = m.mode}});
    n++;
  }
}

std::vector<MirrorCase> MirrorValueCases(u16 address,
                                         std::initializer_list<std::pair<int, int>> valueModes,
                                         const std::vector<BoardStep>& before) {
  std::vector<MirrorCase> cases;
  for (const auto& [value, mode] : valueModes) {
    // Every value gets its own copy of the preparing steps and later its own freshly loaded cart,
    // so no mode is left over from the value before.
    std::vector<BoardStep> steps = before;
    steps.push_back(Write(address, u8(value)));
    cases.push_back({steps, mode, "mirroring value " + std::to_string(value)});
  }
  return cases;
}

// ---- The sweep -----------------------------------------------------------------------
const std::vector<u16>& SweepAddresses() {
  // Built once and then shared. Some addresses occur twice, such as $4100 from the page loop and
  // from the register loop; that only repeats writes and makes them likelier in the random part.
  static const std::vector<u16> addresses = [] {
    // The page loop starts at $4100, so this page is listed by hand, beginning just past the sound
    // and controller registers at $4000-$4017.
    std::vector<u16> a = {0x4018, 0x4020, 0x40FF};
    for (int page = 0x41; page <= 0xFF; page++) {
      const u16 base = u16(page << 8);
      a.push_back(base);
      // Every 2 KB also some low address bits (boards that latch the address).
      if ((page & 7) == 0) {
        for (int o : {0x01, 0x02, 0x03, 0xFF}) a.push_back(u16(base + o));
      }
      // Boards at $8000-$FFFF also decode A2/A3 and A6/A7 (VRC wiring).
      if (page >= 0x80 && (page & 0x0F) == 0) {
        for (int o : {0x04, 0x08, 0x0C, 0x40, 0x80, 0xC0}) a.push_back(u16(base + o));
      }
    }
    // Register files and single registers of the expansion and save areas.
    for (int r = 0x4100; r <= 0x411F; r++) a.push_back(u16(r));
    for (int r = 0x4120; r <= 0x4123; r++) a.push_back(u16(r));
    a.insert(a.end(), {0x42FC, 0x42FD, 0x42FE, 0x4800, 0x4801, 0x5800, 0x5801});
    for (int r = 0x5101; r <= 0x5130; r++) a.push_back(u16(r));
    for (int r = 0x5201; r <= 0x5207; r++) a.push_back(u16(r));
    for (int r = 0x5C01; r <= 0x5C03; r++) a.push_back(u16(r));
    for (int r = 0x7EF0; r <= 0x7EFF; r++) a.push_back(u16(r));
    for (int r = 0x7FF0; r <= 0x7FFF; r++) a.push_back(u16(r));
    for (int r = 0x8004; r <= 0x8010; r++) a.push_back(u16(r));
    return a;
  }();
  return addresses;
}

namespace {

struct SweepFailure {
  std::string text;
  // Records the fault when W does not hold; `where` only runs then.
  template <typename Where>
  bool Set(Where where) {
    if (WindowsInside()) return false;
    text = where() + ": " + WindowFault();
    return true;
  }
};

std::string Hex(unsigned v) {
  std::ostringstream out;
  out << "$" << std::hex << std::uppercase << v;
  return out.str();
}

}  // namespace

// Returns an empty string when the windows held throughout, otherwise the first fault and the
// write or line that caused it. It stops there because later accesses would go through a bad
// window.
std::string SweepBoard(const CartSpec& cart) {
  std::ostringstream shape;
  shape << "mapper " << cart.mapper << " prg_count " << cart.prg_count << " chr_count "
        << cart.chr_count;
  if (LoadCart(MakeCart(cart)) != 0) return shape.str() + ": load failed";
  BeginEmulation();
  SweepFailure f;
  if (f.Set([&] { return shape.str() + " after Init"; })) return f.text;

  auto write = [&](u16 address, u8 value) {
    BusWrite(address, value);
    return f.Set([&] { return shape.str() + " after " + Hex(value) + " to " + Hex(address); });
  };
  const std::vector<u16>& addresses = SweepAddresses();
  for (u16 a : addresses) {
    for (int v = 0; v < 256; v++) {
      if (write(a, u8(v))) return f.text;
    }
  }
  // Then register pairs (select/data, outer/inner) and every other address in
  // a pseudo-random order: half from the list, half anywhere in $4018-$FFFF.
  u32 seed = 0x12345678u + u32(cart.mapper);
  for (int n = 0; n < 40000; n++) {
    // The arithmetic wraps at 32 bits and the start value depends only on the mapper number, so a
    // failure comes back on the next run with the same cart.
    seed = seed * 1664525u + 1013904223u;
    // The remainder is at most 0xBFE7, and $4018 + 0xBFE7 = $FFFF, so the sum never overflows 16
    // bits. The low eight bits of the seed are left out.
    u16 address = (n & 1) ? u16(0x4018 + (seed >> 8) % (0x10000 - 0x4018))
                          : addresses[(seed >> 8) % addresses.size()];
    if (write(address, u8(seed >> 24))) return f.text;
  }

  // Pad strobes, then a drawn frame over name tables full of tiles $FD/$FE.
  if (write(0x4016, 1) || write(0x4016, 0)) return f.text;
  // Zero in $2000 makes each $2007 write advance the address by 1; the two $2006 writes set it to
  // $2000, high byte first. The 0x1000 writes then cover $2000-$2FFF.
  BusWrite(0x2000, 0x00);
  BusWrite(0x2006, 0x20);
  BusWrite(0x2006, 0x00);
  // Boards such as MMC2 and MMC4 switch pattern banks when tiles $FD and $FE are fetched, so
  // drawing them can move windows without any register write.
  for (int i = 0; i < 0x1000; i++) BusWrite(0x2007, (i & 1) ? 0xFE : 0xFD);
  BusWrite(0x2001, 0x1E);
  for (int line = 0; line < 2 * kLinesPerFrame; line++) {
    // The windows are checked after each line, over two frames' worth of lines, so a fault is tied
    // to the line that caused it.
    RunLine();
    if (f.Set([&] { return shape.str() + " in the frame loop, line " + std::to_string(line); })) {
      return f.text;
    }
  }
  return "";
}
