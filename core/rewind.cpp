// The rewind ring (see rewind.h).
#include "core/rewind.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "core/state.h"

namespace {

// A buffer taken once, of a fixed size.
template <typename T>
struct Buffer {
  std::unique_ptr<T[]> data;
  size_t size = 0;
  bool Take(size_t n) {
    data.reset(new (std::nothrow) T[n]);
    size = data ? n : 0;
    return data != nullptr;
  }
  T& operator[](size_t i) { return data[i]; }
};

struct Ring {
  Buffer<u8> newest;    // the newest captured state, whole
  size_t stateSize = 0; // every state of one cartridge has this length
  Buffer<u8> current;   // scratch: the state being captured
  Buffer<u8> coded;     // scratch: one coded difference
  // Coded differences, oldest first, in a circular byte store.
  Buffer<u8> store;
  size_t start = 0, used = 0;
  // Length of each held difference, oldest first, in a circular list.
  Buffer<u32> lengths;
  size_t first = 0, count = 0;
  bool haveNewest = false;
};

Ring R;

// Run-length coding of a difference: pairs of (zero run, literal run), each
// length a base-128 number, the literal bytes after their length.
void PutLength(Buffer<u8>& out, size_t& at, size_t n) {
  while (n >= 0x80) {
    out[at++] = u8(n | 0x80);
    n >>= 7;
  }
  out[at++] = u8(n);
}

size_t GetLength(const u8* in, size_t& at, size_t end) {
  size_t n = 0;
  for (int shift = 0; at < end && shift < 35; shift += 7) {
    u8 b = in[at++];
    n |= size_t(b & 0x7F) << shift;
    if (!(b & 0x80)) break;
  }
  return n;
}

// Length of the run of bytes at which a and b agree, from i up to n: eight
// bytes a step (this scan is most of a capture's work, and a frame's
// differences are mostly long equal stretches), then the bytes of the word
// where they part.
size_t EqualRun(const u8* a, const u8* b, size_t i, size_t n) {
  size_t j = i;
  for (; j + 8 <= n; j += 8) {
    u64 x, y;
    std::memcpy(&x, a + j, 8);
    std::memcpy(&y, b + j, 8);
    if (x != y) return j - i + size_t(std::countr_zero(x ^ y) >> 3);
  }
  while (j < n && a[j] == b[j]) j++;
  return j - i;
}

// Codes a XOR b into R.coded; returns its length. A literal run goes on
// through short stretches of equal bytes and ends at four in a row.
size_t CodeDifference(const u8* a, const u8* b, size_t n) {
  size_t at = 0, i = 0;
  while (i < n) {
    size_t zeros = EqualRun(a, b, i, n);
    i += zeros;
    if (i == n) break;
    size_t j = i, equal = 0;
    while (j < n) {
      if (a[j] != b[j]) {
        equal = 0;
      } else if (++equal == 4) {
        break;
      }
      j++;
    }
    size_t end = j < n ? j - 3 : n - equal;
    PutLength(R.coded, at, zeros);
    PutLength(R.coded, at, end - i);
    for (; i < end; i++) R.coded[at++] = u8(a[i] ^ b[i]);
  }
  return at;
}

// Applies a coded difference to state (XOR in place).
void ApplyDifference(u8* state, size_t n, const u8* code, size_t length) {
  size_t at = 0, i = 0;
  while (at < length && i < n) {
    i += GetLength(code, at, length);
    size_t lit = GetLength(code, at, length);
    for (size_t k = 0; k < lit && at < length && i < n; k++) state[i++] ^= code[at++];
  }
}

void DropOldest() {
  size_t length = R.lengths[R.first];
  R.start = (R.start + length) % R.store.size;
  R.used -= length;
  R.first = (R.first + 1) % R.lengths.size;
  R.count--;
}

}  // namespace

int RewindReset(size_t frames, size_t budgetBytes) {
  RewindRelease();
  if (frames == 0 || budgetBytes == 0) return -1;
  size_t capacity = MachineStateCapacity();
  // A coded difference holds every differing byte, plus two lengths (at
  // most six bytes) per literal run of at least one byte and four equal
  // bytes after it.
  bool ok = R.newest.Take(capacity) && R.current.Take(capacity) && R.coded.Take(capacity * 3 + 16) &&
            R.store.Take(budgetBytes) && R.lengths.Take(frames);
  if (!ok) RewindRelease();
  return ok ? 0 : -1;
}

void RewindRelease() { R = Ring{}; }

void RewindCapture() {
  if (R.lengths.size == 0) return;
  // States in the ring never leave this process: no checksum.
  size_t n = SaveMachineState(std::span<u8>(R.current.data.get(), R.current.size), StateUse::kInMemory);
  if (n == 0) return;
  if (!R.haveNewest || n != R.stateSize) {
    // The first state (or a cartridge whose state size changed): nothing
    // older can be reached from it.
    R.start = R.used = R.first = R.count = 0;
    R.stateSize = n;
    std::swap(R.newest.data, R.current.data);
    R.haveNewest = true;
    return;
  }
  size_t length = CodeDifference(R.newest.data.get(), R.current.data.get(), n);
  if (length > R.store.size) {
    R.start = R.used = R.first = R.count = 0;
  } else {
    while (R.count > 0 && (R.used + length > R.store.size || R.count == R.lengths.size)) DropOldest();
    size_t at = (R.start + R.used) % R.store.size;
    size_t head = std::min(length, R.store.size - at);
    std::memcpy(R.store.data.get() + at, R.coded.data.get(), head);
    std::memcpy(R.store.data.get(), R.coded.data.get() + head, length - head);
    R.used += length;
    R.lengths[(R.first + R.count) % R.lengths.size] = u32(length);
    R.count++;
  }
  // The state just taken is the newest now; the old newest's buffer takes
  // the next capture.
  std::swap(R.newest.data, R.current.data);
}

int RewindStepBack() {
  if (!R.haveNewest) return -1;
  if (RestoreMachineState(std::span<const u8>(R.newest.data.get(), R.stateSize), StateUse::kInMemory) != 0) return -1;
  if (R.count == 0) {
    R.haveNewest = false;
    return 0;
  }
  // The newest difference turns the newest state into the one before it.
  size_t last = (R.first + R.count - 1) % R.lengths.size;
  size_t length = R.lengths[last];
  size_t at = (R.start + R.used - length) % R.store.size;
  size_t head = std::min(length, R.store.size - at);
  std::memcpy(R.coded.data.get(), R.store.data.get() + at, head);
  std::memcpy(R.coded.data.get() + head, R.store.data.get(), length - head);
  ApplyDifference(R.newest.data.get(), R.stateSize, R.coded.data.get(), length);
  R.used -= length;
  R.count--;
  return 0;
}

size_t RewindDepth() { return R.haveNewest ? R.count + 1 : 0; }
size_t RewindBytes() { return R.used; }
