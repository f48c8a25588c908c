#include "package/image_cut.h"

#include <string.h>

#include "package/embedded_frame.h"
#include "package/pe_headers.h"
#include "text/byte_reader.h"

namespace {

void clear32(uint8_t* at) { memset(at, 0, 4); }

}  // namespace

bool clear_image_signature(uint8_t* headers, size_t headers_size) {
  const PeHeaders pe(headers, headers_size);
  if (!pe.valid() || !ByteReader(headers, headers_size).holds(pe.optional_header(), pe.optional_header_size()))
    return false;
  const PeKind kind = pe.kind();
  if (kind != PeKind::kPe32 && kind != PeKind::kPe32Plus) return false;
  // CheckSum sits at the same offset in both kinds.
  if (pe.optional_header_size() < kPeCheckSum + 4) return false;
  uint64_t entry = 0;
  const bool has_entry = pe.data_directory(kPeSecurityDirectory, &entry);
  clear32(headers + pe.optional_header() + kPeCheckSum);
  if (has_entry) {
    clear32(headers + entry);
    clear32(headers + entry + 4);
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
