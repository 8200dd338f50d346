#include "core/cheats.h"

#include <algorithm>

u8 CheatWindows;
u32 ProgramFetchSpan[4] = {0x2000 - 2, 0x2000 - 2, 0x2000 - 2, 0x2000 - 2};

namespace {

CheatCode Active[kMaxCheats];
int ActiveCount;

// The letters in the order of their four-bit values.
constexpr std::string_view kLetters = "APZLGITYEOXUKSVN";

int LetterValue(char c) {
  if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  const size_t at = kLetters.find(c);
  return at == std::string_view::npos ? -1 : int(at);
}

}  // namespace

bool DecodeCheat(std::string_view text, CheatCode* out) {
  if (text.size() != 6 && text.size() != 8) return false;
  int n[8] = {};
  for (size_t i = 0; i < text.size(); i++) {
    n[i] = LetterValue(text[i]);
    if (n[i] < 0) return false;
  }
  // The third letter's high bit only tells the device the code's length; it
  // is no part of the address.
  const unsigned address = 0x8000 | ((n[3] & 7) << 12) | ((n[5] & 7) << 8) | ((n[4] & 8) << 8) |
                           ((n[2] & 7) << 4) | ((n[1] & 8) << 4) | (n[4] & 7) | (n[3] & 8);
  const bool eight = text.size() == 8;
  const unsigned value = ((n[1] & 7) << 4) | ((n[0] & 8) << 4) | (n[0] & 7) | ((eight ? n[7] : n[5]) & 8);
  const unsigned compare = ((n[7] & 7) << 4) | ((n[6] & 8) << 4) | (n[6] & 7) | (n[5] & 8);
  *out = {u16(address), u8(value), eight ? u8(compare) : u8(0), eight};
  return true;
}

void SetActiveCheats(std::span<const CheatCode> codes) {
  ActiveCount = int(std::min<size_t>(codes.size(), kMaxCheats));
  CheatWindows = 0;
  for (int i = 0; i < ActiveCount; i++) {
    Active[i] = codes[size_t(i)];
    CheatWindows = u8(CheatWindows | (1 << ((Active[i].address >> 13) & 3)));
  }
  for (int w = 0; w < 4; w++) ProgramFetchSpan[w] = (CheatWindows >> w) & 1 ? 0 : 0x2000 - 2;
}

void ClearCheats() { SetActiveCheats({}); }

u8 CheatRead(u16 address, u8 value) {
  for (int i = 0; i < ActiveCount; i++) {
    const CheatCode& c = Active[i];
    if (c.address == address && (!c.has_compare || c.compare == value)) return c.value;
  }
  return value;
}
