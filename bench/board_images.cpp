// corvane-board-images DIR: writes a cartridge image for every board in the
// MapperTable, in two shapes (128 KB program ROM with 128 KB pattern ROM, and
// 256 KB program ROM with pattern RAM), as DIR/boardNNN_rom.nes and
// DIR/boardNNN_ram.nes. They are the per-board fixtures of
// scripts/compare_frames.sh, which runs two builds over them frame for frame.
//
// Every 8 KB program bank carries the same small program at $FF00 of its
// window (with the vectors), so whatever bank a board maps at $E000 the
// processor finds it. It copies an exerciser into work RAM and jumps there;
// the exerciser sets a palette and name tables, turns rendering and the NMI
// on, and then writes pseudo-random values to pseudo-random addresses in
// $4000-$FFFF for ever: every board register, the sound registers and the
// frame counter get hit thousands of times a frame. The interrupt handler
// returns with the I flag set so that a held request cannot stall the loop;
// the loop clears it again.
#include <cstdio>
#include <string>
#include <vector>

#include "mappers/mapper.h"
#include "tests/support/cart.h"

namespace {

// At $FF00: SEI, CLD, stack, LFSR seed, copy $FF40-$FFBF to $0300, JMP $0300.
const std::vector<u8> kStart = {
    0x78, 0xD8, 0xA2, 0xFF, 0x9A, 0xA9, 0x01, 0x85, 0x00, 0x85, 0x01, 0xA2, 0x00,
    0xBD, 0x40, 0xFF, 0x9D, 0x00, 0x03, 0xE8, 0xE0, 0x80, 0xD0, 0xF5, 0x4C, 0x00, 0x03,
};

// At $FF40, run from $0300.
const std::vector<u8> kExerciser = {
    // Palette $3F00-$3F1F = 0..31.
    0xA9, 0x3F, 0x8D, 0x06, 0x20, 0xA9, 0x00, 0x8D, 0x06, 0x20, 0xA2, 0x00,  // $0300
    0x8A, 0x8D, 0x07, 0x20, 0xE8, 0xE0, 0x20, 0xD0, 0xF7,                    // $030C
    // Name tables $2000-$27FF = 0..255 repeated.
    0xA9, 0x20, 0x8D, 0x06, 0x20, 0xA9, 0x00, 0x8D, 0x06, 0x20, 0xA0, 0x08,  // $0315
    0xA2, 0x00, 0x8A, 0x8D, 0x07, 0x20, 0xE8, 0xD0, 0xF9, 0x88, 0xD0, 0xF4,  // $0321
    // Scroll 0, rendering on, NMI on.
    0xA9, 0x00, 0x8D, 0x05, 0x20, 0x8D, 0x05, 0x20,                          // $032D
    0xA9, 0x1E, 0x8D, 0x01, 0x20, 0xA9, 0x80, 0x8D, 0x00, 0x20,              // $0335
    // Loop: CLI; ($02) = random address in $4000-$FFFF; store a random value.
    0x58, 0x20, 0x60, 0x03, 0x85, 0x02, 0x20, 0x60, 0x03, 0xC9, 0x40, 0xB0,  // $033F
    0x02, 0x09, 0x80, 0x85, 0x03, 0x20, 0x60, 0x03, 0xA0, 0x00, 0x91, 0x02,  // $034B
    0x4C, 0x3F, 0x03,                                                        // $0357
    0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA,                                      // $035A
    // $0360: 16-bit Galois shift register in $00/$01; A = low ^ high.
    0xA5, 0x00, 0x0A, 0x26, 0x01, 0x90, 0x02, 0x49, 0x2D, 0x85, 0x00, 0x45, 0x01, 0x60,
};

// NMI at $FFD0: RTI. IRQ at $FFE0: set I in the stacked flags, RTI.
const std::vector<u8> kNmi = {0x40};
const std::vector<u8> kIrq = {0x48, 0xBA, 0xBD, 0x02, 0x01, 0x09, 0x04,
                              0x9D, 0x02, 0x01, 0x68, 0x40};

void Put(CartImage& image, size_t bankOffset, u16 address, const std::vector<u8>& data) {
  for (size_t i = 0; i < data.size(); i++) image.Prg(bankOffset + (address & 0x1FFF) + i) = data[i];
}

CartImage Exerciser(int mapper, int prgCount, int chrCount) {
  CartImage image = MakeCart({.mapper = mapper, .prg_count = prgCount, .chr_count = chrCount});
  for (int bank = 0; bank < 2 * prgCount; bank++) {
    const size_t at = size_t(bank) * 0x2000;
    Put(image, at, 0xFF00, kStart);
    Put(image, at, 0xFF40, kExerciser);
    Put(image, at, 0xFFD0, kNmi);
    Put(image, at, 0xFFE0, kIrq);
    Put(image, at, 0xFFFA, {0xD0, 0xFF, 0x00, 0xFF, 0xE0, 0xFF});
  }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: corvane-board-images DIR\n");
    return 2;
  }
  if (kExerciser.size() > 0x80) return 1;  // the start code copies 128 bytes
  const std::string dir = argv[1];
  int count = 0;
  for (const MapperEntry* e = MapperTable; e->number != -1; e++) {
    char name[32];
    std::snprintf(name, sizeof name, "/board%03d_rom.nes", int(e->number));
    WriteFile(dir + name, Exerciser(e->number, 8, 16).bytes);
    std::snprintf(name, sizeof name, "/board%03d_ram.nes", int(e->number));
    WriteFile(dir + name, Exerciser(e->number, 16, 0).bytes);
    count += 2;
  }
  std::printf("%d images in %s\n", count, dir.c_str());
  return 0;
}
