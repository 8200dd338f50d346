// The boards' state records (mappers/mapper.h BoardStateView): registered by
// every Init through the preamble, and for the boards with a Remap, enough to
// rebuild the windows: a record copied after a run of register writes and put
// back into the freshly loaded board gives the same windows again.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cpu/bus.h"
#include "mappers/mapper.h"
#include "tests/support/board_kit.h"

namespace {

CartSpec Shape(int mapper) { return {.mapper = mapper, .prg_count = 8, .chr_count = 16}; }
// The same board with pattern RAM instead of pattern ROM.
CartSpec RamShape(int mapper) { return {.mapper = mapper, .prg_count = 16, .chr_count = 0}; }

// The windows as bank numbers (a reload makes new image buffers, so the
// pointers themselves differ).
struct Windows {
  int prg[4];
  int sram;
  int ppu[16];
  u8 mirror;
};

Windows Capture() {
  Windows w;
  for (int i = 0; i < 4; i++) w.prg[i] = DescribePrgWindow(PrgWindow[i]);
  w.sram = DescribePrgWindow(SramWindow);
  for (int i = 0; i < 16; i++) w.ppu[i] = DescribePpuWindow(PpuBank[i]);
  w.mirror = MirrorMode;
  return w;
}

std::vector<std::vector<u8>> CopyRecord() {
  std::vector<std::vector<u8>> copy;
  for (const BoardStateRegion& r : BoardState.regions) {
    const u8* p = static_cast<const u8*>(r.data);
    copy.emplace_back(p, p + r.size);
  }
  return copy;
}

void PutRecord(const std::vector<std::vector<u8>>& copy) {
  for (size_t i = 0; i < copy.size(); i++) {
    if (!copy[i].empty()) std::memcpy(BoardState.regions[i].data, copy[i].data(), copy[i].size());
  }
}

TEST(BoardState, EveryInitRegistersItsOwnRecord) {
  int withRecord = 0;
  for (const MapperEntry* e = MapperTable; e->number != -1; e++) {
    SCOPED_TRACE(e->number);
    // A board with a record first, so that a stale one would show.
    ASSERT_EQ(LoadCart(MakeCart(Shape(4))), 0);
    const void* mapper4 = BoardState.regions[0].data;
    ASSERT_NE(mapper4, nullptr);
    ASSERT_EQ(LoadCart(MakeCart(Shape(e->number))), 0);
    bool ended = false;
    for (const BoardStateRegion& r : BoardState.regions) {
      if (!r.data) {
        ended = true;
        EXPECT_EQ(r.size, 0u);
        continue;
      }
      EXPECT_FALSE(ended) << "regions follow each other";
      EXPECT_GT(r.size, 0u);
      // Only the board's own record: not the one mapper 4 left.
      if (e->number != 4) {
        EXPECT_NE(r.data, mapper4);
      }
    }
    if (BoardState.regions[0].data) withRecord++;
  }
  EXPECT_GT(withRecord, 70);
}

TEST(BoardState, RemapRebuildsTheWindowsFromTheRecord) {
  int boards = 0;
  for (const MapperEntry* e = MapperTable; e->number != -1; e++) {
    ASSERT_EQ(LoadCart(MakeCart(Shape(e->number))), 0);
    if (!BoardState.Remap) continue;
    boards++;
    for (u32 seed = 1; seed <= 8; seed++) {
      SCOPED_TRACE(testing::Message() << "mapper " << e->number << " seed " << seed);
      const CartSpec cart = seed % 2 ? Shape(e->number) : RamShape(e->number);
      ASSERT_EQ(LoadCart(MakeCart(cart)), 0);
      u32 r = seed * 2654435761u;
      auto next = [&r] {
        r ^= r << 13;
        r ^= r >> 17;
        r ^= r << 5;
        return r;
      };
      // Half the writes at the usual register addresses of the boards, so
      // that narrow register windows are hit too.
      const std::vector<u16>& registers = SweepAddresses();
      for (int i = 0; i < 600; i++) {
        const u16 address = (i & 1) ? registers[next() % registers.size()]
                                    : u16(0x4018 + next() % (0x10000 - 0x4018));
        BusWrite(address, u8(next()));
      }
      const Windows before = Capture();
      const auto record = CopyRecord();

      ASSERT_EQ(LoadCart(MakeCart(cart)), 0);
      PutRecord(record);
      SetMirroring(before.mirror);
      BoardState.Remap();
      const Windows after = Capture();
      for (int i = 0; i < 4; i++) EXPECT_EQ(after.prg[i], before.prg[i]) << "program window " << i;
      EXPECT_EQ(after.sram, before.sram);
      for (int i = 0; i < 16; i++) EXPECT_EQ(after.ppu[i], before.ppu[i]) << "picture window " << i;
    }
  }
  EXPECT_GE(boards, 13);
}

}  // namespace
