// Any bytes as a battery save file: decoded in memory and through the file
// path LoadSaveRam takes. Whatever decodes must stay inside SaveRam, the rest
// must be zero, and storing the result and loading it again gives it back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "core/machine.h"
#include "core/savefile.h"
#include "fuzz/fuzz_host.h"

namespace {

const std::string& Dir() {
  static const std::string dir = MakeFuzzTempDir("save");
  return dir;
}

void WriteAll(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) FuzzFail("cannot write the save file", "setup");
  if (size && std::fwrite(data, 1, size, f) != size) FuzzFail("short write", "setup");
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Heap copies of exactly the sizes promised, so a step past either end is
  // caught.
  std::unique_ptr<std::uint8_t[]> input(new std::uint8_t[size ? size : 1]);
  if (size) std::memcpy(input.get(), data, size);
  std::unique_ptr<u8[]> ram(new u8[kSaveRamSize]);
  std::memset(ram.get(), 0xA5, kSaveRamSize);

  size_t produced = DecodeSaveRam(input.get(), size, ram.get());
  if (produced > kSaveRamSize) FuzzFail("decoded more than SaveRam holds", "decode");
  for (size_t i = produced; i < kSaveRamSize; i++) {
    if (ram[i] != 0) FuzzFail("bytes after the decoded part are not zero", "decode");
  }

  std::unique_ptr<u8[]> encoded(new u8[kMaxSaveFileSize]);
  size_t encodedSize = EncodeSaveRam(ram.get(), encoded.get());
  if (encodedSize > kMaxSaveFileSize) FuzzFail("encoding longer than the maximum", "encode");
  std::unique_ptr<u8[]> again(new u8[kSaveRamSize]);
  if (DecodeSaveRam(encoded.get(), encodedSize, again.get()) != kSaveRamSize ||
      std::memcmp(again.get(), ram.get(), kSaveRamSize) != 0) {
    FuzzFail("encoding does not decode to the same SaveRam", "round trip");
  }

  // The same bytes as the save file of a battery cartridge. A damaged save
  // leaves its backup beside it at the store: the folder starts empty for
  // every input, so backups of earlier inputs never use up the names.
  const std::string image = Dir() + "/game.nes";
  const std::string save = Dir() + "/game.srm";
  for (const auto& entry : std::filesystem::directory_iterator(Dir())) std::filesystem::remove(entry.path());
  WriteAll(save, data, size);
  HasBattery = 2;
  CartridgePath = image;
  std::memset(SaveRam, 0x5A, kSaveRamSize);
  if (LoadSaveRam() != 0) FuzzFail("an existing save file did not load", "LoadSaveRam");
  if (!SaveFileInUse) FuzzFail("battery cartridge not marked for saving", "LoadSaveRam");
  if (size == 0) {
    for (u8 b : SaveRam) {
      if (b != 0x5A) FuzzFail("an empty file changed SaveRam", "LoadSaveRam");
    }
  } else if (std::memcmp(SaveRam, ram.get(), kSaveRamSize) != 0) {
    FuzzFail("file load differs from the decode in memory", "LoadSaveRam");
  }

  // Store and load once more: the file written is the one read back.
  std::memcpy(again.get(), SaveRam, kSaveRamSize);
  if (StoreSaveRam() != 0) FuzzFail("store failed", "StoreSaveRam");
  std::memset(SaveRam, 0, kSaveRamSize);
  if (LoadSaveRam() != 0 || std::memcmp(SaveRam, again.get(), kSaveRamSize) != 0) {
    FuzzFail("stored save does not load back", "StoreSaveRam");
  }
  return 0;
}
