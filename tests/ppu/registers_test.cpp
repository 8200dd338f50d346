// Picture-processor registers, the data port, the palette and sprite DMA.
#include <cstring>

#include "cpu/bus.h"
#include "tests/ppu/ppu_fixture.h"

namespace ppu_test {
namespace {

using PpuRegisters = PpuTest;

TEST_F(PpuRegisters, DataPortWriteStoresBothCopiesAndAdvances) {
  struct Case {
    u8 ctrl;
    u16 after;
  } cases[] = {{0x00, 0x2001}, {0x04, 0x2020}};
  for (const Case& c : cases) {
    Load(0);
    PpuWriteRegister(0, c.ctrl);
    WriteVram(0x2000, {0xAB});
    EXPECT_EQ(PpuRam[0x2000], 0xAB);
    EXPECT_EQ(PpuRam[0x3000], 0xAB);
    EXPECT_EQ(VramAddr, c.after) << int(c.ctrl);
  }
  // A write at $3xxx lands in the name table it mirrors as well.
  WriteVram(0x3123, {0x5C});
  EXPECT_EQ(PpuRam[0x3123], 0x5C);
  EXPECT_EQ(Vram(0x2123), 0x5C);
}

TEST_F(PpuRegisters, DataPortReadsAreBuffered) {
  Vram(0x2400) = 0x11;
  Vram(0x2401) = 0x22;
  ReadBuffer = 0x99;
  SetAddress(0x2400);
  EXPECT_EQ(PpuReadRegister(7), 0x99);  // stale buffer
  EXPECT_EQ(PpuReadRegister(7), 0x11);
  EXPECT_EQ(PpuReadRegister(7), 0x22);
  EXPECT_EQ(VramAddr, 0x2403);

  // Palette bytes answer at once; the buffer takes the name-table byte the
  // palette covers ($2F00-$2FFF). Every 32 bytes of $3F00-$3FFF are the same.
  WriteVram(0x3F01, {0x2A});
  WriteVram(0x3FE0, {0x0F});  // a mirror of the backdrop
  Vram(0x2F01) = 0x5E;
  Vram(0x2F21) = 0x6E;
  SetAddress(0x3F01);
  EXPECT_EQ(PpuReadRegister(7), 0x2A);
  EXPECT_EQ(ReadBuffer, 0x5E);
  SetAddress(0x3F21);
  EXPECT_EQ(PpuReadRegister(7), 0x2A);
  EXPECT_EQ(ReadBuffer, 0x6E);
  SetAddress(0x3F10);
  EXPECT_EQ(PpuReadRegister(7), 0x0F);
  EXPECT_EQ(PpuReadRegister(7), 0x00);  // $3F11, never written

  // The address wraps at 14 bits: $3FFF is followed by $0000.
  Vram(0x0000) = 0x77;
  SetAddress(0x3FFF);
  PpuReadRegister(7);
  PpuReadRegister(7);
  EXPECT_EQ(PpuReadRegister(7), 0x77);

  // Registers without a read side give the last value written to any
  // register (here $2002, which keeps nothing else) and change nothing.
  u8 buffer = ReadBuffer;
  u16 addr = VramAddr;
  PpuWriteRegister(2, 0x6B);
  for (int reg : {0, 1, 3, 5, 6}) EXPECT_EQ(PpuReadRegister(reg), 0x6B) << reg;
  EXPECT_EQ(VramAddr, addr);
  EXPECT_EQ(ReadBuffer, buffer);
  PpuWriteRegister(7, 0x3C);  // a data-port write charges it too
  EXPECT_EQ(PpuReadRegister(5), 0x3C);
}

TEST_F(PpuRegisters, PaletteWritesAndBackdropMark) {
  struct Case {
    u16 address;
    u8 value;
  };
  // The backdrop through $3F00, $3F10 and their mirrors sets all eight
  // group backdrops, marked; the byte is $3F00's and $3F10's only.
  for (Case c : {Case{0x3F00, 0x0F}, Case{0x3F10, 0x30}, Case{0x3F30, 0x16}, Case{0x3FF0, 0x01}}) {
    WriteVram(c.address, {c.value});
    for (int i = 0; i < 32; i++) {
      if (i % 4 == 0) {
        EXPECT_EQ(PaletteLookup[i], NesPalette[c.value] | kBackdropMark) << c.address << " " << i;
        EXPECT_EQ(PpuRam[0x3F00 + i] == c.value, i == 0 || i == 16) << c.address << " " << i;
      }
    }
  }
  EXPECT_EQ(PaletteLookup[0], 0x1071 | 0x8000);  // colour $01

  std::memset(PaletteLookup, 0, sizeof PaletteLookup);
  WriteVram(0x3F00, {0x0F});
  EXPECT_EQ(PaletteLookup[0], 0x8000);
  EXPECT_EQ(PaletteLookup[28], 0x8000);

  // Other entries are stored unmarked, mirrors every 32 bytes.
  WriteVram(0x3F11, {0x30});
  EXPECT_EQ(PaletteLookup[17], 0x7FFF);
  WriteVram(0x3F43, {0x16});
  EXPECT_EQ(PaletteLookup[3], 0x6CA0);
  EXPECT_EQ(PpuRam[0x3F43], 0x16);
  // A mirror's write is the entry's own: a rebuild of the lookup (a colour
  // mode change) keeps it.
  EXPECT_EQ(PpuRam[0x3F03], 0x16);
  PpuMask = 0x01;
  ApplyColourMode();
  PpuMask = 0x00;
  ApplyColourMode();
  EXPECT_EQ(PaletteLookup[3], 0x6CA0);
  WriteVram(0x3F1F, {0x2C});
  EXPECT_EQ(PaletteLookup[31], 0x03BB);

  // $3F04 and its kin keep their bytes, shared with $3F14 ..., but never
  // change the colours drawn (value 0 is the backdrop).
  u16 before[32];
  std::memcpy(before, PaletteLookup, sizeof before);
  const struct {
    u16 address, entry, mirror;
  } own[] = {{0x3F04, 0x04, 0x14}, {0x3F18, 0x08, 0x18}, {0x3F2C, 0x0C, 0x1C}};
  u8 value = 0x20;
  for (const auto& o : own) {
    WriteVram(o.address, {value});
    EXPECT_EQ(PpuRam[0x3F00 + o.entry], value) << o.address;
    EXPECT_EQ(PpuRam[0x3F00 + o.mirror], value) << o.address;
    value++;
  }
  EXPECT_EQ(std::memcmp(before, PaletteLookup, sizeof before), 0);
  EXPECT_EQ(PpuRam[0x3F00], 0x0F);  // the backdrop byte stays
}

TEST_F(PpuRegisters, PaletteBytesOf64AndAboveUseTheLowSixBits) {
  WriteVram(0x3F01, {0x4F});
  EXPECT_EQ(PaletteLookup[1], NesPalette[0x0F]);
  WriteVram(0x3F02, {0xF0});
  EXPECT_EQ(PaletteLookup[2], NesPalette[0x30]);
  WriteVram(0x3F00, {0xC1});
  EXPECT_EQ(PaletteLookup[12], NesPalette[0x01] | kBackdropMark);
  EXPECT_EQ(PpuRam[0x3F00], 0xC1);  // the byte itself is kept as written
}

TEST_F(PpuRegisters, ControlRegisterFields) {
  PpuWriteRegister(0, 0x3F);
  EXPECT_EQ(PpuCtrl, 0x3F);
  EXPECT_EQ(VramIncrement, 32);
  EXPECT_EQ(NameTableSel, 8);  // the name table goes through the latch
  EXPECT_EQ(BgPatternBase, 1);
  EXPECT_EQ(SpritePatternBase, 1);
  EXPECT_EQ(SpriteHeight, 16);
  EXPECT_EQ(VramLatch, 0x0C00);
  PpuWriteRegister(0, 0x01);
  EXPECT_EQ(VramIncrement, 1);
  EXPECT_EQ(BgPatternBase, 0);
  EXPECT_EQ(SpritePatternBase, 0);
  EXPECT_EQ(SpriteHeight, 8);
  EXPECT_EQ(VramLatch, 0x0400);
  PpuWriteRegister(1, 0x1E);
  EXPECT_EQ(PpuMask, 0x1E);
}

TEST_F(PpuRegisters, ScrollWrites) {
  struct Case {
    u8 y;
    u8 coarse, fine;
  } cases[] = {
      {0x00, 0, 0}, {0xEF, 29, 7}, {0xF0, 30, 0}, {0xF8, 31, 0}, {0xFF, 31, 7},
  };
  for (const Case& c : cases) {
    Load(0);
    PpuWriteRegister(0, 0x02);
    PpuWriteRegister(5, 0x7D);
    EXPECT_EQ(CoarseX, 15);
    EXPECT_EQ(FineX, 5);
    EXPECT_EQ(WriteToggle, 1);
    PpuWriteRegister(5, c.y);
    EXPECT_EQ(WriteToggle, 0);
    EXPECT_EQ(CoarseY, c.coarse) << int(c.y);
    EXPECT_EQ(FineY, c.fine) << int(c.y);
    EXPECT_EQ(NameTableSel, 8) << int(c.y);  // rows 30 and 31 switch no table
    EXPECT_EQ(VramLatch, 0x0800 | 15 | ((c.y & 0xF8) << 2) | ((c.y & 7) << 12)) << int(c.y);
  }
  // The scroll does not reach the renderer until the line copies it.
  EXPECT_EQ(LineCoarseX, 0);
  EXPECT_EQ(LineCoarseY, 0);
}

TEST_F(PpuRegisters, AddressWritesShareTheToggleAndTheLatch) {
  PpuWriteRegister(5, 0x10);  // first half of a scroll pair
  PpuWriteRegister(6, 0x24);  // taken as the second (low) address byte
  EXPECT_EQ(WriteToggle, 0);
  EXPECT_EQ(VramAddr, 0x0024);
  EXPECT_EQ(CoarseX, 4);
  EXPECT_EQ(CoarseY, 1);

  PpuWriteRegister(6, 0xFF);  // high bits beyond 14 are dropped
  EXPECT_EQ(VramLatch >> 8, 0x3F);
  PpuWriteRegister(6, 0x05);
  EXPECT_EQ(VramAddr, 0x3F05);
  // The address is the latch, and so the scroll: column 5, row 24, pixel
  // row 3 ($3F05).
  EXPECT_EQ(CoarseX, 5);
  EXPECT_EQ(CoarseY, 24);
  EXPECT_EQ(FineY, 3);

  // During the picture lines the written address is the split for the
  // lines that follow; during vertical blank it is not.
  struct Case {
    u16 line;
    bool splits;
  } cases[] = {{0, true}, {239, true}, {240, false}, {262, false}};
  for (const Case& c : cases) {
    SplitPending = 0;
    SplitAddr = 0;
    ScanLine = c.line;
    SetAddress(0x2400);
    EXPECT_EQ(VramAddr, 0x2400);
    EXPECT_EQ(SplitPending, c.splits ? 1 : 0) << c.line;
    EXPECT_EQ(SplitAddr, c.splits ? 0x2400 : 0) << c.line;
  }
  EXPECT_EQ(NameTableSel, 8);  // the picture moves only at the end of the line

  // Reading the status resets the toggle between halves.
  PpuWriteRegister(6, 0x21);
  PpuReadRegister(2);
  SetAddress(0x2C10);
  EXPECT_EQ(VramAddr, 0x2C10);
}

TEST_F(PpuRegisters, StatusRead) {
  // In vertical blank or not, with the NMI on or off, the read changes
  // nothing of $2000 (its name-table bits stay in the latch).
  struct Case {
    u16 line;
    u8 ctrl;
  } cases[] = {{243, 0x03}, {262, 0x02}, {243, 0x83}, {242, 0x03}, {0, 0x01}};
  for (const Case& c : cases) {
    Load(0);
    PpuWriteRegister(0, c.ctrl);
    PpuStatus = 0xC0;
    WriteToggle = 1;
    ScanLine = c.line;
    EXPECT_EQ(PpuReadRegister(2), 0xC0);
    EXPECT_EQ(PpuReadRegister(2), 0x40);  // reading ends vertical blank
    EXPECT_EQ(WriteToggle, 0);
    EXPECT_EQ(PpuCtrl, c.ctrl) << c.line << " " << int(c.ctrl);
    EXPECT_EQ(VramLatch >> 10, c.ctrl & 3) << c.line << " " << int(c.ctrl);
  }
}

TEST_F(PpuRegisters, SpriteMemoryPort) {
  PpuWriteRegister(3, 0xFE);
  PpuWriteRegister(4, 0x11);
  PpuWriteRegister(4, 0x22);
  PpuWriteRegister(4, 0x33);  // wraps to index 0
  EXPECT_EQ(SpriteRam[0xFE], 0x11);
  EXPECT_EQ(SpriteRam[0xFF], 0x22);
  EXPECT_EQ(SpriteRam[0x00], 0x33);
  EXPECT_EQ(OamAddr, 0x01);
  // Reads leave OamAddr alone.
  PpuWriteRegister(3, 0xFF);
  EXPECT_EQ(PpuReadRegister(4), 0x22);
  EXPECT_EQ(PpuReadRegister(4), 0x22);
  EXPECT_EQ(OamAddr, 0xFF);
  // Byte 2 of each sprite (the attributes) reads back without bits 2-4.
  PpuWriteRegister(3, 0x0A);
  PpuWriteRegister(4, 0xFF);
  PpuWriteRegister(4, 0xFF);
  for (u8 a : {0x0A, 0x0B}) {
    PpuWriteRegister(3, a);
    EXPECT_EQ(PpuReadRegister(4), a == 0x0A ? 0xE3 : 0xFF) << int(a);
  }
  EXPECT_EQ(SpriteRam[0x0A], 0xFF);  // stored whole
}

TEST_F(PpuRegisters, PatternRamWritesMarkTheirPage) {
  PatternCacheDirty = 0;
  WriteVram(0x1234, {0x5A});
  EXPECT_EQ(PpuRam[0x1234], 0x5A);
  EXPECT_EQ(PpuRam[0x0234], 0x00);  // no copy into the other table
  EXPECT_EQ(PatternCacheDirty, 1 << 4);
  WriteVram(0x03FF, {0x01});
  EXPECT_EQ(PatternCacheDirty, (1 << 4) | 1);
}

// Cartridges with pattern ROM: the data port never writes the loaded image.
TEST_F(PpuRegisters, PatternRomImageIsNeverWritten) {
  Load(1);
  ASSERT_NE(ChrRom, nullptr);
  const std::vector<u8> image(ChrRom, ChrRom + ChrRomSize());
  PatternCacheDirty = 0;
  for (u16 a : {0x0000, 0x0400, 0x1010, 0x1FFF}) WriteVram(a, {0xEE});
  EXPECT_EQ(std::memcmp(ChrRom, image.data(), image.size()), 0);
  EXPECT_EQ(PatternCacheDirty, 0);

  // A pattern page a board keeps in PpuRam takes the byte, with no copy
  // into the other pattern table, and is marked for decoding.
  PpuBank[1] = PpuRam + 0x400;
  PpuBank[5] = PpuRam + 0x1400;
  WriteVram(0x0410, {0x42});
  EXPECT_EQ(PpuRam[0x0410], 0x42);
  EXPECT_EQ(PpuRam[0x1410], 0x00);
  EXPECT_EQ(std::memcmp(ChrRom, image.data(), image.size()), 0);
  EXPECT_EQ(PatternCacheDirty, 1 << 1);
  PatternCacheDirty = 0;

  // Name tables a board points into ROM drop the byte; the $3xxx copy, in
  // PpuRam, still takes it, and a $3xxx write does not reach ROM either.
  PpuBank[8] = ChrRom + 0x800;
  WriteVram(0x2005, {0x66});
  WriteVram(0x3006, {0x67});
  EXPECT_EQ(std::memcmp(ChrRom, image.data(), image.size()), 0);
  EXPECT_EQ(PpuRam[0x3005], 0x66);
  EXPECT_EQ(PpuRam[0x3006], 0x67);

  // A board that declares pattern RAM beside its ROM writes into the image
  // by design and has the page decoded again.
  HasChrRam = 1;
  WriteVram(0x0C01, {0x99});
  EXPECT_EQ(ChrRom[0x0C01], 0x99);
  EXPECT_EQ(PatternCacheDirty, 1 << 3);
}

TEST_F(PpuRegisters, LastNameTableRowDoesNotOverwriteThePalette) {
  WriteVram(0x3F05, {0x21});
  WriteVram(0x3F00, {0x0F});
  WriteVram(0x2F05, {0x99});
  WriteVram(0x2F00, {0x98});
  EXPECT_EQ(Vram(0x2F05), 0x99);
  EXPECT_EQ(PpuRam[0x3F05], 0x21);
  EXPECT_EQ(PpuRam[0x3F00], 0x0F);
  SetAddress(0x3F05);
  EXPECT_EQ(PpuReadRegister(7), 0x21);
  EXPECT_EQ(ReadBuffer, 0x99);  // the name-table byte under the palette
  // Below $2F00 the copy still happens.
  WriteVram(0x2EFF, {0x97});
  EXPECT_EQ(PpuRam[0x3EFF], 0x97);
}

TEST_F(PpuRegisters, SpriteDmaSources) {
  for (int i = 0; i < 0x800; i++) WorkRam[i] = u8(i >> 8);  // page tag
  for (int i = 0; i < 0x2000; i++) SaveRam[i] = u8(0x60 + (i >> 8));
  static u8 other[0x2000];
  SramWindow = other;  // DMA reads SaveRam, never this window
  struct Case {
    u8 page;
    int expect;  // first byte of SpriteRam afterwards; -1: unchanged
  } cases[] = {
      {0x07, 0x07}, {0x0F, 0x07}, {0x00, 0x00}, {0x1A, 0x02}, {0x27, -1}, {0x40, -1},
      {0x5F, -1},   {0x60, 0x60}, {0x7F, 0x7F},
      {0x80, 0x00},  // first 8 KB program bank, tagged 0
      {0xE0, 0x01},  // 16 KB image: $E000 shows bank 1
  };
  for (const Case& c : cases) {
    std::memset(SpriteRam, 0xCC, sizeof SpriteRam);
    OamAddr = 0x40;
    SpriteDma(c.page);
    u8 want = c.expect < 0 ? 0xCC : u8(c.expect);
    EXPECT_EQ(SpriteRam[0], want) << int(c.page);
    EXPECT_EQ(SpriteRam[255], want) << int(c.page);
    EXPECT_EQ(OamAddr, 0x40);
  }
  WorkRam[0x700] = 0x12;
  WorkRam[0x7FF] = 0x34;
  OamAddr = 0;
  BusWrite(0x4014, 0x07);
  EXPECT_EQ(SpriteRam[0], 0x12);
  EXPECT_EQ(SpriteRam[255], 0x34);
  // From OAMADDR on, wrapping: the page's last byte lands below it.
  OamAddr = 0x40;
  BusWrite(0x4014, 0x07);
  EXPECT_EQ(SpriteRam[0x40], 0x12);
  EXPECT_EQ(SpriteRam[0x3F], 0x34);
  EXPECT_EQ(OamAddr, 0x40);
}

TEST_F(PpuRegisters, PowerOnValues) {
  PpuWriteRegister(0, 0xFF);
  PpuWriteRegister(1, 0xFF);
  PpuWriteRegister(3, 0x20);
  PpuWriteRegister(5, 0xFF);
  SetAddress(0x2345);
  PpuWriteRegister(6, 0x3F);
  PpuReadRegister(7);
  PpuStatus = 0xE0;
  LineCoarseX = LineFineX = LineCoarseY = LineFineY = 5;
  CoarseY = FineY = 5;
  Clip = 1;
  Sprite0Line = 20;
  SpriteRam[9] = 1;
  Load(0);
  EXPECT_EQ(PpuCtrl, 0);
  EXPECT_EQ(PpuMask, 0);
  EXPECT_EQ(PpuStatus, 0);
  EXPECT_EQ(OamAddr, 0);
  EXPECT_EQ(VramAddr, 0);
  EXPECT_EQ(VramLatch, 0);
  EXPECT_EQ(WriteToggle, 0);
  EXPECT_EQ(ReadBuffer, 0);
  EXPECT_EQ(VramIncrement, 1);
  EXPECT_EQ(NameTableSel, 8);
  EXPECT_EQ(BgPatternBase, 0);
  EXPECT_EQ(SpritePatternBase, 1);
  EXPECT_EQ(SpriteHeight, 8);
  for (u8 v : {CoarseX, FineX, CoarseY, FineY, LineCoarseX, LineFineX, LineCoarseY, LineFineY}) {
    EXPECT_EQ(v, 0);
  }
  EXPECT_EQ(Clip, 0);
  EXPECT_EQ(Sprite0Line, 241);
  EXPECT_EQ(SpriteRam[9], 0);
  for (u16 c : PaletteLookup) EXPECT_EQ(c, 0);
}

}  // namespace
}  // namespace ppu_test
