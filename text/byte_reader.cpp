/*
 * Bounds-checked reads of unsigned fields: each checks holds() first and gives 0 for a field not
 * lying whole inside; four-byte forms join two checked two-byte halves.
 */
#include "text/byte_reader.h"

uint32_t ByteReader::u8(uint64_t offset) const { return holds(offset, 1) ? data_[offset] : 0; }

uint32_t ByteReader::le16(uint64_t offset) const {
  return holds(offset, 2) ? static_cast<uint32_t>(data_[offset]) | static_cast<uint32_t>(data_[offset + 1]) << 8 : 0;
}

uint32_t ByteReader::le32(uint64_t offset) const { return holds(offset, 4) ? le16(offset) | le16(offset + 2) << 16 : 0; }

uint32_t ByteReader::be16(uint64_t offset) const {
  return holds(offset, 2) ? static_cast<uint32_t>(data_[offset]) << 8 | data_[offset + 1] : 0;
}

uint32_t ByteReader::be32(uint64_t offset) const { return holds(offset, 4) ? be16(offset) << 16 | be16(offset + 2) : 0; }

// A plain read of 0 is ambiguous; the flag tells a stored 0 from an absent field.
bool ByteReader::le16(uint64_t offset, uint32_t* value) const {
  *value = le16(offset);
  return holds(offset, 2);
}

bool ByteReader::le32(uint64_t offset, uint32_t* value) const {
  *value = le32(offset);
  return holds(offset, 4);
}
