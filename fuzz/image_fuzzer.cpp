// Any bytes as a cartridge image: load, start the emulation and run a few
// frames, with every program, pattern and name-table window checked after
// the load and after every line.
#include <cstddef>
#include <cstdint>

#include "apu/apu.h"
#include "core/exact.h"
#include "core/frame.h"
#include "core/machine.h"
#include "core/machine_choice.h"
#include "fuzz/fuzz_host.h"
#include "ppu/ppu.h"

namespace {
constexpr int kFrames = 3;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InstallQuietHost(u32(size));
  if (LoadCartridgeFromMemory(data, size) != 0) {
    // A refused image is either not read at all or has a board we lack; in
    // both cases nothing may run, and the buffers go at the next load.
    if (LastLoadError != LoadError::UnsupportedBoard && (PrgRom || ChrRom)) {
      FuzzFail("refused image left buffers allocated", "load");
    }
    ReleaseImage();
    return 0;
  }
  if (!PrgRom || PrgRomSize() == 0) FuzzFail("loaded image has no program ROM", "load");
  CheckWindows("after load");

  // Header bytes 8-11 mean nothing to the loader; byte 8 picks the frame
  // skip, the clipping the host would apply after the load and the machine.
  FrameSkip = u16(CartHeader.reserved[0] & 7);
  Clip = (CartHeader.reserved[0] >> 3) & 1;
  ChosenMachine = (CartHeader.reserved[0] >> 4) & 1 ? MachineKind::Exact : MachineKind::Specified;

  BeginChosenMachine();
  for (int frame = 0; frame < kFrames; frame++) {
    if (ChosenMachine == MachineKind::Exact) {
      ExactRunFrame();
      CheckWindows("after a frame");
      continue;
    }
    do {
      RunLine();
      CheckWindows("after a line");
    } while (ScanLine != 243);
  }
  ChosenMachine = MachineKind::Specified;
  ApuFinish();
  ReleaseImage();
  return 0;
}
