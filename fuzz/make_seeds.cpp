// Writes the seed corpus of the image fuzz target: for every board in the
// MapperTable a few small images (odd and even program sizes, with and
// without pattern ROM, battery and trainer) whose program writes a changing
// value to the usual board register addresses in a loop, with the picture
// and its interrupt switched on.
//
// It also writes a few save files of the encoding's shapes (all zero, one
// long run, marker bytes inside the data, many literals), and, given a
// third folder, inputs of the machine target (machine_program.h): for every
// board a small, a large and a battery cartridge whose operations switch the
// picture and its interrupt on, load serial registers, sweep the usual
// register files and run sprite DMA, pad reads and waits.
//
// With a third folder it writes the machine target's seeds, with a fourth
// the state target's too: for every
// board and both image shapes, a record input (the first record bytes
// zeroed) and a pokes input (a few bytes of the machine's sections changed).
//
//   make_seeds IMAGE_DIR SAVE_DIR [MACHINE_DIR [STATE_DIR]]
#include <cstdio>
#include <string>
#include <vector>

#include "core/savefile.h"
#include "fuzz/machine_program.h"
#include "mappers/mapper.h"

namespace {

struct Variant {
  int prg, chr;
  bool battery, trainer, vertical;
};
constexpr Variant kVariants[] = {
    {1, 1, false, false, false},
    {2, 0, true, false, true},
    {3, 3, false, true, false},
};

// Register addresses the program writes, covering the common board layouts.
constexpr unsigned kRegisters[] = {
    0x8000, 0x8001, 0x8002, 0x8003, 0x9000, 0x9001, 0x9002, 0x9003, 0xA000, 0xA001, 0xB000,
    0xB001, 0xB002, 0xB003, 0xC000, 0xC001, 0xD000, 0xD001, 0xE000, 0xE001, 0xF000, 0xF001,
    0xFFFF, 0x6000, 0x6001, 0x7FF0, 0x7FFF, 0x4020, 0x4100, 0x4101, 0x42FE, 0x42FF, 0x5000,
    0x5100, 0x5800, 0x5FFF, 0x4016, 0x2006, 0x2007, 0x4015,
};

// The program, placed at $F000 of every 8 KB bank so that it keeps running
// whatever bank the board maps at $E000. Every pass of its loop writes a new
// value to the next register of the table and then waits about ten lines.
constexpr unsigned kTableAt = 0xF800;
std::vector<unsigned char> Program() {
  std::vector<unsigned char> code = {
      0x78,              // SEI
      0xD8,              // CLD
      0xA2, 0xFF,        // LDX #$FF
      0x9A,              // TXS
      0xA9, 0x80,        // LDA #$80
      0x8D, 0x00, 0x20,  // STA $2000   NMI on
      0xA9, 0x1E,        // LDA #$1E
      0x8D, 0x01, 0x20,  // STA $2001   picture on
      0x58,              // CLI
      0xA2, 0x00,        // LDX #0
  };
  const unsigned loop = 0xF000 + unsigned(code.size());
  const unsigned char lo = kTableAt & 0xFF, hi = kTableAt >> 8;
  const unsigned char count = sizeof kRegisters / sizeof kRegisters[0];
  code.insert(code.end(), {
      0xBD, lo, hi,                // loop: LDA table,X    register address, low byte
      0x85, 0x02,                  // STA $02
      0xBD, (unsigned char)(lo + count), hi,  // LDA table+count,X   high byte
      0x85, 0x03,                  // STA $03
      0xE6, 0x00,                  // INC $00
      0xA5, 0x00,                  // LDA $00
      0x5D, (unsigned char)(lo + 2 * count), hi,  // EOR table+2*count,X
      0xA0, 0x00,                  // LDY #0
      0x91, 0x02,                  // STA ($02),Y
      0xE8,                        // INX
      0xE0, count,                 // CPX #count
      0x90, 0x02,                  // BCC +2
      0xA2, 0x00,                  // LDX #0
      0xA0, 0xFF,                  // LDY #$FF
      0x88,                        // wait: DEY
      0xD0, 0xFD,                  // BNE wait
  });
  code.insert(code.end(), {0x4C, (unsigned char)(loop & 0xFF), (unsigned char)(loop >> 8)});
  return code;
}

// The register table at kTableAt: low bytes, high bytes, value mixers.
std::vector<unsigned char> RegisterTable() {
  std::vector<unsigned char> table;
  for (unsigned reg : kRegisters) table.push_back((unsigned char)(reg & 0xFF));
  for (unsigned reg : kRegisters) table.push_back((unsigned char)(reg >> 8));
  unsigned char mix = 0x13;
  for (size_t i = 0; i < sizeof kRegisters / sizeof kRegisters[0]; i++) {
    table.push_back(mix);
    mix = (unsigned char)(mix * 7 + 3);
  }
  return table;
}

// NMI: write a name-table byte through the data port; IRQ: return at once.
const std::vector<unsigned char> kNmi = {
    0x48,              // PHA
    0xA9, 0x20,        // LDA #$20
    0x8D, 0x06, 0x20,  // STA $2006
    0x8D, 0x06, 0x20,  // STA $2006
    0xA5, 0x00,        // LDA $00
    0x8D, 0x07, 0x20,  // STA $2007
    0x68,              // PLA
    0x40,              // RTI
};
constexpr unsigned kNmiAt = 0xFE00;
constexpr unsigned kIrqAt = 0xFF00;

std::vector<unsigned char> Image(int mapper, const Variant& v) {
  std::vector<unsigned char> out = {'N', 'E', 'S', 0x1A, (unsigned char)v.prg, (unsigned char)v.chr};
  out.push_back((unsigned char)(((mapper & 0x0F) << 4) | (v.trainer ? 4 : 0) |
                                (v.battery ? 2 : 0) | (v.vertical ? 1 : 0)));
  out.push_back((unsigned char)(mapper & 0xF0));
  out.resize(16, 0);
  if (v.trainer) out.resize(out.size() + 512, 0x7A);

  const std::vector<unsigned char> code = Program();
  const std::vector<unsigned char> table = RegisterTable();
  for (int bank = 0; bank < 2 * v.prg; bank++) {
    std::vector<unsigned char> b(0x2000, (unsigned char)bank);
    for (size_t i = 0; i < code.size(); i++) b[0x1000 + i] = code[i];
    for (size_t i = 0; i < table.size(); i++) b[(kTableAt & 0x1FFF) + i] = table[i];
    for (size_t i = 0; i < kNmi.size(); i++) b[(kNmiAt & 0x1FFF) + i] = kNmi[i];
    b[kIrqAt & 0x1FFF] = 0x40;  // RTI
    const unsigned vectors[3] = {kNmiAt, 0xF000, kIrqAt};
    for (int k = 0; k < 3; k++) {
      b[0x1FFA + 2 * k] = (unsigned char)(vectors[k] & 0xFF);
      b[0x1FFB + 2 * k] = (unsigned char)(vectors[k] >> 8);
    }
    out.insert(out.end(), b.begin(), b.end());
  }
  for (int bank = 0; bank < 8 * v.chr; bank++) out.insert(out.end(), 0x400, (unsigned char)bank);
  return out;
}

bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f) ok = std::fclose(f) == 0 && ok;
  if (!ok) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return ok;
}

std::vector<unsigned char> Save(int shape) {
  std::vector<u8> ram(kSaveRamSize, 0);
  for (size_t i = 0; i < ram.size(); i++) {
    switch (shape) {
      case 1: ram[i] = i < 300 ? 0x42 : 0; break;
      case 2: ram[i] = u8(i * 37 + (i >> 8)); break;
      case 3: ram[i] = (i % 5) ? u8(i) : 1; break;
      default: break;
    }
  }
  std::vector<unsigned char> out(kMaxSaveFileSize);
  out.resize(EncodeSaveRam(ram.data(), out.data()));
  return out;
}

// One operation with a region: the head byte, then the operands.
void Op(std::vector<unsigned char>& out, MachineOp kind, int region,
        std::initializer_list<unsigned char> operands) {
  out.push_back((unsigned char)(region << 4 | kind));
  out.insert(out.end(), operands);
}

std::vector<unsigned char> MachineInput(int boardIndex, int variant) {
  // Board, 16 KB units - 1, 8 KB units, flags, byte 7, save, -, run, seed.
  static const unsigned char kShapes[3][9] = {
      {0, 1, 1, 0x01, 0, kSaveNone, 0, 0x02, 1},        // 32 KB + 8 KB, vertical
      {0, 31, 32, 0x00, 0, kSaveNone, 0, 0x01, 2},      // 512 KB + 256 KB
      {0, 7, 0, 0x06, 0, kSaveEncoded, 0, 0x03, 3},     // 128 KB, pattern RAM, battery, trainer
  };
  std::vector<unsigned char> out(kShapes[variant], kShapes[variant] + 9);
  out[0] = (unsigned char)boardIndex;
  const int any = 7, rom = 4, sound = 1;
  Op(out, kOpStore, any, {0x00, 0x20, 0x80});  // NMI on
  Op(out, kOpStore, any, {0x01, 0x20, 0x1E});  // picture on
  Op(out, kOpInterrupts, 0, {1});
  // Serial loads at the four register addresses of a shift-register board.
  for (unsigned char hi : {0x80, 0xA0, 0xC0, 0xE0}) {
    Op(out, kOpSerial, any, {0x00, hi, (unsigned char)(hi >> 3 | variant)});
  }
  // The usual board registers, then whole register files.
  for (unsigned reg : kRegisters) {
    Op(out, kOpStore, any, {(unsigned char)(reg & 0xFF), (unsigned char)(reg >> 8),
                            (unsigned char)(reg * 7 + variant)});
  }
  Op(out, kOpSweepStore, any, {0x00, 0x51, 0x31, 0x05});  // $5100-$5130
  Op(out, kOpSweepStore, any, {0x00, 0x52, 0x07, 0x80});  // $5200-$5206
  Op(out, kOpSweepStore, any, {0xF0, 0x7E, 0x10, 0x21});  // $7EF0-$7EFF
  Op(out, kOpSweepStore, any, {0x00, 0x83, 0x20, 0x43});  // $8300-$831F
  Op(out, kOpSweepStore, sound, {0x00, 0x00, 0x18, 0x3F});  // the sound registers
  Op(out, kOpStore, any, {0x15, 0x40, 0x1F});
  Op(out, kOpSpriteDma, 0, {0x02});
  Op(out, kOpPads, 0, {0x0E});
  Op(out, kOpPads, 0, {0x0F});
  Op(out, kOpRepeatStore, rom, {0x00, 0x00, 0x10, 0x01});
  Op(out, kOpSweepLoad, 0, {0x00, 0x20, 0x08});
  Op(out, kOpWaitVblank, 0, {});
  Op(out, kOpWait, 0, {0x10});
  Op(out, kOpModify, any, {0x00, 0x80, 0x00});
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr, "usage: %s IMAGE_DIR SAVE_DIR [MACHINE_DIR [STATE_DIR]]\n", argv[0]);
    return 2;
  }
  int written = 0;
  for (const MapperEntry* e = MapperTable; e->number != -1; e++) {
    for (size_t k = 0; k < sizeof kVariants / sizeof kVariants[0]; k++) {
      std::vector<unsigned char> image = Image(e->number, kVariants[k]);
      std::string path = std::string(argv[1]) + "/mapper" + std::to_string(e->number) + "_" +
                         std::to_string(k) + ".nes";
      if (!WriteFile(path, image)) return 1;
      written++;
    }
  }
  for (int shape = 0; shape < 4; shape++) {
    if (!WriteFile(std::string(argv[2]) + "/save" + std::to_string(shape) + ".srm", Save(shape))) {
      return 1;
    }
  }
  if (argc >= 4) {
    int index = 0;
    for (const MapperEntry* e = MapperTable; e->number != -1; e++, index++) {
      for (int k = 0; k < 3; k++) {
        std::string path = std::string(argv[3]) + "/board" + std::to_string(e->number) + "_" +
                           std::to_string(k);
        if (!WriteFile(path, MachineInput(index, k))) return 1;
      }
    }
  }
  if (argc == 5) {
    // The state target's input: board index, mode (bit 6 shape, bit 5 the
    // board's record), then the record's bytes or pokes.
    int index = 0;
    for (const MapperEntry* e = MapperTable; e->number != -1; e++, index++) {
      for (unsigned char shape : {0x00, 0x40}) {
        const std::string base = std::string(argv[4]) + "/board" + std::to_string(e->number) +
                                 (shape ? "_ram" : "_rom");
        std::vector<unsigned char> record = {(unsigned char)index, (unsigned char)(0x20 | shape)};
        record.insert(record.end(), 16, 0);
        const std::vector<unsigned char> pokes = {(unsigned char)index, shape, 0x30, 0x00, 0x01,
                                                  0x00, 0x40, 0xFF, 0x10, 0x01, 0x80};
        if (!WriteFile(base + "_record.state", record) || !WriteFile(base + "_pokes.state", pokes)) return 1;
      }
    }
  }
  std::printf("%d seed images\n", written);
  return 0;
}
