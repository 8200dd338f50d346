// Picture-processor registers, the video-memory data port, the palette and
// sprite DMA.
#include <cstdint>
#include <cstring>

#include "core/frame.h"
#include "ppu/ppu.h"

u8 PpuCtrl, PpuMask, PpuStatus, OamAddr;
u16 VramAddr, VramLatch;
u8 WriteToggle, ReadBuffer;
u16 VramIncrement = 1;
u8 NameTableSel = 8;
u16 SpriteHeight = 8;
u8 BgPatternBase, SpritePatternBase = 1;
u8 CoarseX, FineX, CoarseY, FineY;
u8 LineCoarseX, LineFineX, LineCoarseY, LineFineY;
u16 PaletteLookup[32];
u8 Clip;

// The 64 console colours as 15-bit RGB (red in bits 14-10).
const u16 NesPalette[64] = {
    0x39CE, 0x1071, 0x0015, 0x2013, 0x440E, 0x5402, 0x5000, 0x3C20,
    0x20A0, 0x0100, 0x0140, 0x00E2, 0x0CEB, 0x0000, 0x0000, 0x0000,
    0x5EF7, 0x01DD, 0x10FD, 0x401E, 0x5C17, 0x700B, 0x6CA0, 0x6521,
    0x45C0, 0x0240, 0x02A0, 0x0247, 0x0211, 0x0000, 0x0000, 0x0000,
    0x7FFF, 0x1EFF, 0x2E5F, 0x223F, 0x79FF, 0x7DD6, 0x7DCC, 0x7E67,
    0x7AE7, 0x4342, 0x2769, 0x2FF3, 0x03BB, 0x0000, 0x0000, 0x0000,
    0x7FFF, 0x579F, 0x635F, 0x6B3F, 0x7F1F, 0x7F1B, 0x7EF6, 0x7F75,
    0x7F94, 0x73F4, 0x57D7, 0x5BF9, 0x4FFE, 0x0000, 0x0000, 0x0000,
};

bool PointsIntoChrRom(const u8* p) {
  if (!ChrRom) return false;
  auto at = reinterpret_cast<std::uintptr_t>(p);
  auto begin = reinterpret_cast<std::uintptr_t>(ChrRom);
  return at >= begin && at < begin + ChrRomSize();
}

namespace {

inline u8* VramByte(u16 a) { return PpuBank[a >> 10] + (a & 0x3FF); }

// A store into the picture address space that must not reach the loaded
// pattern ROM image (name tables a board points into ROM, the copy of a
// name-table write into a ROM-backed page).
inline void StoreUnlessRom(u16 a, u8 v) {
  u8* p = VramByte(a);
  if (!PointsIntoChrRom(p)) *p = v;
}

void WritePalette(u16 a, u8 v) {
  if ((a & 0xF) == 0) {
    // The backdrop: one colour for all eight groups, marked for sprite priority.
    u16 colour = u16(NesPalette[v & 0x3F] | kBackdropMark);
    for (int i = 0; i < 32; i += 4) {
      PpuRam[0x3F00 + i] = v;
      PaletteLookup[i] = colour;
    }
  } else if (a & 3) {
    PpuRam[a] = v;
    PaletteLookup[a & 0x1F] = NesPalette[v & 0x3F];
  }
  // $3F04, $3F08, $3F0C and their mirrors are not stored.
}

void WriteData(u8 v) {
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
  u8 result = ReadBuffer;
  VramAddr = u16(VramAddr + VramIncrement);
  ReadBuffer = *VramByte(a);
  return result;
}

}  // namespace

void PpuWriteRegister(int reg, u8 v) {
  switch (reg & 7) {
    case 0:
      PpuCtrl = v;
      VramIncrement = (v & kCtrlIncrement32) ? 32 : 1;
      NameTableSel = u8((v & 3) + 8);
      BgPatternBase = (v >> 4) & 1;
      SpritePatternBase = (v >> 3) & 1;
      SpriteHeight = (v & kCtrlSprites8x16) ? 16 : 8;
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
        u8 y = v;
        if (v > 239) {
          y = u8(v - 240);
          NameTableSel ^= 2;
        }
        CoarseY = y >> 3;
        FineY = y & 7;
        VramLatch = u16((VramLatch & 0xFC1F) | ((v & 0xF8) << 2));
        VramLatch = u16((VramLatch & 0x8FFF) | ((v & 7) << 12));
      }
      WriteToggle ^= 1;
      break;
    case 6:
      if (WriteToggle == 0) {
        VramLatch = u16((VramLatch & 0x00FF) | ((v & 0x3F) << 8));
      } else {
        VramLatch = u16((VramLatch & 0xFF00) | v);
        VramAddr = VramLatch;
        if (!(PpuStatus & kStatusVBlank)) NameTableSel = u8(((VramAddr & 0x0C00) >> 10) + 8);
      }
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
      WriteToggle = 0;
      if (ScanLine >= kVBlankLine && !(PpuCtrl & kCtrlNmi)) {
        PpuCtrl &= 0xFC;
        NameTableSel = 8;
      }
      return status;
    }
    case 4: {
      u8 v = SpriteRam[OamAddr];
      OamAddr = u8(OamAddr + 1);
      return v;
    }
    case 7:
      return ReadData();
    default:
      return ReadBuffer;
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
  std::memcpy(SpriteRam, src, kSpriteRamSize);
}

void PpuResetRegisters() {
  ReadBuffer = 0;
  OamAddr = 0;
  PpuStatus = 0;
  PpuMask = 0;
  PpuCtrl = 0;
  WriteToggle = 0;
  VramAddr = 0;
  VramLatch = 0;
  CoarseX = FineX = CoarseY = FineY = 0;
  LineCoarseX = LineFineX = LineCoarseY = LineFineY = 0;
  VramIncrement = 1;
  NameTableSel = 8;
  BgPatternBase = 0;
  SpritePatternBase = 1;
  SpriteHeight = 8;
}
