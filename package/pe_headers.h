// The headers of a PE file (a Windows executable), read from bytes that came from
// outside: the DOS header's pointer to the PE signature, the file header, the optional
// header of either kind (PE32, PE32+), its data directories and the section table. Every
// field is bounds-checked against the bytes given: a field that does not lie inside them
// reads as absent, never as bytes beyond them. The installer reads its own file and the
// uninstaller it copies through it; mkinstaller the stub it writes into and the installers
// it inspects.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "text/byte_reader.h"

enum class PeHeadersRead {
  kOk,
  kNotPe,     // no "MZ" DOS header of 64 bytes, or no "PE\0\0" where it points
  kCutShort,  // the signature or the file header lies beyond the bytes
};

// The kind of an optional header, told by the magic that opens it.
enum class PeKind {
  kMissing,  // the magic lies beyond the bytes
  kOther,
  kPe32,
  kPe32Plus,
};

// Fields of the optional header that both kinds hold at the same offset.
inline constexpr uint32_t kPeSizeOfInitializedData = 8;
inline constexpr uint32_t kPeSectionAlignment = 32;
inline constexpr uint32_t kPeFileAlignment = 36;
inline constexpr uint32_t kPeSizeOfImage = 56;
inline constexpr uint32_t kPeSizeOfHeaders = 60;
inline constexpr uint32_t kPeCheckSum = 64;

// The count of data directories, which the entries follow: the two kinds differ in the
// width of the fields before it.
inline constexpr uint32_t kPe32DirectoryCount = 92;
inline constexpr uint32_t kPe32PlusDirectoryCount = 108;

// Entries of the data directories.
inline constexpr uint32_t kPeResourceDirectory = 2;
inline constexpr uint32_t kPeSecurityDirectory = 4;

// NumberOfSections, from the start of the file header.
inline constexpr uint32_t kPeSectionCountField = 2;
inline constexpr uint32_t kPeSectionHeaderSize = 40;

// A section header's placement fields (its name is the first 8 bytes of the header).
struct PeSection {
  uint32_t virtual_size = 0;
  uint32_t virtual_address = 0;
  uint32_t raw_size = 0;
  uint32_t raw_offset = 0;
};

class PeHeaders {
 public:
  PeHeaders(const uint8_t* bytes, uint64_t size);

  PeHeadersRead status() const { return status_; }
  bool valid() const { return status_ == PeHeadersRead::kOk; }

  // File offsets; meaningful only when valid().
  uint64_t file_header() const { return signature_ + 4; }
  uint64_t optional_header() const { return signature_ + 24; }
  uint32_t optional_header_size() const { return optional_size_; }
  uint32_t section_count() const { return section_count_; }
  // The table follows the optional header as its size field says, wherever that is.
  uint64_t section_table() const { return optional_header() + optional_size_; }
  uint64_t section_header(uint32_t index) const { return section_table() + uint64_t{kPeSectionHeaderSize} * index; }

  // The magic is read where the optional header starts, whatever its size field says.
  PeKind kind() const;
  // A 32-bit field at `field` of the optional header (one of the kPe... offsets above);
  // false when the optional header, as its size says, or the bytes end before it.
  bool optional_field(uint32_t field, uint32_t* value) const;
  // The file offset of data directory entry `index` (its address, then its size): false
  // when the header's kind is not known, its directory count is missing or does not
  // reach `index`, or the optional header, as its size says, ends before the entry. The
  // entry itself is read (bounds-checked) by the caller.
  bool data_directory(uint32_t index, uint64_t* entry) const;
  // The placement fields of section `index`; false when they lie beyond the bytes.
  bool section(uint32_t index, PeSection* out) const;

 private:
  ByteReader bytes_;
  PeHeadersRead status_ = PeHeadersRead::kNotPe;
  uint64_t signature_ = 0;
  uint32_t section_count_ = 0;
  uint32_t optional_size_ = 0;
};
