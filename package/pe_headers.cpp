/*
 * Reads the headers once, in the constructor, which keeps the signature's offset, the section
 * count and the optional header's size; kind, optional_field, data_directory and section each work
 * from those and check every read through the ByteReader, so a status other than kOk makes them
 * report absence or false.
 */
#include "package/pe_headers.h"

#include <string.h>

namespace {

constexpr uint32_t kPe32Magic = 0x10B;
constexpr uint32_t kPe32PlusMagic = 0x20B;

}  // namespace

PeHeaders::PeHeaders(const uint8_t* bytes, uint64_t size) : bytes_(bytes, size) {
  // Without a 64-byte DOS header opening with MZ, the status stays kNotPe, its default.
  if (!bytes_.holds(0, 64) || bytes[0] != 'M' || bytes[1] != 'Z') return;
  signature_ = bytes_.le32(0x3C);
  if (!bytes_.holds(signature_, 4)) {
    status_ = PeHeadersRead::kCutShort;
    return;
  }
  if (memcmp(bytes_.at(signature_), "PE\0\0", 4) != 0) return;
  // The 24 bytes hold the signature and the 20-byte file header, whose counts are read next.
  if (!bytes_.holds(signature_, 24)) {
    status_ = PeHeadersRead::kCutShort;
    return;
  }
  section_count_ = bytes_.le16(file_header() + kPeSectionCountField);
  optional_size_ = bytes_.le16(file_header() + 16);
  status_ = PeHeadersRead::kOk;
}

PeKind PeHeaders::kind() const {
  uint32_t magic = 0;
  if (!valid() || !bytes_.le16(optional_header(), &magic)) return PeKind::kMissing;
  if (magic == kPe32Magic) return PeKind::kPe32;
  if (magic == kPe32PlusMagic) return PeKind::kPe32Plus;
  return PeKind::kOther;
}

bool PeHeaders::optional_field(uint32_t field, uint32_t* value) const {
  *value = 0;
  // The 4ull widens the sum, so a field near UINT32_MAX cannot wrap past the size check.
  return valid() && field + 4ull <= optional_size_ && bytes_.le32(optional_header() + field, value);
}

bool PeHeaders::data_directory(uint32_t index, uint64_t* entry) const {
  const PeKind k = kind();
  if (k != PeKind::kPe32 && k != PeKind::kPe32Plus) return false;
  const uint32_t count_field = k == PeKind::kPe32 ? kPe32DirectoryCount : kPe32PlusDirectoryCount;
  uint32_t count = 0;
  if (!optional_field(count_field, &count) || count <= index) return false;
  // Entries follow the count, 8 bytes each: for PE32, entry 2 starts at 92 + 4 + 16 = 112.
  const uint64_t at = count_field + 4 + 8ull * index;
  if (at + 8 > optional_size_) return false;
  *entry = optional_header() + at;
  return true;
}

bool PeHeaders::section(uint32_t index, PeSection* out) const {
  const uint64_t header = section_header(index);
  if (!valid() || !bytes_.holds(header + 8, 16)) return false;
  out->virtual_size = bytes_.le32(header + 8);
  out->virtual_address = bytes_.le32(header + 12);
  out->raw_size = bytes_.le32(header + 16);
  out->raw_offset = bytes_.le32(header + 20);
  return true;
}
