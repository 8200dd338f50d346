// HKEY_CURRENT_USER in a text file in the registry-export format:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Corvane2003]
//   "FrameSkip"=dword:00000000
//
// The file is outside input: lines are parsed within fixed bounds, a line
// that does not parse is skipped on its own, and the file is replaced
// atomically (temporary file, then rename) whenever a handle through which
// something was changed is closed. The store is read from the file again
// whenever a key is opened while no other handle is open.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>

#include "base/atomic_file.h"
#include "platform/platform.h"

// Keeps registry keys and values in memory and serves the Reg* calls from them. OpenLocked loads
// the file through ParseLocked when no handle is open, then hands out a RegistryKey that holds a
// path, not a pointer into the store. Queries and writes look the key up by that path each time,
// so all handles share one state. RegCloseKey sends changes back through ExportLocked and
// WriteFileLocked. The store helpers and the functions ending in Locked need storeMutex held by
// the caller, and they must not lock it again.
struct RegistryKey {
  std::string path;  // below HKEY_CURRENT_USER, components joined by '\'
  bool root = false;
  // Set when this handle created its key or wrote a value; RegCloseKey writes the file only if it
  // is set.
  bool dirty = false;
};

namespace {

constexpr size_t kMaxFileSize = 1 << 20;
constexpr size_t kMaxLine = 16384;
constexpr size_t kMaxName = 255;
constexpr size_t kMaxKeyPath = 512;
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kRootName = "HKEY_CURRENT_USER";

struct Value {
  std::string name;
  std::uint32_t type;
  std::vector<std::uint8_t> data;
};

struct Key {
  std::string path;
  std::vector<Value> values;
};

RegistryKey rootKey{"", true, false};

std::mutex storeMutex;
std::deque<Key> store;  // a deque: pointers to keys stay valid as keys are added
// Handles handed out and not yet closed. A reload happens only at zero, so it cannot discard
// changes an open handle still has to write.
int openHandles = 0;
int writeCount = 0;

// Folds ASCII letters only, so name matching does not depend on the locale.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string Lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

// A key path: components of 1-255 printable characters without '\'.
bool ValidKeyPath(std::string_view path) {
  if (path.empty() || path.size() > kMaxKeyPath) return false;
  size_t length = 0;
  for (char c : path) {
    if (c == '\\') {
      // Refuses a leading or doubled '\'; the length test after the loop catches a trailing one.
      if (length == 0) return false;
      length = 0;
      continue;
    }
    // Without the cast, bytes above 0x7F would be negative where char is signed and be refused as
    // control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    if (++length > kMaxName) return false;
  }
  return length > 0;
}

// An empty name is valid and means the key's default value. Control characters are refused because
// a line break in a name would split its line in the file.
bool ValidValueName(std::string_view name) {
  if (name.size() > kMaxName) return false;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

Key* FindKey(std::string_view path) {
  for (auto& k : store) {
    if (SameName(k.path, path)) return &k;
  }
  return nullptr;
}

// Finds or creates the key. For Software\Corvane2003 the loop first makes sure Software exists,
// then the full path is looked up and added if absent. The path must already have passed
// ValidKeyPath.
Key& MakeKey(const std::string& path) {
  // Parents first, as the registry has them.
  for (size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1)) {
    std::string parent = path.substr(0, at);
    if (!FindKey(parent)) store.push_back({parent, {}});
  }
  if (Key* k = FindKey(path)) return *k;
  store.push_back({path, {}});
  return store.back();
}

// A repeated name replaces type and data in place, so the last one in a file wins while the first
// spelling and position stay.
void SetValue(Key& key, const std::string& name, std::uint32_t type,
              std::vector<std::uint8_t> data) {
  for (auto& v : key.values) {
    if (SameName(v.name, name)) {
      v.type = type;
      v.data = std::move(data);
      return;
    }
  }
  key.values.push_back({name, type, std::move(data)});
}

// ---- Parsing ------------------------------------------------------------------------
struct Cursor {
  std::string_view s;
  size_t at = 0;
  bool Done() const { return at >= s.size(); }
  char Peek() const { return Done() ? '\0' : s[at]; }
  void SkipSpace() {
    while (!Done() && (s[at] == ' ' || s[at] == '\t')) at++;
  }
  bool Take(std::string_view word) {
    if (s.substr(at, word.size()) != word) return false;
    at += word.size();
    return true;
  }
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A quoted string with \\ and \" escapes; the cursor stands on the quote.
bool ParseQuoted(Cursor& c, std::string* out, size_t limit) {
  if (c.Peek() != '"') return false;
  c.at++;
  out->clear();
  while (!c.Done()) {
    char ch = c.s[c.at++];
    if (ch == '"') return true;
    if (ch == '\\') {
      if (c.Done()) return false;
      ch = c.s[c.at++];
      if (ch != '\\' && ch != '"') return false;
    }
    if (out->size() >= limit) return false;
    out->push_back(ch);
  }
  return false;
}

// Reads comma-separated digit pairs to the end of the line. Nothing at all is valid empty data,
// but a trailing comma fails because another pair must follow it.
bool ParseHexBytes(Cursor& c, std::vector<std::uint8_t>* out) {
  out->clear();
  c.SkipSpace();
  if (c.Done()) return true;
  for (;;) {
    c.SkipSpace();
    if (c.at + 2 > c.s.size()) return false;
    int hi = HexDigit(c.s[c.at]), lo = HexDigit(c.s[c.at + 1]);
    if (hi < 0 || lo < 0) return false;
    if (out->size() >= kMaxRegistryValueSize) return false;
    out->push_back(std::uint8_t(hi * 16 + lo));
    c.at += 2;
    c.SkipSpace();
    if (c.Done()) return true;
    if (c.Peek() != ',') return false;
    c.at++;
  }
}

bool ParseData(Cursor& c, std::uint32_t* type, std::vector<std::uint8_t>* data) {
  if (c.Peek() == '"') {
    std::string text;
    // Leaves room for the zero byte appended below.
    if (!ParseQuoted(c, &text, kMaxRegistryValueSize - 1)) return false;
    c.SkipSpace();
    if (!c.Done()) return false;
    *type = REG_SZ;
    data->assign(text.begin(), text.end());
    data->push_back(0);
    return true;
  }
  // dword:00000102 is stored as the bytes 02 01 00 00, lowest first.
  if (c.Take("dword:")) {
    size_t digits = 0;
    std::uint32_t v = 0;
    while (!c.Done() && HexDigit(c.Peek()) >= 0) {
      // Eight digits fill 32 bits; a ninth is refused, even after leading zeros.
      if (++digits > 8) return false;
      v = v * 16 + std::uint32_t(HexDigit(c.s[c.at++]));
    }
    c.SkipSpace();
    if (digits == 0 || !c.Done()) return false;
    *type = REG_DWORD;
    *data = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    return true;
  }
  if (c.Take("hex:")) {
    *type = REG_BINARY;
    return ParseHexBytes(c, data);
  }
  if (c.Take("hex(")) {
    size_t digits = 0;
    std::uint32_t t = 0;
    while (!c.Done() && HexDigit(c.Peek()) >= 0) {
      if (++digits > 8) return false;
      t = t * 16 + std::uint32_t(HexDigit(c.s[c.at++]));
    }
    if (digits == 0 || !c.Take("):")) return false;
    *type = t;
    return ParseHexBytes(c, data);
  }
  return false;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// ---- Writing -----------------------------------------------------------------------
std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// Tells whether the quoted form can hold the data exactly. ParseData appends one zero byte to a
// quoted string, so the data must end in a zero and have no other.
bool PlainString(const std::vector<std::uint8_t>& data) {
  if (data.empty() || data.back() != 0) return false;
  for (size_t i = 0; i + 1 < data.size(); i++) {
    if (data[i] < 0x20 || data[i] == 0x7F) return false;
  }
  return true;
}

// Uses the short dword and quoted forms only where they keep every byte, and hex otherwise. Keys
// are sorted by path without regard to case, so creation order does not show; values keep their
// order.
std::string ExportLocked() {
  std::vector<const Key*> keys;
  for (const auto& k : store) keys.push_back(&k);
  std::sort(keys.begin(), keys.end(),
            [](const Key* a, const Key* b) { return Lowered(a->path) < Lowered(b->path); });
  std::string out(kHeader);
  out += "\n\n";
  char buffer[32];
  for (const Key* k : keys) {
    out += "[";
    out += kRootName;
    out += "\\" + k->path + "]\n";
    for (const auto& v : k->values) {
      out += v.name.empty() ? std::string("@") : Quote(v.name);
      out += "=";
      if (v.type == REG_DWORD && v.data.size() == 4) {
        std::uint32_t d = std::uint32_t(v.data[0]) | std::uint32_t(v.data[1]) << 8 |
                          std::uint32_t(v.data[2]) << 16 | std::uint32_t(v.data[3]) << 24;
        std::snprintf(buffer, sizeof buffer, "dword:%08x", d);
        out += buffer;
      } else if (v.type == REG_SZ && PlainString(v.data)) {
        out += Quote(std::string_view(reinterpret_cast<const char*>(v.data.data()),
                                      v.data.size() - 1));
      } else {
        if (v.type == REG_BINARY) {
          out += "hex:";
        } else {
          std::snprintf(buffer, sizeof buffer, "hex(%x):", v.type);
          out += buffer;
        }
        for (size_t i = 0; i < v.data.size(); i++) {
          std::snprintf(buffer, sizeof buffer, i ? ",%02x" : "%02x", v.data[i]);
          out += buffer;
        }
      }
      out += "\n";
    }
    out += "\n";
  }
  return out;
}

// Replaces the store with the parsed text and returns how many logical lines were skipped as
// unusable. Blank lines, comments, headers and deletions are not counted.
int ParseLocked(std::string_view text) {
  store.clear();
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int skipped = 0;
  Key* current = nullptr;
  size_t at = 0;
  std::string logical;
  while (at < text.size()) {
    // One logical line: physical lines joined where one ends with '\'.
    logical.clear();
    bool tooLong = false;
    for (;;) {
      size_t end = text.find('\n', at);
      if (end == std::string_view::npos) end = text.size();
      std::string_view physical = Trim(text.substr(at, end - at));
      at = end + 1;
      if (!tooLong && logical.size() + physical.size() <= kMaxLine) {
        logical += physical;
      } else {
        tooLong = true;
      }
      bool continues = !physical.empty() && physical.back() == '\\' && at < text.size();
      if (!continues) break;
      if (!tooLong) logical.pop_back();
    }
    // The loop above has already consumed the continued pieces, so the tail of an overlong line is
    // not parsed as separate lines.
    if (tooLong) {
      skipped++;
      continue;
    }
    std::string_view line = Trim(logical);
    if (line.empty() || line.front() == ';') continue;
    if (line == kHeader || line == "REGEDIT4") continue;
    if (line.find('\0') != std::string_view::npos) {
      skipped++;
      continue;
    }
    if (line.front() == '[') {
      // Cleared first, so values below a refused or deleted section are not added to the previous
      // key.
      current = nullptr;
      if (line.back() != ']' || line.size() < 2) {
        skipped++;
        continue;
      }
      std::string_view path = line.substr(1, line.size() - 2);
      if (!path.empty() && path.front() == '-') continue;  // a deleted key: nothing to keep
      // The length test must come first to keep the separator index in bounds; it also refuses the
      // root alone, with or without a final '\'.
      if (path.size() <= kRootName.size() + 1 || !SameName(path.substr(0, kRootName.size()), kRootName) ||
          path[kRootName.size()] != '\\' || !ValidKeyPath(path.substr(kRootName.size() + 1))) {
        skipped++;
        continue;
      }
      current = &MakeKey(std::string(path.substr(kRootName.size() + 1)));
      continue;
    }
    if (line.front() == '"' || line.front() == '@') {
      Cursor c{line};
      std::string name;
      if (c.Peek() == '@') {
        c.at++;
      } else if (!ParseQuoted(c, &name, kMaxName) || !ValidValueName(name)) {
        skipped++;
        continue;
      }
      c.SkipSpace();
      if (!c.Take("=")) {
        skipped++;
        continue;
      }
      c.SkipSpace();
      if (c.Peek() == '-') continue;  // a deleted value
      std::uint32_t type = 0;
      std::vector<std::uint8_t> data;
      if (!ParseData(c, &type, &data) || !current) {
        skipped++;
        continue;
      }
      SetValue(*current, name, type, std::move(data));
      continue;
    }
    skipped++;
  }
  return skipped;
}

// Leaves the store empty when there is no path or reading fails. Without a path, settings
// therefore last only while some handle stays open.
void LoadFileLocked() {
  store.clear();
  std::string path = RegistryFilePath();
  if (path.empty()) return;
  // Read without waiting: a pipe or a device at the path is not a settings
  // file and must not hang the start-up. A file past the limit is read as
  // far as the limit.
  std::vector<std::uint8_t> bytes;
  int why = ReadWholeFile(path, kMaxFileSize, bytes);
  if (why != 0 && why != EFBIG) return;
  ParseLocked(std::string(bytes.begin(), bytes.end()));
}

// Having nowhere to write counts as success, so closing a changed key then reports no error.
// writeCount rises only after a completed write.
bool WriteFileLocked() {
  std::string path = RegistryFilePath();
  if (path.empty()) return true;  // in memory only
  std::string error;
  if (!MakeFolders(FolderOf(path), error)) return false;
  std::string text = ExportLocked();
  // Through a link to the file the link names; stale temporary files of
  // killed runs are cleared on the way.
  if (!WriteFileAtomically(path, text.data(), text.size(), 0600, error)) return false;
  writeCount++;
  return true;
}

long OpenLocked(HKEY parent, const char* subKey, bool create, HKEY* result,
                std::uint32_t* disposition) {
  if (!parent || !result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::string path = parent->path;
  if (subKey && *subKey) {
    if (!path.empty()) path += "\\";
    path += subKey;
  }
  // Only the bare root gives the parameter error; a malformed path is reported like a missing key.
  if (!ValidKeyPath(path)) return parent->root && path.empty() ? ERROR_INVALID_PARAMETER
                                                               : ERROR_FILE_NOT_FOUND;
  // Must come before FindKey, because loading clears the store and would invalidate the pointer.
  if (openHandles == 0) LoadFileLocked();
  Key* key = FindKey(path);
  bool created = false;
  if (!key) {
    if (!create) return ERROR_FILE_NOT_FOUND;
    MakeKey(path);
    created = true;
  }
  // 1 reports a new key, 2 an existing one. A new key's handle starts dirty, so the key is written
  // even if no value is set.
  if (disposition) *disposition = created ? 1 : 2;
  *result = new RegistryKey{path, false, created};
  openHandles++;
  return ERROR_SUCCESS;
}

}  // namespace

const HKEY HKEY_CURRENT_USER = &rootKey;

// Only absolute directories count, so a relative XDG_CONFIG_HOME falls back to HOME. An empty
// result makes loading and writing skip the file.
std::string RegistryFilePath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (config && config[0] == '/') {
    base = config;
  } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    base = std::string(home) + "/.config";
  } else {
    return "";
  }
  return base + "/corvane/registry.reg";
}

long RegOpenKeyEx(HKEY parent, const char* subKey, std::uint32_t, std::uint32_t, HKEY* result) {
  std::lock_guard lock(storeMutex);
  return OpenLocked(parent, subKey, false, result, nullptr);
}

long RegCreateKeyEx(HKEY parent, const char* subKey, std::uint32_t, const char*, std::uint32_t,
                    std::uint32_t, HKEY* result, std::uint32_t* disposition) {
  std::lock_guard lock(storeMutex);
  return OpenLocked(parent, subKey, true, result, disposition);
}

// Null data asks for the size alone, and a null size only for the type or existence. With 4 bytes
// stored and *size at 3, nothing is copied, *size becomes 4 and ERROR_MORE_DATA is returned.
long RegQueryValueEx(HKEY key, const char* name, std::uint32_t* type, void* data,
                     std::uint32_t* size) {
  if (!key || key->root) return ERROR_INVALID_HANDLE;
  if (data && !size) return ERROR_INVALID_PARAMETER;
  std::lock_guard lock(storeMutex);
  Key* k = FindKey(key->path);
  if (!k) return ERROR_FILE_NOT_FOUND;
  std::string_view wanted = name ? name : "";
  for (const auto& v : k->values) {
    if (!SameName(v.name, wanted)) continue;
    if (type) *type = v.type;
    if (!size) return ERROR_SUCCESS;
    std::uint32_t needed = std::uint32_t(v.data.size());
    if (data && *size < needed) {
      *size = needed;
      return ERROR_MORE_DATA;
    }
    if (data && needed) std::memcpy(data, v.data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
  }
  return ERROR_FILE_NOT_FOUND;
}

// Copies the bytes into the store, where other handles see them at once; the file is not touched
// here. The data is not checked against the type, and a null name means the default value.
long RegSetValueEx(HKEY key, const char* name, std::uint32_t, std::uint32_t type,
                   const void* data, std::uint32_t size) {
  if (!key || key->root) return ERROR_INVALID_HANDLE;
  std::string valueName = name ? name : "";
  if (!ValidValueName(valueName) || size > kMaxRegistryValueSize || (size && !data)) {
    return ERROR_INVALID_PARAMETER;
  }
  std::lock_guard lock(storeMutex);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // MakeKey rather than FindKey, so the key comes back if RegistryParse has replaced the store
  // since the open.
  SetValue(MakeKey(key->path), valueName, type,
           std::vector<std::uint8_t>(bytes, bytes + size));
  key->dirty = true;
  return ERROR_SUCCESS;
}

// The handle is freed even when writing fails, so it must not be closed again after
// ERROR_WRITE_FAULT. The write covers the whole store, including changes made through handles
// still open.
long RegCloseKey(HKEY key) {
  if (!key) return ERROR_INVALID_HANDLE;
  if (key->root) return ERROR_SUCCESS;
  std::lock_guard lock(storeMutex);
  bool ok = !key->dirty || WriteFileLocked();
  delete key;
  openHandles--;
  return ok ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

// Changes memory only. The next open made while no handle is open loads the file over this
// content.
int RegistryParse(const std::string& text) {
  std::lock_guard lock(storeMutex);
  return ParseLocked(text);
}

std::string RegistryExport() {
  std::lock_guard lock(storeMutex);
  return ExportLocked();
}

int RegistryWriteCount() {
  std::lock_guard lock(storeMutex);
  return writeCount;
}
