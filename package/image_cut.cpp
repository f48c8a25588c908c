#include "package/image_cut.h"

#include <string.h>

#include "package/embedded_frame.h"
#include "text/byte_reader.h"

namespace {

constexpr uint32_t kPe32Magic = 0x10B;
constexpr uint32_t kPe32PlusMagic = 0x20B;
constexpr uint32_t kSecurityEntry = 4;

void clear32(uint8_t* at) { memset(at, 0, 4); }

}  // namespace

bool clear_image_signature(uint8_t* headers, size_t headers_size) {
  const ByteReader reader(headers, headers_size);
  if (headers_size < 64 || headers[0] != 'M' || headers[1] != 'Z') return false;
  uint32_t pe = 0, optional_size = 0, magic = 0;
  if (!reader.le32(0x3C, &pe) || !reader.holds(pe, 24) || memcmp(headers + pe, "PE\0\0", 4) != 0) return false;
  if (!reader.le16(pe + 20ull, &optional_size)) return false;
  const uint64_t optional = pe + 24ull;
  if (!reader.holds(optional, optional_size) || !reader.le16(optional, &magic)) return false;
  // The two layouts differ in the width of the fields before the directories.
  uint64_t count_field = 0;
  if (magic == kPe32Magic) {
    count_field = 92;
  } else if (magic == kPe32PlusMagic) {
    count_field = 108;
  } else {
    return false;
  }
  // CheckSum sits at the same offset in both.
  if (optional_size < 68) return false;
  uint32_t directory_count = 0;
  const uint64_t entry = count_field + 4 + 8ull * kSecurityEntry;
  const bool has_entry = optional_size >= count_field + 4 && reader.le32(optional + count_field, &directory_count) &&
                         directory_count > kSecurityEntry && entry + 8 <= optional_size;
  clear32(headers + optional + 64);
  if (has_entry) {
    clear32(headers + optional + entry);
    clear32(headers + optional + entry + 4);
  }
  return true;
}

int64_t cut_unsigned_image(uint8_t* file, size_t size) {
  const int64_t end = pe_image_end(file, size);
  if (end < 0) return -1;
  // The image holds its headers whole (pe_image_end says so), so a header that does not
  // parse here is a damaged one: refused like a file that is no PE file.
  if (!clear_image_signature(file, static_cast<size_t>(end))) return -1;
  return end;
}
