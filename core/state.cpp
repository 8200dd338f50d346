// Saving and restoring the machine state (see state.h for the layout).
#include "core/state.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "apu/apu.h"
#include "apu/cartridge_sound.h"
#include "apu/frame_irq.h"
#include "core/exact.h"
#include "core/frame.h"
#include "core/machine_choice.h"
#include "cpu/bus.h"
#include "cpu/cpu.h"
#include "ppu/ppu.h"

namespace {

constexpr u8 kMagic[4] = {'C', 'V', 'S', 'T'};
// Adds up to 20: magic, version, board number, image hash and body length. The sections therefore
// start at offset 20, and the body length occupies offsets 16 to 19.
constexpr size_t kPrefixSize = 4 + 2 + 2 + 8 + 4;

constexpr u32 Tag(const char (&t)[5]) {
  return u32(u8(t[0])) | u32(u8(t[1])) << 8 | u32(u8(t[2])) << 16 | u32(u8(t[3])) << 24;
}
constexpr u32 kTagCpu = Tag("CPU "), kTagBus = Tag("BUS "), kTagPpu = Tag("PPU "),
              kTagMemories = Tag("MEMS"), kTagApu = Tag("APU "), kTagFrame = Tag("LOOP"),
              kTagWindows = Tag("WIND"), kTagBoard = Tag("BORD"), kTagCartSound = Tag("XSND"),
              kTagMachine = Tag("MACH");

// Borrowed, never freed: it points to a string literal or to the static buffer in
// RestoreMachineState, whose text the next bad section overwrites.
const char* ErrorText = "";

// CRC-32 (the zip polynomial), four bytes a step.
constexpr auto kCrcTables = [] {
  // t[0] is the usual one-byte table. t[k][i] is the effect of byte i followed by k zero bytes,
  // which lets Crc32 look up four bytes independently and combine them with exclusive or.
  std::array<std::array<u32, 256>, 4> t{};
  for (u32 i = 0; i < 256; i++) {
    u32 c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  for (u32 i = 0; i < 256; i++) {
    // Each table is built from the one before it, so k has to run upwards, and t[0] must be
    // complete before this loop starts.
    for (int k = 1; k < 4; k++) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  }
  return t;
}();

u32 Crc32(std::span<const u8> bytes) {
  u32 c = 0xFFFFFFFFu;
  const u8* p = bytes.data();
  size_t n = bytes.size();
  for (; n >= 4; n -= 4, p += 4) {
    // The bytes are assembled one by one, so the result depends neither on the host's byte order
    // nor on the alignment of p.
    c ^= u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
    // The lowest byte came first in the input and has three more bytes after it in this step, so
    // it goes through table 3; the last byte goes through table 0.
    c = kCrcTables[3][c & 0xFF] ^ kCrcTables[2][(c >> 8) & 0xFF] ^ kCrcTables[1][(c >> 16) & 0xFF] ^
        kCrcTables[0][c >> 24];
  }
  // The zero to three bytes left over go through the plain table one at a time, giving the same
  // value as a bytewise CRC of the whole input.
  for (; n > 0; n--, p++) c = kCrcTables[0][(c ^ *p) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// ---- Writing -------------------------------------------------------------------
struct Writer {
  std::span<u8> out;
  size_t pos = 0;
  // Sticky: once set, further writes are dropped and pos stands still, so the Put functions need
  // no checks of their own and SaveMachineState tests the flag at the end. PutWindow also sets it
  // for a window it cannot express.
  bool full = false;

  void Bytes(const void* data, size_t n) {
    // pos never exceeds the buffer size, so the subtraction cannot wrap, whereas pos + n could for
    // a huge n.
    if (full || out.size() - pos < n) {
      full = true;
      return;
    }
    if (n) std::memcpy(out.data() + pos, data, n);
    pos += n;
  }
  void U8(u8 v) { Bytes(&v, 1); }
  void U16(u16 v) {
    u8 b[2] = {u8(v), u8(v >> 8)};
    Bytes(b, 2);
  }
  void U32(u32 v) {
    u8 b[4] = {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)};
    Bytes(b, 4);
  }
  void U64(u64 v) {
    U32(u32(v));
    U32(u32(v >> 32));
  }
  // A section: the tag, a length filled in by End.
  size_t Begin(u32 tag) {
    U32(tag);
    size_t at = pos;
    U32(0);
    // Returns where the length field lies, not where the contents begin; End expects exactly this
    // value.
    return at;
  }
  void End(size_t at) {
    // After an overflow the length field itself may not have fitted, so patching it could write
    // past the buffer.
    if (full) return;
    // The four bytes of the length field do not count. For the CPU section, which comes first, the
    // field is at 24 and the contents run from 28 to 50, so 50 - 24 - 4 gives 22.
    u32 n = u32(pos - at - 4);
    u8 b[4] = {u8(n), u8(n >> 8), u8(n >> 16), u8(n >> 24)};
    std::memcpy(out.data() + at, b, 4);
  }
};

// ---- Reading ---------------------------------------------------------------------
struct Reader {
  std::span<const u8> in;
  // May start in the middle of the input. RestoreMachineState and Apply use readers over the whole
  // state, so a position noted by one is valid in another.
  size_t pos = 0;
  // Sticky like Writer::full: after a read that does not fit, later reads yield zeros and pos
  // stays put. A zero can be a valid value, so callers must look at this flag or at Done before
  // trusting what they read.
  bool bad = false;

  bool Has(size_t n) const { return !bad && in.size() - pos >= n; }
  void Bytes(void* data, size_t n) {
    if (!Has(n)) {
      bad = true;
      return;
    }
    if (n) std::memcpy(data, in.data() + pos, n);
    pos += n;
  }
  u8 U8() {
    u8 v = 0;
    Bytes(&v, 1);
    return v;
  }
  u16 U16() {
    u8 b[2] = {};
    Bytes(b, 2);
    return u16(b[0] | b[1] << 8);
  }
  u32 U32() {
    u8 b[4] = {};
    Bytes(b, 4);
    return u32(b[0]) | u32(b[1]) << 8 | u32(b[2]) << 16 | u32(b[3]) << 24;
  }
  u64 U64() {
    // Read in a statement of its own because the operands of | have no fixed order of evaluation;
    // in a single expression the high half could be read first.
    u64 lo = U32();
    return lo | u64(U32()) << 32;
  }
  // True when the input was used up exactly, which catches a section that is too long as well as
  // one that is too short.
  bool Done() const { return !bad && pos == in.size(); }
};

// ---- Memories a window may point into ----------------------------------------------
enum : u8 { kInPrgRom = 0, kInChrRom = 1, kInPpuRam = 2, kInSaveRam = 3, kInBoard = 8 };

// Turns a stored memory id into the bytes it stands for in the loaded cartridge. An absent ROM, an
// unregistered board region or an unknown id gives an empty span, which Locate and Resolve treat
// as no match. The ids are part of the state format, so renumbering them changes what existing
// states mean.
std::span<u8> Memory(u8 id) {
  switch (id) {
    case kInPrgRom: return {PrgRom, PrgRom ? PrgRomSize() : 0};
    case kInChrRom: return {ChrRom, ChrRom ? ChrRomSize() : 0};
    case kInPpuRam: return {PpuRam, kPpuRamSize};
    case kInSaveRam: return {SaveRam, kSaveRamSize};
    default:
      if (id >= kInBoard && id < kInBoard + kBoardStateRegions) {
        const BoardStateRegion& r = BoardState.regions[id - kInBoard];
        return {static_cast<u8*>(r.data), r.data ? r.size : 0};
      }
      return {};
  }
}

// A window as (memory, offset). Program windows ($8000-$FFFF and the $6000
// read window) show program ROM, the battery RAM or memory on the board;
// picture windows (patterns and name tables) show pattern ROM, the picture
// RAM or memory on the board. A window into any other memory, or none, is
// never one a board set, so saving one fails the save rather than storing
// something that would restore wrongly, and a state that holds one is
// refused.
struct WindowRef {
  u8 memory;
  u32 offset;
};

enum class WindowKind { kProgram, kPicture };

bool MayShow(WindowKind kind, u8 id) {
  // Board memory may appear in either kind of window; the ids below 8 are divided between the two
  // kinds.
  if (id >= kInBoard && id < kInBoard + kBoardStateRegions) return true;
  return kind == WindowKind::kProgram ? id == kInPrgRom || id == kInSaveRam : id == kInChrRom || id == kInPpuRam;
}

// The inverse of Resolve: searches the memories for the one that holds the whole window and writes
// its id and offset to ref. ref is left untouched on failure.
bool Locate(WindowKind kind, const u8* window, u32 size, WindowRef& ref) {
  static constexpr u8 kIds[] = {kInPrgRom,    kInChrRom,    kInPpuRam,    kInSaveRam,   kInBoard,
                                kInBoard + 1, kInBoard + 2, kInBoard + 3, kInBoard + 4, kInBoard + 5,
                                kInBoard + 6, kInBoard + 7};
  if (!window) return false;
  for (u8 id : kIds) {
    std::span<u8> m = Memory(id);
    if (!MayShow(kind, id) || m.empty() || window < m.data() || window >= m.data() + m.size()) continue;
    u32 offset = u32(window - m.data());
    // The start lies inside but the window must fit entirely. In a memory of 0x8000 bytes an
    // 0x2000 window may start at 0x6000 at the latest; at 0x6001 just 0x1FFF bytes remain and the
    // search goes on.
    if (m.size() - offset < size) continue;
    ref = {id, offset};
    return true;
  }
  return false;
}

// Null for a window that does not lie wholly in a memory of its kind.
u8* Resolve(WindowKind kind, const WindowRef& ref, u32 size) {
  std::span<u8> m = Memory(ref.memory);
  // The offset comes from the state and can be any 32-bit number, so it is compared with the size
  // before the subtraction, which would otherwise wrap and let it through.
  if (!MayShow(kind, ref.memory) || m.empty() || ref.offset > m.size() || m.size() - ref.offset < size) {
    return nullptr;
  }
  return m.data() + ref.offset;
}

constexpr int kPrgWindows = 4, kPpuWindows = 16;
// Four windows of 0x2000 bytes cover the 0x8000 bytes from $8000 to $FFFF; sixteen of 0x400 cover
// the 0x4000 bytes of picture address space.
constexpr u32 kPrgWindowSize = 0x2000, kPpuWindowSize = 0x400;

// ---- The sections -------------------------------------------------------------------
// Each section has one Put (save) and one Take (restore into a staging record,
// checking ranges); nothing is applied until every section has been taken.
struct Staged {
  // CPU
  u8 a, x, y, sp, p;
  u16 pc, clock;
  u8 nmiState, nmiWiring, irqState, irqWiring, irqSources;
  u64 cpuCycles;
  // Bus
  u8 ioShadow[24];
  u32 padState[2], systemWord, padReadPos[2];
  u16 frameIrqCounter;
  u8 frameIrqEnabled, frameIrqFlag;
  // Picture registers
  u8 ppuCtrl, ppuMask, ppuStatus, oamAddr;
  u16 vramAddr, vramLatch;
  u8 writeToggle, readBuffer;
  u16 vramIncrement;
  u8 nameTableSel;
  u16 spriteHeight;
  u8 bgPatternBase, spritePatternBase;
  u8 coarseX, fineX, coarseY, fineY, lineCoarseX, lineFineX, lineCoarseY, lineFineY;
  u16 paletteLookup[32];
  u16 sprite0Line;
  u8 mirrorMode;
  u8 busLatch, splitPending;
  u16 splitAddr;
  u8 colourMode;
  // Frame loop
  u16 scanLine, frameSkipCount;
  u32 frameNumber;
  u8 softResetPending;
  // Sound
  u64 frameStartCycles;
  u8 channelEnable, savedChannelEnable;
  PulseChannel pulse[2];
  TriangleChannel triangle;
  NoiseChannel noise;
  DmcChannel dmc;
  DmcReaderState dmcReader;
  FrameCounterState frameCounter;
  OutputFilterState filters;
  u32 queueCount;
  size_t queueAt;  // position of the queued writes in the input
  // Memories and windows: positions in the input
  size_t memoriesAt;
  WindowRef prg[kPrgWindows], sram, ppu[kPpuWindows];
  size_t boardAt;
  // The cartridge's sound chip: its section in the input
  size_t cartSoundAt, cartSoundSize;
  // The machine that took the state, and the exact machine's own parts.
  u8 machine;
  u64 exactCycles;
  u16 exactDot, exactLine;
  u8 exactOddFrame, exactSkipArmed, exactVBlankSuppressed;
  ExactCpuRecord exactCpu;
  ExactApuRecord exactApu;
};

// The order and widths here are the file format, and TakeCpu has to read them back identically.
// The same holds for every other Put and Take pair, and a changed layout needs a new kStateVersion
// so that older states are refused instead of misread.
void PutCpu(Writer& w) {
  for (u8 v : {A, X, Y, SP, P}) w.U8(v);
  w.U16(PC);
  w.U16(Clock);
  for (u8 v : {NmiState, NmiWiring, IrqState, IrqWiring, IrqSources}) w.U8(v);
  w.U64(CpuCycles);
}

bool TakeCpu(Reader& r, Staged& s) {
  s.a = r.U8(), s.x = r.U8(), s.y = r.U8(), s.sp = r.U8(), s.p = r.U8();
  s.pc = r.U16(), s.clock = r.U16();
  s.nmiState = r.U8(), s.nmiWiring = r.U8(), s.irqState = r.U8(), s.irqWiring = r.U8(),
  s.irqSources = r.U8();
  s.cpuCycles = r.U64();
  // The overshoot of a slice is one instruction or interrupt entry at most,
  // and the sprite DMA (514 cycles) that instruction may have started
  // (tests/asm/exact_dma.s, whose DMAs end slices in the scanline machine).
  return s.nmiState <= 1 && s.nmiWiring <= 1 && s.irqState <= 1 && s.irqWiring <= 1 &&
         (s.irqSources & ~kIrqAllSources) == 0 && s.clock < 64 + 514;
}

void PutBus(Writer& w) {
  w.Bytes(IoShadow, sizeof IoShadow);
  for (u32 v : {PadState[0], PadState[1], SystemWord, PadReadPos[0], PadReadPos[1]}) w.U32(v);
  w.U16(FrameIrqCounter);
  w.U8(FrameIrqEnabled);
  w.U8(FrameIrqFlag);
}

bool TakeBus(Reader& r, Staged& s) {
  r.Bytes(s.ioShadow, sizeof s.ioShadow);
  s.padState[0] = r.U32(), s.padState[1] = r.U32(), s.systemWord = r.U32();
  s.padReadPos[0] = r.U32(), s.padReadPos[1] = r.U32();
  s.frameIrqCounter = r.U16();
  s.frameIrqEnabled = r.U8(), s.frameIrqFlag = r.U8();
  // A read position may equal 32, the number of bits in a pad word. A SystemWord with bit 0 set is
  // refused.
  return s.padReadPos[0] <= 32 && s.padReadPos[1] <= 32 && (s.systemWord & 1) == 0;
}

void PutPpu(Writer& w) {
  for (u8 v : {PpuCtrl, PpuMask, PpuStatus, OamAddr}) w.U8(v);
  w.U16(VramAddr);
  w.U16(VramLatch);
  w.U8(WriteToggle);
  w.U8(ReadBuffer);
  w.U16(VramIncrement);
  w.U8(NameTableSel);
  w.U16(SpriteHeight);
  w.U8(BgPatternBase);
  w.U8(SpritePatternBase);
  for (u8 v : {CoarseX, FineX, CoarseY, FineY, LineCoarseX, LineFineX, LineCoarseY, LineFineY}) w.U8(v);
  for (u16 v : PaletteLookup) w.U16(v);
  w.U16(Sprite0Line);
  w.U8(MirrorMode);
  w.U8(PpuBusLatch);
  w.U8(SplitPending);
  w.U16(SplitAddr);
  w.U8(ColourMode);
}

bool TakePpu(Reader& r, Staged& s) {
  s.ppuCtrl = r.U8(), s.ppuMask = r.U8(), s.ppuStatus = r.U8(), s.oamAddr = r.U8();
  s.vramAddr = r.U16(), s.vramLatch = r.U16();
  s.writeToggle = r.U8(), s.readBuffer = r.U8();
  s.vramIncrement = r.U16();
  s.nameTableSel = r.U8();
  s.spriteHeight = r.U16();
  s.bgPatternBase = r.U8(), s.spritePatternBase = r.U8();
  u8* scroll[8] = {&s.coarseX, &s.fineX, &s.coarseY, &s.fineY,
                   &s.lineCoarseX, &s.lineFineX, &s.lineCoarseY, &s.lineFineY};
  for (u8* v : scroll) *v = r.U8();
  for (u16& v : s.paletteLookup) v = r.U16();
  s.sprite0Line = r.U16();
  s.mirrorMode = r.U8();
  s.busLatch = r.U8();
  s.splitPending = r.U8();
  s.splitAddr = r.U16();
  s.colourMode = r.U8();
  // Each check is the range the code that writes the field can reach, no
  // narrower (tests/asm/state_edges.s reaches the edges): the address counts
  // on in 16 bits past $3FFF, so any value is one; the latch never gets bit
  // 15; a sprite-0 hit line runs to 239 + 16.
  return s.splitPending <= 1 && s.splitAddr < 0x8000 && (s.colourMode & ~0xE1) == 0 && s.vramLatch < 0x8000 &&
         s.writeToggle <= 1 &&
         (s.vramIncrement == 1 || s.vramIncrement == 32) && s.nameTableSel >= 8 && s.nameTableSel <= 11 &&
         (s.spriteHeight == 8 || s.spriteHeight == 16) && s.bgPatternBase <= 1 && s.spritePatternBase <= 1 &&
         s.coarseX < 32 && s.coarseY < 32 && s.lineCoarseX < 32 && s.lineCoarseY < 32 && s.fineX < 8 &&
         s.fineY < 8 && s.lineFineX < 8 && s.lineFineY < 8 && s.sprite0Line <= 255 &&
         s.mirrorMode < kMirrorModes;
}

// The machine's own memories, in a fixed order and size.
void PutMemories(Writer& w) {
  w.Bytes(WorkRam, sizeof WorkRam);
  w.Bytes(SaveRam, sizeof SaveRam);
  w.Bytes(PpuRam, sizeof PpuRam);
  w.Bytes(SpriteRam, sizeof SpriteRam);
}
// Must stay the sum of what PutMemories writes. The length is the whole check for this section,
// since any byte value is valid in memory.
constexpr size_t kMemoriesSize = kWorkRamSize + kSaveRamSize + kPpuRamSize + kSpriteRamSize;

void PutEnvelope(Writer& w, const Envelope& e) {
  for (u8 v : {e.start, e.divider, e.decay}) w.U8(v);
}
bool TakeEnvelope(Reader& r, Envelope& e) {
  e.start = r.U8(), e.divider = r.U8(), e.decay = r.U8();
  return e.start <= 1 && e.divider < 16 && e.decay < 16;
}

void PutPulse(Writer& w, const PulseChannel& c) {
  for (u8 v : {c.reg0, c.reg1, c.reg2, c.reg3, c.wave}) w.U8(v);
  for (u32 v : {c.period, c.step, c.phase}) w.U32(v);
  w.U8(c.length);
  PutEnvelope(w, c.envelope);
  w.U8(c.sweepDivider);
  w.U8(c.sweepReload);
}
bool TakePulse(Reader& r, PulseChannel& c) {
  c.reg0 = r.U8(), c.reg1 = r.U8(), c.reg2 = r.U8(), c.reg3 = r.U8(), c.wave = r.U8();
  c.period = r.U32(), c.step = r.U32(), c.phase = r.U32();
  c.length = r.U8();
  bool ok = TakeEnvelope(r, c.envelope);
  c.sweepDivider = r.U8(), c.sweepReload = r.U8();
  return ok && c.wave < DutyWaves.size() && c.period <= 0x7FF &&
         c.sweepDivider < 8 && c.sweepReload <= 1;
}

void PutApu(Writer& w) {
  w.U64(FrameStartCycles);
  w.U8(ChannelEnable);
  w.U8(SavedChannelEnable);
  PutPulse(w, PulseState[0]);
  PutPulse(w, PulseState[1]);
  const TriangleChannel& t = TriangleState;
  for (u8 v : {t.reg0, t.reg1, t.reg2, t.reg3}) w.U8(v);
  w.U32(t.step);
  w.U32(t.phase);
  for (u8 v : {t.length, t.linear, t.reload}) w.U8(v);
  const NoiseChannel& n = NoiseState;
  for (u8 v : {n.reg0, n.reg1, n.reg2, n.reg3}) w.U8(v);
  w.U16(n.shift);
  w.U32(n.step);
  w.U32(n.phase);
  w.U8(n.length);
  PutEnvelope(w, n.envelope);
  const DmcChannel& d = DmcState;
  w.Bytes(d.regs, sizeof d.regs);
  w.U32(d.rate);
  for (u8 v : {d.loop, d.level}) w.U8(v);
  for (u16 v : {d.startAddress, d.startBytes, d.address, d.bytesLeft}) w.U16(v);
  for (u8 v : {d.buffer, d.bufferFull, d.shifter, d.bitsLeft, d.silent}) w.U8(v);
  w.U32(u32(d.clock));
  const DmcReaderState& dr = DmcReader;
  for (u8 v : {dr.control, dr.length, dr.playing, dr.irqFlag}) w.U8(v);
  w.U64(dr.endCycle);
  w.U8(FrameCounter.fiveStep);
  w.U8(FrameCounter.next);
  w.U32(FrameCounter.time);
  const OutputFilterState& f = OutputFilters;
  for (i32 v : {f.highPass1, f.highPass1In, f.highPass2, f.highPass2In, f.lowPass}) w.U32(u32(v));
  w.U32(ApuWriteQueue.count);
  for (u32 i = 0; i < ApuWriteQueue.count && i < kApuQueueSize; i++) {
    const ApuWrite& q = ApuWriteQueue.records[i];
    w.U32(u32(q.stamp));
    w.U8(q.code);
    w.U8(q.value);
  }
}
bool TakeApu(Reader& r, Staged& s) {
  s.frameStartCycles = r.U64();
  s.channelEnable = r.U8(), s.savedChannelEnable = r.U8();
  bool ok = TakePulse(r, s.pulse[0]) && TakePulse(r, s.pulse[1]);
  TriangleChannel& t = s.triangle;
  t.reg0 = r.U8(), t.reg1 = r.U8(), t.reg2 = r.U8(), t.reg3 = r.U8();
  t.step = r.U32(), t.phase = r.U32();
  t.length = r.U8(), t.linear = r.U8(), t.reload = r.U8();
  NoiseChannel& n = s.noise;
  n.reg0 = r.U8(), n.reg1 = r.U8(), n.reg2 = r.U8(), n.reg3 = r.U8();
  n.shift = r.U16();
  n.step = r.U32(), n.phase = r.U32();
  n.length = r.U8();
  ok = TakeEnvelope(r, n.envelope) && ok;
  DmcChannel& d = s.dmc;
  r.Bytes(d.regs, sizeof d.regs);
  d.rate = r.U32();
  d.loop = r.U8(), d.level = r.U8();
  d.startAddress = r.U16(), d.startBytes = r.U16(), d.address = r.U16(), d.bytesLeft = r.U16();
  d.buffer = r.U8(), d.bufferFull = r.U8(), d.shifter = r.U8(), d.bitsLeft = r.U8(), d.silent = r.U8();
  d.clock = i32(r.U32());
  DmcReaderState& dr = s.dmcReader;
  dr.control = r.U8(), dr.length = r.U8(), dr.playing = r.U8(), dr.irqFlag = r.U8();
  dr.endCycle = r.U64();
  FrameCounterState& fc = s.frameCounter;
  fc.fiveStep = r.U8(), fc.next = r.U8();
  fc.time = r.U32();
  OutputFilterState& f = s.filters;
  for (i32* v : {&f.highPass1, &f.highPass1In, &f.highPass2, &f.highPass2In, &f.lowPass}) *v = i32(r.U32());
  s.queueCount = r.U32();
  s.queueAt = r.pos;
  bool knownRate = false;
  for (u32 rate : DmcRates) knownRate = knownRate || d.rate == rate * 65536;
  // Filter levels beyond twice the full output cannot come from the mix
  // (and would overflow its arithmetic); the sequence's time stays below its
  // next step.
  auto level = [](i32 v) { return v > -2 * kMixOne && v < 2 * kMixOne; };
  const FrameStep* seq = fc.fiveStep ? kFiveStepSequence : kFourStepSequence;
  u32 steps = fc.fiveStep ? 5 : 4;
  ok = ok && knownRate && d.startBytes >= 1 && d.startBytes <= 255 * 16 + 1 && d.bytesLeft <= 255 * 16 + 1 &&
       d.loop <= 1 && d.level < 128 && d.bufferFull <= 1 && d.silent <= 1 && d.bitsLeft >= 1 && d.bitsLeft <= 8 &&
       d.clock >= -i32(kCyclesPerSampleQ16) && d.clock <= i32(DmcRates[0] * 65536) && d.address >= 0x8000 &&
       d.startAddress >= 0xC000 && t.linear < 128 && t.reload <= 1 && n.phase < 65536 &&
       n.shift < 0x8000 && n.step == kCyclesPerSampleQ16 / NoisePeriods[n.reg2 & 15] && dr.playing <= 1 &&
       dr.irqFlag <= 1 && fc.fiveStep <= 1 && fc.next < steps && fc.time < seq[fc.next < steps ? fc.next : 0].cycle * kSampleRate &&
       level(f.highPass1) && level(f.highPass1In) && level(f.highPass2) && level(f.highPass2In) &&
       level(f.lowPass) && s.queueCount <= kApuQueueSize && r.Has(size_t(s.queueCount) * 6);
  for (const PulseChannel& p : s.pulse) ok = ok && p.step == PulseStep(p.period);
  ok = ok && t.step == TriangleStep(((t.reg3 & 7) << 8) | t.reg2);
  if (!ok) return false;
  for (u32 i = 0; i < s.queueCount; i++) {
    r.U32();
    u8 code = r.U8();
    r.U8();
    if (code > 19 && code != kEnableCode && code != kFrameCounterCode && code != kDmcStartCode) return false;
  }
  return true;
}

void PutWindow(Writer& w, WindowKind kind, const u8* window, u32 size) {
  WindowRef ref{0xFF, 0};
  // Marking the writer as full makes the whole save return 0, even when the buffer had room. The
  // placeholder id 0xFF belongs to no memory, so Resolve would refuse it.
  if (!Locate(kind, window, size, ref)) w.full = true;
  w.U8(ref.memory);
  w.U32(ref.offset);
}

void PutWindows(Writer& w) {
  for (u8* p : PrgWindow) PutWindow(w, WindowKind::kProgram, p, kPrgWindowSize);
  PutWindow(w, WindowKind::kProgram, SramWindow, kPrgWindowSize);
  for (u8* p : PpuBank) PutWindow(w, WindowKind::kPicture, p, kPpuWindowSize);
}

bool TakeWindow(Reader& r, WindowKind kind, WindowRef& ref, u32 size) {
  ref.memory = r.U8();
  ref.offset = r.U32();
  // The test of bad matters: a read that failed yields memory 0 and offset 0, which is a valid
  // reference to the start of program ROM.
  return !r.bad && Resolve(kind, ref, size) != nullptr;
}

bool TakeWindows(Reader& r, Staged& s) {
  for (WindowRef& ref : s.prg) {
    if (!TakeWindow(r, WindowKind::kProgram, ref, kPrgWindowSize)) return false;
  }
  if (!TakeWindow(r, WindowKind::kProgram, s.sram, kPrgWindowSize)) return false;
  for (WindowRef& ref : s.ppu) {
    if (!TakeWindow(r, WindowKind::kPicture, ref, kPpuWindowSize)) return false;
  }
  return true;
}

// The board's record in a state: every region's bytes, in order.
size_t BoardRecordBytes() {
  // Regions without data count as zero bytes. PutBoard and Apply skip them by the same test, so
  // the three agree on the record's length and layout.
  size_t n = 0;
  for (const BoardStateRegion& r : BoardState.regions) n += r.data ? r.size : 0;
  return n;
}

// The machine that took the state: a byte, then for the exact machine its
// clock, the picture processor's dot, the processor's interrupt and DMA
// latches and the sound unit's counters.
void PutMachine(Writer& w) {
  w.U8(u8(ChosenMachine));
  if (ChosenMachine != MachineKind::Exact) return;
  w.U64(ExactCycles);
  w.U16(ExactDot);
  w.U16(ExactLine);
  for (u8 v : {ExactOddFrame, ExactSkipArmed, ExactVBlankSuppressed}) w.U8(v);
  const ExactCpuRecord& c = ExactCpu;
  for (u8 v : {c.nmiLevel, c.nmiPending, c.nmiNow, c.irqNow, c.nmiPoll, c.irqPoll, c.halted, c.dmaPending,
               c.dmaPage, c.busValue}) {
    w.U8(v);
  }
  const ExactApuRecord& a = ExactApu;
  for (const ExactLengthCounter& l : a.counters) {
    for (u8 v : {l.length, l.halt, l.enabled, l.pendingHalt, l.pendingLoad, l.hasPendingLoad}) w.U8(v);
  }
  w.U32(a.frameCycle);
  for (u8 v : {a.fiveStep, a.inhibit, a.frameFlag, a.resetDelay, a.pendingControl, a.dmcControl, a.dmcIrqFlag}) {
    w.U8(v);
  }
  for (u16 v : {a.dmcTimer, a.dmcAddress, a.dmcRemaining}) w.U16(v);
  for (u8 v : {a.dmcBufferFull, a.dmcBits, a.dmcSilence, a.dmcStartAddressReg, a.dmcLengthReg, a.dmcFetchPending}) {
    w.U8(v);
  }
}

bool TakeMachine(Reader& r, Staged& s) {
  s.machine = r.U8();
  if (s.machine != u8(MachineKind::Exact)) return s.machine == u8(MachineKind::Specified);
  s.exactCycles = r.U64();
  s.exactDot = r.U16();
  s.exactLine = r.U16();
  s.exactOddFrame = r.U8(), s.exactSkipArmed = r.U8(), s.exactVBlankSuppressed = r.U8();
  ExactCpuRecord& c = s.exactCpu;
  for (u8* v : {&c.nmiLevel, &c.nmiPending, &c.nmiNow, &c.irqNow, &c.nmiPoll, &c.irqPoll, &c.halted, &c.dmaPending,
                &c.dmaPage, &c.busValue}) {
    *v = r.U8();
  }
  ExactApuRecord& a = s.exactApu;
  bool ok = true;
  for (ExactLengthCounter& l : a.counters) {
    for (u8* v : {&l.length, &l.halt, &l.enabled, &l.pendingHalt, &l.pendingLoad, &l.hasPendingLoad}) *v = r.U8();
    ok = ok && l.halt <= 1 && l.enabled <= 1 && l.pendingHalt <= 1 && l.hasPendingLoad <= 1;
  }
  a.frameCycle = r.U32();
  for (u8* v : {&a.fiveStep, &a.inhibit, &a.frameFlag, &a.resetDelay, &a.pendingControl, &a.dmcControl,
                &a.dmcIrqFlag}) {
    *v = r.U8();
  }
  for (u16* v : {&a.dmcTimer, &a.dmcAddress, &a.dmcRemaining}) *v = r.U16();
  for (u8* v : {&a.dmcBufferFull, &a.dmcBits, &a.dmcSilence, &a.dmcStartAddressReg, &a.dmcLengthReg,
                &a.dmcFetchPending}) {
    *v = r.U8();
  }
  bool flags = true;
  for (u8 v : {s.exactOddFrame, s.exactSkipArmed, s.exactVBlankSuppressed, c.nmiLevel, c.nmiPending, c.nmiNow,
               c.irqNow, c.nmiPoll, c.irqPoll, c.halted, c.dmaPending, a.fiveStep, a.inhibit, a.frameFlag,
               a.dmcIrqFlag, a.dmcBufferFull, a.dmcSilence, a.dmcFetchPending}) {
    flags = flags && v <= 1;
  }
  // Taken at a frame boundary: just after the start of vertical blank (a
  // sprite DMA under way there takes at most five lines more).
  return ok && flags && s.exactLine >= 241 && s.exactLine <= 246 && s.exactDot <= 340 && a.frameCycle <= 37282 && a.resetDelay <= 4 &&
         a.dmcTimer >= 1 && a.dmcTimer <= 428 && a.dmcBits <= 8 && a.dmcRemaining <= 255 * 16 + 1;
}

void PutFrameLoop(Writer& w) {
  w.U16(ScanLine);
  w.U16(FrameSkipCount);
  w.U32(FrameNumber);
  w.U8(SoftResetPending);
}

void PutBoard(Writer& w) {
  for (const BoardStateRegion& r : BoardState.regions) {
    if (r.data) w.Bytes(r.data, r.size);
  }
}

void PutCartSound(Writer& w) {
  const size_t n = CartSoundStateSize();
  if (w.full || w.out.size() - w.pos < n) {
    w.full = true;
    return;
  }
  PutCartSoundState(w.out.data() + w.pos);
  w.pos += n;
}

void Apply(const Staged& s, std::span<const u8> in) {
  HoldPatternPages();
  A = s.a, X = s.x, Y = s.y, SP = s.sp, P = s.p;
  PC = s.pc;
  Clock = s.clock;
  NmiState = s.nmiState, NmiWiring = s.nmiWiring, IrqState = s.irqState, IrqWiring = s.irqWiring;
  IrqSources = s.irqSources;
  CpuCycles = s.cpuCycles;

  std::memcpy(IoShadow, s.ioShadow, sizeof IoShadow);
  PadState[0] = s.padState[0], PadState[1] = s.padState[1];
  SystemWord = s.systemWord;
  PadReadPos[0] = s.padReadPos[0], PadReadPos[1] = s.padReadPos[1];
  FrameIrqCounter = s.frameIrqCounter;
  FrameIrqEnabled = s.frameIrqEnabled;
  FrameIrqFlag = s.frameIrqFlag;

  PpuCtrl = s.ppuCtrl, PpuMask = s.ppuMask, PpuStatus = s.ppuStatus, OamAddr = s.oamAddr;
  VramAddr = s.vramAddr, VramLatch = s.vramLatch;
  WriteToggle = s.writeToggle, ReadBuffer = s.readBuffer;
  VramIncrement = s.vramIncrement;
  NameTableSel = s.nameTableSel;
  SpriteHeight = s.spriteHeight;
  BgPatternBase = s.bgPatternBase, SpritePatternBase = s.spritePatternBase;
  CoarseX = s.coarseX, FineX = s.fineX, CoarseY = s.coarseY, FineY = s.fineY;
  LineCoarseX = s.lineCoarseX, LineFineX = s.lineFineX, LineCoarseY = s.lineCoarseY,
  LineFineY = s.lineFineY;
  std::memcpy(PaletteLookup, s.paletteLookup, sizeof PaletteLookup);
  Sprite0Line = s.sprite0Line;
  MirrorMode = s.mirrorMode;
  PpuBusLatch = s.busLatch;
  SplitPending = s.splitPending;
  SplitAddr = s.splitAddr;
  ColourMode = s.colourMode;

  ScanLine = s.scanLine;
  FrameNumber = s.frameNumber;
  SoftResetPending = s.softResetPending;
  FrameSkipCount = s.frameSkipCount <= FrameSkip ? s.frameSkipCount : 0;

  FrameStartCycles = s.frameStartCycles;
  ChannelEnable = s.channelEnable, SavedChannelEnable = s.savedChannelEnable;
  PulseState[0] = s.pulse[0], PulseState[1] = s.pulse[1];
  TriangleState = s.triangle;
  NoiseState = s.noise;
  DmcState = s.dmc;
  DmcReader = s.dmcReader;
  FrameCounter = s.frameCounter;
  OutputFilters = s.filters;
  Reader q{in, s.queueAt};
  ApuWriteQueue.count = s.queueCount;
  for (u32 i = 0; i < s.queueCount; i++) {
    ApuWrite& rec = ApuWriteQueue.records[i];
    rec.stamp = i32(q.U32());
    rec.code = q.U8();
    rec.value = q.U8();
  }

  Reader m{in, s.memoriesAt};
  m.Bytes(WorkRam, sizeof WorkRam);
  m.Bytes(SaveRam, sizeof SaveRam);
  m.Bytes(PpuRam, sizeof PpuRam);
  m.Bytes(SpriteRam, sizeof SpriteRam);

  TakeCartSoundState(in.subspan(s.cartSoundAt, s.cartSoundSize));

  Reader b{in, s.boardAt};
  for (const BoardStateRegion& r : BoardState.regions) {
    if (r.data) b.Bytes(r.data, r.size);
  }

  // The board re-applies its own windows from its record; the stored windows
  // then set every window exactly as it was (they were checked to lie inside
  // the memories above).
  if (BoardState.Remap) BoardState.Remap();
  MirrorMode = s.mirrorMode;  // as the state has it, whatever Remap set
  for (int i = 0; i < kPrgWindows; i++) PrgWindow[i] = Resolve(WindowKind::kProgram, s.prg[i], kPrgWindowSize);
  SramWindow = Resolve(WindowKind::kProgram, s.sram, kPrgWindowSize);
  for (int i = 0; i < kPpuWindows; i++) PpuBank[i] = Resolve(WindowKind::kPicture, s.ppu[i], kPpuWindowSize);

  if (s.machine == u8(MachineKind::Exact)) {
    ExactCycles = s.exactCycles;
    ExactDot = s.exactDot;
    ExactLine = s.exactLine;
    ExactOddFrame = s.exactOddFrame;
    ExactSkipArmed = s.exactSkipArmed;
    ExactVBlankSuppressed = s.exactVBlankSuppressed;
    ExactFrameEnded = 0;
    ExactCpu = s.exactCpu;
    ExactApu = s.exactApu;
    ExactApuQuietUntil = 0;
    ExactPpuResume();
  }

  // Decoded patterns follow the restored pattern memory and windows; pages
  // whose bytes the restore left as they were are not decoded again.
  RefreshChangedPatternPages();
}

}  // namespace

u64 ImageHashValue;

void NoteImageHash() {
  // FNV-1a over the header and both ROMs, eight bytes a step.
  u64 h = 0xCBF29CE484222325ull;
  // Taking words instead of bytes gives other values than the usual bytewise FNV-1a. States store
  // the result, so a change to this step or to the order of the parts makes existing states count
  // as foreign.
  auto mix = [&h](const u8* p, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      u64 w;
      std::memcpy(&w, p + i, 8);
      h = (h ^ w) * 0x100000001B3ull;
    }
    // The last bytes that do not fill a word are mixed singly: for 20 bytes, two words and then
    // four bytes.
    for (; i < n; i++) h = (h ^ p[i]) * 0x100000001B3ull;
  };
  // The header takes part, so two images with equal ROMs but different headers do not accept each
  // other's states.
  mix(reinterpret_cast<const u8*>(&CartHeader), sizeof CartHeader);
  if (PrgRom) mix(PrgRom, PrgRomSize());
  if (ChrRom) mix(ChrRom, ChrRomSize());
  ImageHashValue = h;
}

u64 ImageHash() { return ImageHashValue; }

size_t MachineStateCapacity() {
  return kPrefixSize + 4 + 9 * 8 + 64 + 64 + 128 + kMemoriesSize + 192 + size_t(kApuQueueSize) * 6 +
         (kPrgWindows + 1 + kPpuWindows) * 5 + BoardRecordBytes() + 8 + CartSoundStateSize() +
         size_t(kCartSoundQueueSize) * 6 + 8 + 128;
}

size_t SaveMachineState(std::span<u8> out, StateUse use) {
  Writer w{out};
  w.Bytes(kMagic, 4);
  w.U16(kStateVersion);
  w.U16(MapperNumber);
  w.U64(ImageHash());
  size_t bodyAt = w.pos;
  w.U32(0);

  struct Section {
    u32 tag;
    void (*put)(Writer&);
  };
  static constexpr Section kSections[] = {
      {kTagCpu, PutCpu},       {kTagBus, PutBus},         {kTagPpu, PutPpu},         {kTagMemories, PutMemories},
      {kTagApu, PutApu},       {kTagFrame, PutFrameLoop}, {kTagWindows, PutWindows}, {kTagBoard, PutBoard},
      {kTagCartSound, PutCartSound},
      {kTagMachine, PutMachine},
  };
  for (const Section& section : kSections) {
    size_t at = w.Begin(section.tag);
    section.put(w);
    w.End(at);
  }

  if (w.full) return 0;
  u32 body = u32(w.pos - bodyAt - 4);
  const u8 bodyBytes[4] = {u8(body), u8(body >> 8), u8(body >> 16), u8(body >> 24)};
  std::memcpy(out.data() + bodyAt, bodyBytes, 4);
  w.U32(use == StateUse::kShared ? Crc32(out.first(w.pos)) : 0);
  return w.full ? 0 : w.pos;
}

int RestoreMachineState(std::span<const u8> in, StateUse use) {
  auto refuse = [](const char* why) {
    ErrorText = why;
    return -1;
  };
  if (!PrgRom) return refuse("no cartridge is loaded");
  if (in.size() < kPrefixSize + 4 || std::memcmp(in.data(), kMagic, 4) != 0) {
    return refuse("not a Corvane state file");
  }
  Reader r{in, 4};
  u16 version = r.U16();
  if (version != kStateVersion) {
    return refuse(version > kStateVersion ? "the state was written by a newer version of Corvane"
                                          : "the state was written by an older version of Corvane whose states "
                                            "cannot be loaded");
  }
  u16 board = r.U16();
  u64 hash = r.U64();
  u32 body = r.U32();
  if (body != in.size() - kPrefixSize - 4) return refuse("the state is truncated or damaged");
  u32 stored = u32(in[in.size() - 4]) | u32(in[in.size() - 3]) << 8 | u32(in[in.size() - 2]) << 16 |
               u32(in[in.size() - 1]) << 24;
  if (use == StateUse::kShared && Crc32(in.first(in.size() - 4)) != stored) return refuse("the state is damaged (checksum mismatch)");
  if (board != MapperNumber || hash != ImageHash()) return refuse("the state belongs to another cartridge");

  Staged s{};
  std::span<const u8> sections = in.subspan(kPrefixSize, body);
  Reader all{sections};
  unsigned seen = 0;
  while (all.Has(8)) {
    u32 tag = all.U32();
    u32 length = all.U32();
    if (!all.Has(length)) return refuse("the state is truncated or damaged");
    size_t start = kPrefixSize + all.pos;
    Reader sec{in.first(start + length), start};
    all.pos += length;
    bool ok = false;
    unsigned bit = 0;
    if (tag == kTagCpu) {
      ok = TakeCpu(sec, s), bit = 1;
    } else if (tag == kTagBus) {
      ok = TakeBus(sec, s), bit = 2;
    } else if (tag == kTagPpu) {
      ok = TakePpu(sec, s), bit = 4;
    } else if (tag == kTagMemories) {
      s.memoriesAt = start;
      ok = length == kMemoriesSize, bit = 8;
      sec.pos += length;
    } else if (tag == kTagApu) {
      ok = TakeApu(sec, s), bit = 16;
    } else if (tag == kTagFrame) {
      s.scanLine = sec.U16();
      s.frameSkipCount = sec.U16();
      s.frameNumber = sec.U32();
      s.softResetPending = sec.U8();
      // States are taken at the start of vertical blank only (the exact
      // machine counts that line 242 or a little later in this numbering;
      // the machine section says which).
      ok = s.scanLine >= 242 && s.scanLine <= 247 && s.frameSkipCount < 8 && s.softResetPending <= 1, bit = 32;
    } else if (tag == kTagWindows) {
      ok = TakeWindows(sec, s), bit = 64;
    } else if (tag == kTagBoard) {
      s.boardAt = start;
      // The board's own test of its incoming record, before anything is copied.
      ok = length == BoardRecordBytes() && (!BoardState.Check || BoardState.Check(in.subspan(start, length))),
      bit = 128;
      sec.pos += length;
    } else if (tag == kTagCartSound) {
      s.cartSoundAt = start;
      s.cartSoundSize = length;
      ok = CheckCartSoundState(in.subspan(start, length)), bit = 256;
      sec.pos += length;
    } else if (tag == kTagMachine) {
      ok = TakeMachine(sec, s), bit = 512;
    } else {
      return refuse("the state holds a section this version does not know");
    }
    if (!ok || !sec.Done() || (seen & bit)) {
      static char text[64];
      std::snprintf(text, sizeof text, "the state is damaged (section %c%c%c%c is out of range)", char(tag),
                    char(tag >> 8), char(tag >> 16), char(tag >> 24));
      return refuse(text);
    }
    seen |= bit;
  }
  if (!all.Done() || seen != 1023) return refuse("the state is truncated or damaged");
  if (s.machine != u8(ChosenMachine)) {
    return refuse(s.machine == u8(MachineKind::Exact) ? "the state was taken in the exact machine, not the specified one"
                                                      : "the state was taken in the specified machine, not the exact one");
  }
  if (s.scanLine != (s.machine == u8(MachineKind::Exact) ? ExactSharedLine(s.exactLine) : 243)) {
    return refuse("the state is damaged (section LOOP is out of range)");
  }
  Apply(s, in);
  ErrorText = "";
  return 0;
}

const char* StateErrorText() { return ErrorText; }

long StateRoundTripMismatch(std::span<u8> scratch) {
  const size_t half = scratch.size() / 2;
  std::span<u8> first = scratch.first(half), second = scratch.subspan(half, half);
  const size_t n = SaveMachineState(first);
  if (n == 0) {
    ErrorText = "the state could not be saved";
    return -2;
  }
  if (RestoreMachineState(first.first(n)) != 0) return -2;
  const size_t again = SaveMachineState(second);
  for (size_t i = 0; i < n && i < again; i++) {
    if (first[i] != second[i]) return long(i);
  }
  return again == n ? -1 : long(n < again ? n : again);
}

void SealMachineState(std::span<u8> state) {
  // Too short to hold a checksum, so it is left alone.
  if (state.size() < 4) return;
  u32 c = Crc32(state.first(state.size() - 4));
  // Lowest byte first, as Writer::U32 stores it. The body length is not adjusted, so a caller that
  // changes the state's size has to correct that field before sealing.
  for (int i = 0; i < 4; i++) state[state.size() - 4 + i] = u8(c >> (8 * i));
}
