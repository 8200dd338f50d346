// Cartridges in archives: a zip's first .nes file and a gzipped image open
// as the cartridge, with the save beside the archive; archives that hold no
// cartridge are refused in one box.
#include <filesystem>

#include "core/savefile.h"
#include "tests/wm50/app_fixture.h"

namespace {

u32 Crc32(const std::vector<u8>& data) {
  u32 crc = 0xFFFFFFFFu;
  for (u8 b : data) {
    crc ^= b;
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

void Put16(std::vector<u8>& out, u32 v) {
  out.push_back(u8(v));
  out.push_back(u8(v >> 8));
}
void Put32(std::vector<u8>& out, u32 v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// A zip of stored (uncompressed) files, in order.
std::vector<u8> Zip(const std::vector<std::pair<std::string, std::vector<u8>>>& files) {
  std::vector<u8> out, central;
  for (const auto& [name, data] : files) {
    u32 offset = u32(out.size()), crc = Crc32(data);
    auto header = [&](std::vector<u8>& h, bool isCentral) {
      Put32(h, isCentral ? 0x02014B50 : 0x04034B50);
      if (isCentral) Put16(h, 20);  // made by
      Put16(h, 20);                 // needed
      Put16(h, 0);                  // flags
      Put16(h, 0);                  // stored
      Put32(h, 0);                  // time and date
      Put32(h, crc);
      Put32(h, u32(data.size()));
      Put32(h, u32(data.size()));
      Put16(h, u32(name.size()));
      Put16(h, 0);  // extra
      if (isCentral) {
        Put16(h, 0);  // comment
        Put16(h, 0);  // disk
        Put16(h, 0);  // internal attributes
        Put32(h, 0);  // external attributes
        Put32(h, offset);
      }
      h.insert(h.end(), name.begin(), name.end());
    };
    header(out, false);
    out.insert(out.end(), data.begin(), data.end());
    header(central, true);
  }
  u32 centralOffset = u32(out.size());
  out.insert(out.end(), central.begin(), central.end());
  Put32(out, 0x06054B50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, u32(files.size()));
  Put16(out, u32(files.size()));
  Put32(out, u32(central.size()));
  Put32(out, centralOffset);
  Put16(out, 0);
  return out;
}

// A gzip stream of stored deflate blocks.
std::vector<u8> Gzip(const std::vector<u8>& data) {
  std::vector<u8> out = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3};
  size_t pos = 0;
  do {
    size_t n = std::min<size_t>(65535, data.size() - pos);
    out.push_back(pos + n == data.size() ? 1 : 0);  // last block?, stored
    Put16(out, u32(n));
    Put16(out, u32(~n & 0xFFFF));
    out.insert(out.end(), data.begin() + long(pos), data.begin() + long(pos + n));
    pos += n;
  } while (pos < data.size());
  Put32(out, Crc32(data));
  Put32(out, u32(data.size()));
  return out;
}

class ArchiveTest : public AppTest {
 protected:
  std::vector<u8> Image(bool battery = false) {
    CartSpec shape;
    shape.battery = battery;
    CartImage image = MakeCart(shape);
    image.PutAtCpu(0x8000, {0x4C, 0x00, 0x80});
    image.SetVectors(0x8000, 0x8000, 0x8000);
    return image.bytes;
  }
  std::string Write(const std::string& name, const std::vector<u8>& bytes) {
    std::string path = dir_ + "/" + name;
    WriteFile(path, bytes);
    return path;
  }
};

TEST_F(ArchiveTest, AZipsFirstCartridgeAndAGzippedImageOpenWithTheSaveBesideTheArchive) {
  std::vector<u8> image = Image(true);
  std::vector<u8> other = Image();
  other[16] ^= 0xFF;  // a second cartridge, not the first one
  std::string text = "not a cartridge";
  const std::pair<std::string, std::vector<u8>> cases[] = {
      {"game.zip", Zip({{"readme.txt", std::vector<u8>(text.begin(), text.end())},
                        {"roms/GAME.NES", image},
                        {"other.nes", other}})},
      {"game2.nes.gz", Gzip(image)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    UseHeadlessBackend();
    std::string path = Write(name, bytes);
    StartOn(path);
    EXPECT_EQ(headless::WindowTitle(MainWindow), "Corvane - " + name);
    EXPECT_EQ(PrgRomSize(), 32768u);
    EXPECT_EQ(PrgRom[0], image[16]);  // the first cartridge's program
    EXPECT_TRUE(headless::Boxes().empty());
    StopEmulation();
    std::string save = SaveFilePath(path.c_str());
    EXPECT_EQ(std::filesystem::path(save).parent_path(), std::filesystem::path(dir_));
    EXPECT_TRUE(std::filesystem::exists(save)) << save;
    // A second start handing the archive over takes it too.
    UseHeadlessBackend();
    headless::SetSecondInstance(true);
    EXPECT_EQ(PlatformRunApplication(path, AppStartup, AppHandOver), 0);
  }
}

TEST_F(ArchiveTest, AnArchiveWithoutACartridgeIsRefusedInOneBox) {
  std::vector<u8> zip = Zip({{"readme.txt", {'h', 'i'}}, {"game.nes.bak", Image()}});
  std::vector<u8> cut = Zip({{"game.nes", Image()}});
  cut.resize(cut.size() / 2);
  std::vector<u8> badGzip = Gzip(Image());
  badGzip.resize(40);
  const std::pair<std::string, std::vector<u8>> cases[] = {
      {"nothing.zip", zip}, {"cut.zip", cut}, {"cut.gz", badGzip}};
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    UseHeadlessBackend();
    std::string path = Write(name, bytes);
    EXPECT_FALSE(AppStartup(path));
    auto boxes = headless::Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind("未対応のファイルです\n" + path + ": ", 0), 0u) << boxes[0].text;
    EXPECT_EQ(StartupExitStatus(), 1);
    UseHeadlessBackend();
    headless::SetSecondInstance(true);
    EXPECT_EQ(PlatformRunApplication(path, AppStartup, AppHandOver), 1);
  }
  EXPECT_EQ(headless::Boxes().size(), 0u);
}

}  // namespace
