// The test that the installer makes of the archive's first bytes before it opens it,
// and that mkinstaller makes of every archive it writes, verifies or inspects. Inline:
// the installer's one call compiles to a few instructions.
#pragma once

#include <stdint.h>

// The number of first bytes the test reads.
const int32_t kArchiveStartBytes = 32;

// True when the `size` bytes at `start`, the archive's first, are at least
// kArchiveStartBytes, begin with the local header signature "PK\3\4" (the archive
// starts at offset 0, not behind a stub), and hold at bytes 24 to 27, read as one
// signed little-endian value, at least 1: the upper half is the first entry's name
// length, so an archive without entries, or whose first entry has no name, fails.
inline bool archive_start_acceptable(const uint8_t* start, int64_t size) {
  if (size < kArchiveStartBytes) return false;
  const uint32_t signature = start[0] | start[1] << 8 | start[2] << 16 | static_cast<uint32_t>(start[3]) << 24;
  const uint32_t value = start[24] | start[25] << 8 | start[26] << 16 | static_cast<uint32_t>(start[27]) << 24;
  return signature == 0x04034B50 && static_cast<int32_t>(value) >= 1;
}
