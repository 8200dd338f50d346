// Machine states from any bytes: refused whole, or restored into a machine
// whose every window lies in valid memory, which then runs on.
//
// Byte 0 picks the board (from the table), byte 1 the mode: bit 7 "raw"
// takes the rest of the input as the whole state; bit 5 "record" writes the
// rest over the start of the board's own record in a valid state (the
// values the board's routines read); otherwise the rest pokes a valid state
// at the offsets it gives. The last two reseal the checksum, so the checks
// behind it are reached. Bit 6 picks the image's shape. The image is the
// board's exerciser, which writes every board register before the state is
// taken and again after it is restored, so the board's routines run on
// whatever the state put into its record. A state that is taken saves
// again, once restored, byte for byte as it was.
#include <algorithm>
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
#include "tests/support/board_images.h"

namespace {

int BoardCount() {
  int n = 0;
  while (MapperTable[n].number >= 0) n++;
  return n;
}

u32 Le32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

// Where the board's record starts in a valid state, and its length: the
// sections follow the 20-byte prefix, each a tag and a length.
void FindBoardRecord(const std::vector<u8>& state, size_t& at, size_t& length) {
  at = 20, length = 0;
  while (at + 8 <= state.size() - 4) {
    const u32 n = Le32(&state[at + 4]);
    if (std::memcmp(&state[at], "BORD", 4) == 0) {
      at += 8, length = n;
      return;
    }
    at += 8 + n;
  }
  at = 0;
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
  if (size < 2) return 0;
  static const int kBoards = BoardCount();
  InstallQuietHost(u32(size));
  const int board = MapperTable[data[0] % kBoards].number;
  const u8 mode = data[1];
  const bool raw = mode & 0x80, inRecord = mode & 0x20;
  const CartImage image =
      BoardExerciser(board, (mode & 0x40) ? ExerciserShape::kPatternRam : ExerciserShape::kPatternRom);
  if (LoadCartridgeFromMemory(image.bytes.data(), image.bytes.size()) != 0) return 0;
  BeginEmulation();
  RunChecked(2);

  std::vector<u8> state(MachineStateCapacity());
  state.resize(SaveMachineState(state));
  if (state.empty()) FuzzFail("the state of a running board cannot be saved", "save");
  std::vector<u8> before = state;

  if (raw) {
    state.assign(data + 2, data + size);
  } else {
    if (inRecord) {
      size_t at = 0, length = 0;
      FindBoardRecord(state, at, length);
      std::memcpy(&state[at], data + 2, std::min(length, size - 2));
    } else {
      // Pokes: three bytes each, a 16-bit offset and a value.
      for (size_t i = 2; i + 3 <= size; i += 3) {
        state[(size_t(data[i]) | size_t(data[i + 1]) << 8) % (state.size() - 4)] = data[i + 2];
      }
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
    // What was restored restores again as itself: a board's Remap rebuilds
    // its windows from the record and never changes the record.
    CheckStateRoundTrip();
    RunChecked(2);
  }
  ApuFinish();
  ReleaseImage();
  return 0;
}
