// Picture-processor registers, the video-memory data port, the palette and
// sprite DMA.
#include <array>
#include <cstdint>
#include <cstring>

#include "core/frame.h"
#include "cpu/cpu.h"
#include "ppu/ppu.h"

u8 PpuCtrl, PpuMask, PpuStatus, OamAddr;
u16 VramAddr, VramLatch;
u8 WriteToggle, ReadBuffer;
u8 PpuBusLatch;
u16 VramIncrement = 1;
u8 NameTableSel = 8;
u16 SpriteHeight = 8;
u8 BgPatternBase, SpritePatternBase = 1;
u8 CoarseX, FineX, CoarseY, FineY;
u8 LineCoarseX, LineFineX, LineCoarseY, LineFineY;
u8 SplitPending;
u16 SplitAddr;
u8 SplitEarly;
u16 PaletteLookup[32];
u8 ColourMode;
u8 Clip;

// The 64 console colours as 15-bit RGB (red in bits 14-10).
extern constexpr u16 NesPalette[64] = {
    0x39CE, 0x1071, 0x0015, 0x2013, 0x440E, 0x5402, 0x5000, 0x3C20,
    0x20A0, 0x0100, 0x0140, 0x00E2, 0x0CEB, 0x0000, 0x0000, 0x0000,
    0x5EF7, 0x01DD, 0x10FD, 0x401E, 0x5C17, 0x700B, 0x6CA0, 0x6521,
    0x45C0, 0x0240, 0x02A0, 0x0247, 0x0211, 0x0000, 0x0000, 0x0000,
    0x7FFF, 0x1EFF, 0x2E5F, 0x223F, 0x79FF, 0x7DD6, 0x7DCC, 0x7E67,
    0x7AE7, 0x4342, 0x2769, 0x2FF3, 0x03BB, 0x2529, 0x0000, 0x0000,
    0x7FFF, 0x579F, 0x635F, 0x6B3F, 0x7F1F, 0x7F1B, 0x7EF6, 0x7F75,
    0x7F94, 0x73F4, 0x57D7, 0x5BF9, 0x4FFE, 0x5AD6, 0x0000, 0x0000,
};

bool PointsIntoChrRom(const u8* p) {
  if (!ChrRom) return false;
  auto at = reinterpret_cast<std::uintptr_t>(p);
  auto begin = reinterpret_cast<std::uintptr_t>(ChrRom);
  return at >= begin && at < begin + ChrRomSize();
}

namespace {

// The console's colours under each of the eight emphasis settings ($2001
// bits 5-7: red, green, blue). Each emphasis bit darkens the other two
// channels to about three quarters, so with two bits the third channel is
// darkened twice and the two emphasised ones once (tests/asm/emphasis_two.s).
constexpr auto kEmphasisPalettes = [] {
  std::array<std::array<u16, 64>, 8> t{};
  for (int e = 0; e < 8; e++) {
    for (int c = 0; c < 64; c++) {
      int colour = NesPalette[c];
      int out = 0;
      for (int ch = 0; ch < 3; ch++) {  // red, green, blue
        const int shift = 10 - 5 * ch;
        int level = (colour >> shift) & 31;
        for (int bit = 0; bit < 3; bit++) {
          if (bit != ch && (e & (1 << bit))) level = level * 3 / 4;
        }
        out |= level << shift;
      }
      t[e][c] = u16(out);
    }
  }
  return t;
}();

// The finished colour of palette byte v under ColourMode: greyscale takes
// the grey of the colour's brightness row ($00, $10, $20 or $30).
inline u16 ModeColour(u8 v) {
  const u8 index = u8(v & ((ColourMode & 0x01) ? 0x30 : 0x3F));
  return kEmphasisPalettes[ColourMode >> 5][index];
}

inline u8* VramByte(u16 a) { return PpuBank[a >> 10] + (a & 0x3FF); }

// A store into the picture address space that must not reach the loaded
// pattern ROM image (name tables a board points into ROM, the copy of a
// name-table write into a ROM-backed page).
inline void StoreUnlessRom(u16 a, u8 v) {
  u8* p = VramByte(a);
  if (!PointsIntoChrRom(p)) *p = v;
}

void WritePalette(u16 a, u8 v) {
  // $3F10, $3F14, $3F18 and $3F1C are $3F00, $3F04, $3F08 and $3F0C; the
  // other entries are bytes of their own, $3F04-$3F0C too
  // (tests/asm/ppu_palette_entries.s). Kept at the written address and in
  // the 32 bytes the mirrors share, which the reads and the colour-mode
  // rebuild of the lookup take.
  const int i = a & 0x1F;
  PpuRam[a] = v;
  PpuRam[0x3F00 | i] = v;
  if ((i & 3) == 0) PpuRam[0x3F00 | (i ^ 0x10)] = v;
  if ((i & 0x0F) == 0) {
    // The backdrop: one colour for all eight groups, marked for sprite priority.
    const u16 colour = u16(ModeColour(v) | kBackdropMark);
    for (int k = 0; k < 32; k += 4) PaletteLookup[k] = colour;
  } else if (i & 3) {
    PaletteLookup[i] = ModeColour(v);
  }
  // $3F04, $3F08, $3F0C are stored but never drawn: pixel value 0 of every
  // group shows the backdrop.
}

// The cycle of the line the processor is at.
inline u32 LineCycle() { return u32(CpuCycles + Clock - LineStartCycle); }

// A data-port access while the picture is drawn: the port's address is the
// rendering's own, which steps its tile column and its pixel row (with
// their wraps into the next name table) instead of the increment.
void StepAddressAsRendering() {
  u16 v = VramAddr;
  if ((v & 0x001F) == 31) {
    v = u16((v & ~0x001F) ^ 0x0400);
  } else {
    v = u16(v + 1);
  }
  if ((v & 0x7000) != 0x7000) {
    v = u16(v + 0x1000);
  } else {
    v = u16(v & ~0x7000);
    int row = (v & 0x03E0) >> 5;
    if (row == 29) {
      row = 0;
      v ^= 0x0800;
    } else if (row == 31) {
      row = 0;
    } else {
      row++;
    }
    v = u16((v & ~0x03E0) | (row << 5));
  }
  VramAddr = v & 0x3FFF;  // the port keeps 14 bits of it
}

void WriteData(u8 v) {
  if (ScanLine < kFrameHeight && RenderingEnabled()) {
    // Written while the picture is drawn, the byte lands nowhere the
    // program meant (tests/asm/ppu_write_rendering.s).
    StepAddressAsRendering();
    return;
  }
  u16 a = VramAddr & 0x3FFF;
  VramAddr = u16(VramAddr + VramIncrement);
  if (a < 0x2000) {
    if (HasChrRam) {
      *VramByte(a) = v;
      PatternCacheDirty |= u8(1u << (a >> 10));
    } else {
      // Pattern ROM cartridge: the image stays as loaded; pages a board
      // keeps in PpuRam (or its own RAM) still take the byte and are decoded
      // again at the next refresh.
      u8* p = VramByte(a);
      if (!PointsIntoChrRom(p)) {
        *p = v;
        PatternCacheDirty |= u8(1u << (a >> 10));
      }
    }
  } else if (a < 0x3F00) {
    StoreUnlessRom(a, v);
    u16 copy = a ^ 0x1000;
    // $2F00-$2FFF would copy over the palette bytes at $3F00-$3FFF.
    if (copy < 0x3F00) StoreUnlessRom(copy, v);
  } else {
    WritePalette(a, v);
  }
}

u8 ReadData() {
  u16 a = VramAddr & 0x3FFF;
  VramAddr = u16(VramAddr + VramIncrement);
  if (a >= 0x3F00) {
    // The palette answers at once, from its 32 bytes; the buffer still
    // takes a byte, the name-table byte the palette covers ($2F00-$2FFF).
    ReadBuffer = *VramByte(a & 0x2FFF);
    return PpuRam[0x3F00 | (a & 0x1F)];
  }
  u8 result = ReadBuffer;
  ReadBuffer = *VramByte(a);
  return result;
}

// The scroll fields the latch holds: coarse X (bits 0-4), coarse Y (5-9)
// and fine Y (12-14).
void ScrollFromLatch() {
  CoarseX = VramLatch & 31;
  CoarseY = (VramLatch >> 5) & 31;
  FineY = (VramLatch >> 12) & 7;
}

}  // namespace

void LatchLineScroll() {
  LineCoarseX = CoarseX;
  LineFineX = FineX;
  int nt = NameTableSel - 8;
  if (ScanLine == kLinesPerFrame - 1) {
    // The frame to come starts where the latch points.
    LineCoarseY = CoarseY;
    LineFineY = FineY;
    nt = (VramLatch >> 10) & 3;
    SplitPending = 0;
  } else {
    // The vertical position steps at dot 256 of a line drawn with rendering
    // on. After a $2006 split it comes from the written address, stepped
    // too when the write came before that dot (tests/asm/split_status.s,
    // split_late.s); the horizontal scroll is the latch's at dot 257 either
    // way, so $2005 writes after the split set it (split_xscroll.s).
    bool step = ScanLine < kFrameHeight && (PpuMask & 0x18);
    if (SplitPending) {
      LineCoarseY = (SplitAddr >> 5) & 31;
      LineFineY = (SplitAddr >> 12) & 7;
      nt = (SplitAddr >> 10) & 2;
      step = step && SplitEarly;
      SplitPending = 0;
    }
    nt = (nt & 2) | ((VramLatch >> 10) & 1);
    // One pixel row down. Row 29 goes on in the table below; rows 30 and 31
    // (reached only through a scroll that points there) wrap inside the
    // same table.
    if (step) {
      if (++LineFineY == 8) {
        LineFineY = 0;
        if (LineCoarseY == 29) {
          LineCoarseY = 0;
          nt ^= 2;
        } else if (LineCoarseY == 31) {
          LineCoarseY = 0;
        } else {
          LineCoarseY++;
        }
      }
    }
  }
  NameTableSel = u8(nt + 8);
}

void ApplyColourMode() {
  ColourMode = PpuMask & 0xE1;
  for (int i = 0; i < 32; i++) {
    if ((i & 3) == 0) {
      PaletteLookup[i] = u16(ModeColour(PpuRam[0x3F00]) | kBackdropMark);
    } else {
      PaletteLookup[i] = ModeColour(PpuRam[0x3F00 + i]);
    }
  }
}

void PpuWriteRegister(int reg, u8 v) {
  // Every write, to any of the eight registers, charges the port's data latch.
  PpuBusLatch = v;
  switch (reg & 7) {
    case 0:
      PpuCtrl = v;
      VramIncrement = (v & kCtrlIncrement32) ? 32 : 1;
      BgPatternBase = (v >> 4) & 1;
      SpritePatternBase = (v >> 3) & 1;
      SpriteHeight = (v & kCtrlSprites8x16) ? 16 : 8;
      // The name-table bits go to the latch only: the next line takes the
      // horizontal one, the next frame both (LatchLineScroll).
      VramLatch = u16((VramLatch & 0xF3FF) | ((v & 3) << 10));
      break;
    case 1:
      PpuMask = v;
      break;
    case 2:
      break;
    case 3:
      OamAddr = v;
      break;
    case 4:
      SpriteRam[OamAddr] = v;
      OamAddr = u8(OamAddr + 1);
      break;
    case 5:
      if (WriteToggle == 0) {
        CoarseX = v >> 3;
        FineX = v & 7;
        VramLatch = u16((VramLatch & 0xFFE0) | (v >> 3));
      } else {
        // Values of 240 and more give coarse rows 30 and 31: the attribute
        // bytes drawn as tiles before the picture wraps to row 0.
        VramLatch = u16((VramLatch & 0xFC1F) | ((v & 0xF8) << 2));
        VramLatch = u16((VramLatch & 0x8FFF) | ((v & 7) << 12));
        ScrollFromLatch();
      }
      WriteToggle ^= 1;
      break;
    case 6:
      if (WriteToggle == 0) {
        VramLatch = u16((VramLatch & 0x00FF) | ((v & 0x3F) << 8));
      } else {
        VramLatch = u16((VramLatch & 0xFF00) | v);
        VramAddr = VramLatch;
        // In the picture the address is the scroll: the lines after this
        // one are drawn from it (the split of a status bar).
        if (ScanLine < kFrameHeight) {
          SplitPending = 1;
          SplitAddr = VramAddr;
          SplitEarly = LineCycle() < kFineYStepCycle ? 1 : 0;
        }
      }
      ScrollFromLatch();
      WriteToggle ^= 1;
      break;
    case 7:
      WriteData(v);
      break;
  }
}

u8 PpuReadRegister(int reg) {
  switch (reg & 7) {
    case 2: {
      u8 status = PpuStatus;
      // Reading the status ends the vertical-blank flag.
      PpuStatus &= 0x7F;
      WriteToggle = 0;
      return status;
    }
    case 4:
      // A read leaves OamAddr where it is. Byte 2 of a sprite (the
      // attributes) has no storage for bits 2-4, which read back as 0.
      return (OamAddr & 3) == 2 ? u8(SpriteRam[OamAddr] & 0xE3) : SpriteRam[OamAddr];
    case 7:
      return ReadData();
    default:
      // $2000, $2001, $2003, $2005, $2006 are write-only: the port's latch answers.
      return PpuBusLatch;
  }
}

void SpriteDma(u8 page) {
  const u8* src;
  switch (page >> 5) {
    case 0: src = WorkRam + ((page << 8) & 0x7FF); break;
    case 1:
    case 2: return;  // registers and expansion area: nothing to copy
    case 3: src = SaveRam + ((page << 8) & 0x1FFF); break;
    default: src = PrgWindow[(page >> 5) - 4] + ((page << 8) & 0x1FFF); break;
  }
  // The copy starts at OAMADDR and wraps (tests/asm/ppu_oam_dma.s).
  const u32 first = kSpriteRamSize - OamAddr;
  std::memcpy(SpriteRam + OamAddr, src, first);
  std::memcpy(SpriteRam, src + first, kSpriteRamSize - first);
}

void PpuResetRegisters() {
  ReadBuffer = 0;
  PpuBusLatch = 0;
  OamAddr = 0;
  PpuStatus = 0;
  PpuMask = 0;
  PpuCtrl = 0;
  WriteToggle = 0;
  VramAddr = 0;
  VramLatch = 0;
  CoarseX = FineX = CoarseY = FineY = 0;
  LineCoarseX = LineFineX = LineCoarseY = LineFineY = 0;
  SplitPending = 0;
  SplitAddr = 0;
  SplitEarly = 0;
  ColourMode = 0;
  VramIncrement = 1;
  NameTableSel = 8;
  BgPatternBase = 0;
  SpritePatternBase = 1;
  SpriteHeight = 8;
}

void PpuSoftReset() {
  const u16 address = VramAddr;
  const u8 oamAddr = OamAddr, status = PpuStatus;
  PpuResetRegisters();
  VramAddr = address;
  OamAddr = oamAddr;
  PpuStatus = status;
  SpritePatternBase = 0;  // as $2000 = 0 selects
}
