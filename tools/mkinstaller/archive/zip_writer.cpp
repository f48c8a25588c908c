#include "tools/mkinstaller/archive/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <stdexcept>

namespace {

// External attributes: Unix mode in the upper half (with owner-write, so the installer
// does not create the file read-only) and the DOS bits in the lower half.
constexpr uLong kFileAttributes = (0100644u << 16) | 0x20;    // regular rw-r--r--, archive
constexpr uLong kFolderAttributes = (040755u << 16) | 0x10;   // directory rwxr-xr-x, folder
constexpr uLong kVersionMadeByUnix = (3u << 8) | 20;

uLong dos_date_time(int64_t unix_time, bool utc) {
  std::time_t t = static_cast<std::time_t>(unix_time);
  std::tm parts{};
#ifdef _WIN32
  bool ok = (utc ? gmtime_s(&parts, &t) : localtime_s(&parts, &t)) == 0;
#else
  bool ok = (utc ? gmtime_r(&t, &parts) : localtime_r(&t, &parts)) != nullptr;
#endif
  // DOS dates run from 1980 to 2107.
  if (!ok || parts.tm_year < 80) return (0u << 25) | (1u << 21) | (1u << 16);  // 1980-01-01
  if (parts.tm_year > 207) return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
  return static_cast<uLong>(parts.tm_year - 80) << 25 | static_cast<uLong>(parts.tm_mon + 1) << 21 |
         static_cast<uLong>(parts.tm_mday) << 16 | static_cast<uLong>(parts.tm_hour) << 11 |
         static_cast<uLong>(parts.tm_min) << 5 | static_cast<uLong>(parts.tm_sec / 2);
}

// The Info-ZIP extended timestamp (modification time, UTC), which the installer prefers
// over the DOS time with its local-time ambiguity.
std::vector<uint8_t> timestamp_field(int64_t unix_time) {
  uint32_t t = static_cast<uint32_t>(std::clamp<int64_t>(unix_time, 0, 0xFFFFFFFF));
  return {'U', 'T', 5, 0, 1, static_cast<uint8_t>(t), static_cast<uint8_t>(t >> 8), static_cast<uint8_t>(t >> 16),
          static_cast<uint8_t>(t >> 24)};
}

// What the local header and the central record both say of an entry; a folder has no data.
struct RecordFields {
  uint32_t dos_time;
  std::vector<uint8_t> extra;
  uint16_t method;
  uint32_t crc;
  uint64_t stored;
  uint64_t size;
};

RecordFields record_fields_of(const PlannedEntry& e, bool utc_times) {
  return {static_cast<uint32_t>(dos_date_time(e.modified, utc_times)), timestamp_field(e.modified),
          static_cast<uint16_t>(e.folder ? 0 : e.data.method), e.folder ? 0 : e.data.crc,
          e.folder ? 0 : e.data.bytes.size, e.folder ? 0 : e.data.size};
}

constexpr uint16_t kVersionNeeded = 20;

void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, static_cast<uint16_t>(v));
  put16(out, static_cast<uint16_t>(v >> 16));
}

[[noreturn]] void throw_too_large() {
  throw std::runtime_error("the archive came to 4 GiB or more, which the basic ZIP format cannot describe");
}

}  // namespace

void ZipWriter::add(const PlannedEntry& e, bool utc_times) {
  const uint64_t stored = e.folder ? 0 : e.data.bytes.size;
  if (offset_ + 30 + e.name.size() + 9 + stored >= kMaxArchiveBytes) throw_too_large();
  const uint32_t local_offset = static_cast<uint32_t>(offset_);
  write_local_header(e, utc_times);
  if (stored > 0) put(e.data.bytes.data(), static_cast<size_t>(stored));
  write_central_record(e, local_offset, utc_times);
}

void ZipWriter::write_local_header(const PlannedEntry& e, bool utc_times) {
  const RecordFields f = record_fields_of(e, utc_times);
  std::vector<uint8_t> header;
  put32(header, 0x04034b50);
  put16(header, kVersionNeeded);
  put16(header, 0);  // flags: no data descriptor, names in the local code page (GBK)
  put16(header, f.method);
  put32(header, f.dos_time);
  put32(header, f.crc);
  put32(header, static_cast<uint32_t>(f.stored));
  put32(header, static_cast<uint32_t>(f.size));
  put16(header, static_cast<uint16_t>(e.name.size()));
  put16(header, static_cast<uint16_t>(f.extra.size()));
  header.insert(header.end(), e.name.begin(), e.name.end());
  header.insert(header.end(), f.extra.begin(), f.extra.end());
  put(header.data(), header.size());
}

void ZipWriter::write_central_record(const PlannedEntry& e, uint32_t local_offset, bool utc_times) {
  const RecordFields f = record_fields_of(e, utc_times);
  put32(central_, 0x02014b50);
  put16(central_, static_cast<uint16_t>(kVersionMadeByUnix));
  put16(central_, kVersionNeeded);
  put16(central_, 0);
  put16(central_, f.method);
  put32(central_, f.dos_time);
  put32(central_, f.crc);
  put32(central_, static_cast<uint32_t>(f.stored));
  put32(central_, static_cast<uint32_t>(f.size));
  put16(central_, static_cast<uint16_t>(e.name.size()));
  put16(central_, static_cast<uint16_t>(f.extra.size()));
  put16(central_, 0);  // comment
  put16(central_, 0);  // disk
  put16(central_, 0);  // internal attributes
  put32(central_, static_cast<uint32_t>(e.folder ? kFolderAttributes : kFileAttributes));
  put32(central_, local_offset);
  central_.insert(central_.end(), e.name.begin(), e.name.end());
  central_.insert(central_.end(), f.extra.begin(), f.extra.end());
  ++entries_;
}

// An entry whose data follows in pieces (a split file's blocks): its header goes out
// now with the CRC and sizes still zero, and is completed by end_streamed.
void ZipWriter::begin_streamed(const PlannedEntry& e, bool utc_times) {
  sink_.hold();
  streamed_.name = e.name;
  streamed_.modified = e.modified;
  streamed_.folder = false;
  streamed_.data.method = Z_DEFLATED;
  streamed_.data.crc = 0;
  streamed_.data.size = 0;
  streamed_.data.bytes.size = 0;
  streamed_offset_ = offset_;
  streamed_utc_ = utc_times;
  write_local_header(streamed_, utc_times);
}

// A stored entry whose data follows in pieces, its CRC and size known before: its
// header complete at once, nothing held back (see crc_of_file).
void ZipWriter::begin_stored(const PlannedEntry& e, bool utc_times) {
  streamed_.name = e.name;
  streamed_.modified = e.modified;
  streamed_.folder = false;
  streamed_.data.method = 0;
  streamed_.data.crc = e.data.crc;
  streamed_.data.size = e.size;
  streamed_.data.bytes.size = e.size;
  streamed_offset_ = offset_;
  streamed_utc_ = utc_times;
  if (offset_ + 30 + e.name.size() + 9 + e.size >= kMaxArchiveBytes) throw_too_large();
  write_local_header(streamed_, utc_times);
  stored_crc_ = 0;
}

void ZipWriter::append_stored(const BlockData& block) {
  put(block.bytes.data(), block.bytes.size);
  stored_crc_ = static_cast<uint32_t>(crc32_combine(stored_crc_, block.crc, static_cast<z_off_t>(block.size)));
}

void ZipWriter::end_stored(const std::string& shown_name) {
  if (stored_crc_ != streamed_.data.crc)
    throw std::runtime_error("\"" + shown_name + "\" changed while it was being read; build again when nothing writes to it");
  write_central_record(streamed_, static_cast<uint32_t>(streamed_offset_), streamed_utc_);
}

void ZipWriter::append_streamed(const BlockData& block) {
  if (offset_ + block.bytes.size >= kMaxArchiveBytes) throw_too_large();
  put(block.bytes.data(), block.bytes.size);
  streamed_.data.crc = static_cast<uint32_t>(crc32_combine(streamed_.data.crc, block.crc, static_cast<z_off_t>(block.size)));
  streamed_.data.size += block.size;
  streamed_.data.bytes.size += block.bytes.size;
}

void ZipWriter::end_streamed() {
  uint8_t fields[12];
  const uint32_t values[3] = {streamed_.data.crc, static_cast<uint32_t>(streamed_.data.bytes.size),
                              static_cast<uint32_t>(streamed_.data.size)};
  for (int i = 0; i < 12; ++i) fields[i] = static_cast<uint8_t>(values[i / 4] >> (8 * (i % 4)));
  sink_.patch(streamed_offset_ + 14, fields, sizeof fields);
  sink_.release();
  write_central_record(streamed_, static_cast<uint32_t>(streamed_offset_), streamed_utc_);
}

// The central directory and its end record; returns the archive's size.
uint64_t ZipWriter::finish() {
  if (offset_ + central_.size() + 22 >= kMaxArchiveBytes) throw_too_large();
  const uint32_t central_offset = static_cast<uint32_t>(offset_);
  std::vector<uint8_t> end;
  put32(end, 0x06054b50);
  put16(end, 0);  // this disk
  put16(end, 0);  // the disk where the central directory starts
  put16(end, static_cast<uint16_t>(entries_));
  put16(end, static_cast<uint16_t>(entries_));
  put32(end, static_cast<uint32_t>(central_.size()));
  put32(end, central_offset);
  put16(end, 0);  // comment
  put(central_.data(), central_.size());
  put(end.data(), end.size());
  return offset_;
}

void ZipWriter::put(const uint8_t* data, size_t size) {
  if (size == 0) return;
  sink_.write(data, size);
  offset_ += size;
}
