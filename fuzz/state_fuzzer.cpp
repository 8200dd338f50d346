// Machine states from any bytes: refused whole, or restored into a machine
// whose every window lies in valid memory, which then runs on.
//
// Byte 0 picks the board (from the table) and the mode. Mode "pokes" changes
// a valid state of that board at the offsets the input gives and reseals its
// checksum, so the range checks behind the checksum are reached; mode "raw"
// takes the rest of the input as the whole state.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "apu/apu.h"
#include "core/frame.h"
#include "core/machine.h"
#include "core/state.h"
#include "fuzz/fuzz_host.h"
#include "mappers/mapper.h"
#include "ppu/ppu.h"

namespace {

int BoardCount() {
  int n = 0;
  while (MapperTable[n].number >= 0) n++;
  return n;
}

// A 128 KB program, 64 KB pattern image whose program loops writing
// nothing: every bank holds JMP to itself at every 8 KB boundary, vectors in
// every bank.
std::vector<u8> MakeImage(int board) {
  constexpr int kPrg = 8, kChr = 8;
  std::vector<u8> image(16 + kPrg * 0x4000 + kChr * 0x2000, 0);
  std::memcpy(image.data(), "NES\x1A", 4);
  image[4] = kPrg;
  image[5] = kChr;
  image[6] = u8((board & 0x0F) << 4) | 0x02;
  image[7] = u8(board & 0xF0);
  for (int bank = 0; bank < kPrg * 2; bank++) {
    u8* b = image.data() + 16 + bank * 0x2000;
    // The reset lands at $E000 in whatever bank shows there: CLI, then
    // INC $6000 and JMP $E001 for ever.
    b[0] = 0x58;
    b[1] = 0xEE, b[2] = 0x00, b[3] = 0x60;
    b[4] = 0x4C, b[5] = 0x01, b[6] = 0xE0;
    b[0x1FF0] = 0x40;                      // RTI
    b[0x1FFA] = 0xF0, b[0x1FFB] = 0xFF;    // NMI -> $FFF0
    b[0x1FFC] = 0x00, b[0x1FFD] = 0xE0;    // reset -> $E000
    b[0x1FFE] = 0xF0, b[0x1FFF] = 0xFF;    // IRQ -> $FFF0
  }
  for (size_t i = 16 + kPrg * 0x4000; i < image.size(); i++) image[i] = u8(i * 7);
  return image;
}

void RunChecked(int frames) {
  for (int frame = 0; frame < frames; frame++) {
    do {
      RunLine();
      CheckWindows("after a line");
    } while (ScanLine != 243);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const int kBoards = BoardCount();
  InstallQuietHost(u32(size));
  int board = MapperTable[(data[0] & 0x7F) % kBoards].number;
  bool raw = data[0] & 0x80;
  std::vector<u8> image = MakeImage(board);
  if (LoadCartridgeFromMemory(image.data(), image.size()) != 0) return 0;
  BeginEmulation();
  RunChecked(2);

  std::vector<u8> state(MachineStateCapacity());
  state.resize(SaveMachineState(state));
  if (state.empty()) {
    // A board whose windows reach memory it has not declared cannot be
    // saved (the save refuses rather than store a window it cannot restore).
    ApuFinish();
    ReleaseImage();
    return 0;
  }
  std::vector<u8> before = state;

  if (raw) {
    state.assign(data + 1, data + size);
  } else {
    // Pokes: three bytes each, a 16-bit offset into the state and a value.
    for (size_t i = 1; i + 3 <= size; i += 3) {
      size_t at = (size_t(data[i]) | size_t(data[i + 1]) << 8) % (state.size() - 4);
      state[at] = data[i + 2];
    }
    SealMachineState(state);
  }

  if (RestoreMachineState(state) != 0) {
    // A refused state changes nothing.
    std::vector<u8> after(MachineStateCapacity());
    after.resize(SaveMachineState(after));
    if (after != before) FuzzFail("a refused state changed the machine", "restore");
  } else {
    CheckWindows("after restore");
    RunChecked(2);
  }
  ApuFinish();
  ReleaseImage();
  return 0;
}
