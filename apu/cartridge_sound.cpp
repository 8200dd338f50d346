// The queue of the cartridge chip's timed register writes, the frame render
// that plays the chip from it, and the chip's part of the machine state.
#include "apu/cartridge_sound.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "cpu/cpu.h"

CartSoundQueueRecord CartSoundQueue;
u8 CartSoundChip;
i16 CartridgeSound[kSamplesPerFrame];
u8 CartSoundWatchReads;

namespace {

const CartSoundChipOps* ChipOps(u8 chip) {
  switch (chip) {
    case kCartSoundVrc6: return &kVrc6Sound;
    case kCartSound5b: return &kSunsoft5bSound;
    case kCartSoundN163: return &kNamco163Sound;
    case kCartSoundMmc5: return &kMmc5Sound;
    case kCartSoundVrc7: return &kVrc7Sound;
    default: return nullptr;
  }
}

// Cycles since the frame's sound began, as the console's register writes
// are stamped (apu/apu.cpp), clamped to the latest stamp.
i32 CurrentStamp() {
  u64 now = CpuCycles + Clock;
  if (now < FrameStartCycles) return 0;
  return i32(std::min<u64>(now - FrameStartCycles, 0x3FFFFFFF));
}

void ApplyAll(const CartSoundChipOps& ops) {
  for (u32 k = 0; k < CartSoundQueue.count; k++) ops.apply(CartSoundQueue.records[k]);
  CartSoundQueue.count = 0;
}

}  // namespace

void SelectCartSound(u8 chip) {
  CartSoundChip = ChipOps(chip) ? chip : u8(kCartSoundNone);
  ExpansionSound = CartSoundChip != kCartSoundNone ? MixCartSound : nullptr;
  CartSoundQueue.count = 0;
  CartSoundWatchReads = 0;
  std::memset(CartridgeSound, 0, sizeof CartridgeSound);
  if (const CartSoundChipOps* ops = ChipOps(CartSoundChip)) ops->reset();
}

void QueueCartSoundWrite(u8 reg, u8 value) {
  const CartSoundChipOps* ops = ChipOps(CartSoundChip);
  if (!ops) return;
  // A full queue takes effect at once, in order: nothing is lost or stored
  // past the array.
  if (CartSoundQueue.count >= kCartSoundQueueSize) ApplyAll(*ops);
  CartSoundQueue.records[CartSoundQueue.count++] = {CurrentStamp(), reg, value};
}

void RenderCartSound() {
  const CartSoundChipOps* ops = ChipOps(CartSoundChip);
  if (!ops) return;
  const CartSoundWrite* q = CartSoundQueue.records;
  const u32 count = CartSoundQueue.count;
  u32 k = 0;
  u32 i = 0;
  while (i < kSamplesPerFrame) {
    // Before sample i, every write that falls on an earlier sample or on it
    // (StampSample, apu/apu.h: the console's channels' rule).
    while (k < count && q[k].stamp < SamplePosition(i)) ops->apply(q[k++]);
    u32 end = kSamplesPerFrame;
    if (k < count) end = std::min<u32>(end, StampSample(q[k].stamp));
    ops->run(CartridgeSound + i, end - i);
    i = end;
  }
  // Writes stamped beyond the frame still take effect.
  while (k < count) ops->apply(q[k++]);
  if (ops->frameEnd) ops->frameEnd();
  CartSoundQueue.count = 0;
}

// The console's pulse at volume 15 alone in the mix, 95.52 / (8128 / 15 +
// 100) of kMixOne, is 255 of the chips' units.
constexpr std::int64_t kMixPerUnitQ8 = std::int64_t(95.52 / (8128.0 / 15 + 100.0) * kMixOne * 256 / 255 + 0.5);

void MixCartSound(i32* out, u32 count) {
  RenderCartSound();
  for (u32 i = 0; i < count && i < kSamplesPerFrame; i++) out[i] = i32((CartridgeSound[i] * kMixPerUnitQ8) >> 8);
}

// ---- Machine state ---------------------------------------------------------------
// chip u8, state size u32, state bytes, queue count u32, records (stamp u32,
// reg u8, value u8).
size_t CartSoundStateSize() {
  const CartSoundChipOps* ops = ChipOps(CartSoundChip);
  return 1 + 4 + (ops ? ops->stateSize : 0) + 4 + size_t(CartSoundQueue.count) * 6;
}

namespace {
void Put32(u8*& p, u32 v) {
  for (int i = 0; i < 4; i++) *p++ = u8(v >> (8 * i));
}
u32 Get32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }
}  // namespace

void PutCartSoundState(u8* out) {
  const CartSoundChipOps* ops = ChipOps(CartSoundChip);
  *out++ = CartSoundChip;
  const u32 size = ops ? u32(ops->stateSize) : 0;
  Put32(out, size);
  if (size) std::memcpy(out, ops->state, size);
  out += size;
  Put32(out, CartSoundQueue.count);
  for (u32 k = 0; k < CartSoundQueue.count; k++) {
    const CartSoundWrite& w = CartSoundQueue.records[k];
    Put32(out, u32(w.stamp));
    *out++ = w.reg;
    *out++ = w.value;
  }
}

bool CheckCartSoundState(std::span<const u8> in) {
  if (in.size() < 9 || in[0] != CartSoundChip) return false;
  const CartSoundChipOps* ops = ChipOps(CartSoundChip);
  const size_t size = ops ? ops->stateSize : 0;
  if (Get32(in.data() + 1) != size || in.size() < 9 + size) return false;
  const u32 count = Get32(in.data() + 5 + size);
  if (count > kCartSoundQueueSize || in.size() != 9 + size + size_t(count) * 6) return false;
  const u8* r = in.data() + 9 + size;
  for (u32 k = 0; k < count; k++, r += 6) {
    if (Get32(r) > 0x3FFFFFFF || !ops || r[4] > ops->lastReg) return false;
  }
  return true;
}

void TakeCartSoundState(std::span<const u8> in) {
  const CartSoundChipOps* ops = ChipOps(CartSoundChip);
  const size_t size = ops ? ops->stateSize : 0;
  if (size) std::memcpy(ops->state, in.data() + 5, size);
  const u8* r = in.data() + 9 + size;
  CartSoundQueue.count = Get32(in.data() + 5 + size);
  for (u32 k = 0; k < CartSoundQueue.count; k++, r += 6) {
    CartSoundQueue.records[k] = {i32(Get32(r)), r[4], r[5]};
  }
  // The read watch follows the restored chip (the MMC5's PCM mode).
  CartSoundWatchReads = CartSoundChip == kCartSoundMmc5 && (Mmc5SoundPcmMode() & 1);
}
