// Address decoding of the processor bus, the pad shift registers and the
// control side of the frame interrupt.
#include "cpu/bus.h"

#include "apu/apu.h"
#include "apu/frame_irq.h"
#include "core/cheats.h"
#include "cpu/cpu.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

u8 IoShadow[24];
u32 PadState[2];
u32 SystemWord;
u32 PadReadPos[2];

namespace {

// One serial bit of a pad: its eight buttons, then 1 for every read after
// them until the strobe restarts it, as an official pad gives
// (tests/asm/pad_reads.s).
u8 ShiftPad(int pad) {
  if (PadReadPos[pad] >= 8) return 0x41;
  u8 bit = u8(((PadState[pad] >> PadReadPos[pad]) & 1) | 0x40);
  PadReadPos[pad]++;
  return bit;
}

u8 ReadIo(u16 address) {
  switch (address) {
    case 0x4014: return 0x14;
    case 0x4015: return ApuReadStatus();
    case 0x4016: return ShiftPad(0);
    case 0x4017: return ShiftPad(1);
    default: return MapperHooks.ReadExp(address);
  }
}

// $4000-$4017 reach the sound, DMA, pad and frame-interrupt logic; every
// other address of $4018-$5FFF belongs to the board alone, decoded in full.
void WriteIo(u16 address, u8 value) {
  if (address > 0x4017) {
    MapperHooks.WriteExp(address, value);
    return;
  }
  unsigned r = address & 0x1F;
  if (r < 20) {
    ApuWriteHandlers[r](address, value);
  } else if (r == 20) {
    SpriteDma(value);
    // The copy halts the processor for 513 cycles, 514 from an odd one
    // (tests/asm/dma_time.s): the slice runs on that much later.
    Clock = u16(Clock + 513 + ((CpuCycles + Clock) & 1));
  } else if (r == 21) {
    ApuWriteEnable(address, value);
  } else if (r == 22) {
    MapperHooks.WriteExp(address, value);
    if (!(IoShadow[22] & 1) && (value & 1)) PadReadPos[0] = PadReadPos[1] = 0;
  } else {
    FrameIrqWriteControl(value);
    ApuWriteFrameCounter(value);
  }
  IoShadow[r] = value;
}

}  // namespace

u8 SaveRamWritten = 0;

u8 BusRead(u16 address) {
  switch (address >> 13) {
    case 0: return ReadWorkRam(address);
    case 1: return PpuReadRegister(address & 7);
    case 2: return ReadIo(address);
    case 3: return HasBattery ? SaveRam[address & 0x1FFF] : SramWindow[address & 0x1FFF];
    default: {
      const u8 v = ReadProgramWindow(address);
      return CheatWindows ? CheatRead(address, v) : v;
    }
  }
}

void BusWrite(u16 address, u8 value) {
  switch (address >> 13) {
    case 0: WriteWorkRam(address, value); break;
    case 1: PpuWriteRegister(address & 7, value); break;
    case 2: WriteIo(address, value); break;
    case 3:
      SaveRam[address & 0x1FFF] = value;
      if (HasBattery) {
        SaveRamWritten = 1;
      } else {
        MapperHooks.WriteSram(address, value);
      }
      break;
    default: MapperHooks.WriteRom(address, value); break;
  }
}
