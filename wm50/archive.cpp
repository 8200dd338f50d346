// Cartridges kept in archives, read with libarchive: a zip (its first .nes
// file) or a gzipped image.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "wm50/app.h"

namespace {

bool EndsWithNes(const char* name) {
  size_t n = name ? std::strlen(name) : 0;
  return n >= 4 && strcasecmp(name + n - 4, ".nes") == 0;
}

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;

}  // namespace

bool IsCartridgeArchive(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  unsigned char magic[4] = {};
  ssize_t got = read(fd, magic, sizeof magic);
  close(fd);
  if (got >= 4 && std::memcmp(magic, "PK\x03\x04", 4) == 0) return true;
  return got >= 2 && magic[0] == 0x1F && magic[1] == 0x8B;
}

bool ReadCartridgeFromArchive(const std::string& path, std::vector<u8>& image,
                              std::string& error) {
  image.clear();
  Reader reader(archive_read_new(), archive_read_free);
  if (!reader) {
    error = "out of memory";
    return false;
  }
  archive* a = reader.get();
  archive_read_support_filter_gzip(a);
  archive_read_support_format_zip(a);
  // A gzipped image is one stream without names: the raw format.
  archive_read_support_format_raw(a);
  if (archive_read_open_filename(a, path.c_str(), 64 * 1024) != ARCHIVE_OK) {
    error = archive_error_string(a) ? archive_error_string(a) : "not an archive";
    return false;
  }
  archive_entry* entry = nullptr;
  for (;;) {
    int r = archive_read_next_header(a, &entry);
    if (r == ARCHIVE_EOF) {
      error = "no .nes file in the archive";
      return false;
    }
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      error = archive_error_string(a) ? archive_error_string(a) : "damaged archive";
      return false;
    }
    bool raw = archive_format(a) == ARCHIVE_FORMAT_RAW;
    if (raw || (archive_entry_filetype(entry) == AE_IFREG &&
                EndsWithNes(archive_entry_pathname(entry)))) {
      break;
    }
  }
  if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > la_int64_t(kMaxArchivedImage)) {
    error = "the cartridge in the archive is too large";
    return false;
  }
  u8 block[64 * 1024];
  for (;;) {
    la_ssize_t n = archive_read_data(a, block, sizeof block);
    if (n == 0) break;
    if (n < 0) {
      error = archive_error_string(a) ? archive_error_string(a) : "damaged archive";
      image.clear();
      return false;
    }
    if (image.size() + size_t(n) > kMaxArchivedImage) {
      error = "the cartridge in the archive is too large";
      image.clear();
      return false;
    }
    image.insert(image.end(), block, block + n);
  }
  return true;
}
