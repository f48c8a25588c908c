// Reading an archive back out of a package: what inspect shows, what verify checks and
// what unpack writes. The walk mirrors the installer's reader; the test of the first
// bytes is the installer's own (zip_rules/archive_start.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ArchiveSummary {
  bool readable = false;     // minizip can open it and walk its central directory
  std::string problem;       // why not, or which entry stops the installer's walk
  uint32_t listed_entries = 0;  // as the end record counts them
  uint32_t readable_entries = 0;  // as the installer walks them: up to the first bad one
  uint32_t folders = 0;
  uint32_t files = 0;
  uint64_t uncompressed_bytes = 0;
  uint64_t compressed_bytes = 0;
};

// How far a walk of the archive reads: the records only (what inspect lists), or every
// entry's data too, inflated and held against its CRC and size (what extraction would meet).
enum class ArchiveCheck { kRecords, kData };

// Walks the archive the way the installer does: every entry's local header must agree
// with its central record, and only stored and deflated entries can be read; with
// kData, every file's data must also inflate to its recorded size and CRC.
ArchiveSummary summarize_archive(const uint8_t* archive, size_t size, ArchiveCheck check = ArchiveCheck::kRecords);

// Whether an entry's raw data (`method` 0 stored or 8 deflated) gives exactly
// `uncompressed_size` bytes whose CRC-32 is `crc`. Inflates through a fixed buffer: the
// sizes the entry declares allocate nothing.
bool entry_data_matches(const uint8_t* data, size_t size, int method, uint32_t crc, uint64_t uncompressed_size);

// One entry as the central directory lists it, for a listing of the archive.
struct ArchiveEntryInfo {
  std::string name;  // as stored (GBK)
  bool folder = false;
  uint64_t size = 0;             // uncompressed
  uint64_t compressed_size = 0;
  int method = 0;                // 0 stored, 8 deflated, others the installer cannot read
  uint32_t dos_date_time = 0;    // DOS date and time, local time by the ZIP convention
  bool has_utc_time = false;     // an extended timestamp with the modification time
  int64_t utc_time = 0;          // seconds since 1970, UTC
  uint32_t version_made_by = 0;  // upper byte 3: Unix, whose mode is in the upper half of...
  uint32_t external_attributes = 0;  // ...these; the lower byte holds the DOS attributes
};

// Every entry the central directory lists, in its order; throws std::runtime_error when
// the archive or an entry's record cannot be read.
std::vector<ArchiveEntryInfo> list_archive_entries(const uint8_t* archive, size_t size);

struct ArchiveEntryName {
  std::string name;  // as stored (GBK), "/"-separated, folders end in "/"
  bool folder = false;
};

// Calls `begin` for each entry, then `data` for each piece of a file's decompressed
// bytes in order. The pieces pass through a fixed buffer, so that an archive that
// declares gigabytes allocates nothing for them: a hostile installer costs only the
// bytes written. Throws std::runtime_error when the archive or an entry cannot be read,
// or when a file's data does not give its recorded size and CRC (after its pieces).
void for_each_archive_entry(const uint8_t* archive, size_t size,
                            const std::function<void(const ArchiveEntryName&)>& begin,
                            const std::function<void(const uint8_t*, size_t)>& data);
