#include "archive/zip_reader.h"

#include <stdlib.h>
#include <string.h>

#include "system/file_calls.h"
#include "text/byte_reader.h"
#include "text/memory.h"
#include "zip_rules/archive_start.h"

namespace {

const uint16_t kExtendedTimestampId = 0x5455;  // "UT", Info-ZIP
const int kMaxExtraField = 65535;
const uLong kEncryptedFlag = 0x0001;  // general-purpose bit 0

// Seconds since 1970-01-01 UTC (signed, as Info-ZIP writes them) as a file time.
uint64_t file_time_of_unix(int32_t seconds) {
  const int64_t kUnixEpochAsFileTime = 116444736000000000LL;
  return static_cast<uint64_t>(kUnixEpochAsFileTime + static_cast<int64_t>(seconds) * 10000000LL);
}

// The DOS date and time of a record are the local clock time of the machine that made
// the archive; a file shows that same clock time here once it is taken as local time.
// A date the conversion refuses (all bits zero, say) gives no time.
uint64_t file_time_of_dos(uint32_t dos_date_time) {
  FILETIME local, utc;
  if (!DosDateTimeToFileTime(HIWORD(dos_date_time), LOWORD(dos_date_time), &local)) return 0;
  if (!LocalFileTimeToFileTime(&local, &utc)) return 0;
  return static_cast<uint64_t>(utc.dwHighDateTime) << 32 | utc.dwLowDateTime;
}

}  // namespace

bool looks_like_zip(const Text& zip_path) {
  const OpenedFile file = open_file(zip_path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (!file.valid()) return false;
  uint8_t start[kArchiveStartBytes];
  DWORD got = 0;
  if (!file_calls.read_file(file.get(), start, sizeof start, &got, nullptr)) return false;
  return archive_start_acceptable(start, got);
}

uint32_t attributes_from_external(uint32_t ea) {
  uint32_t attributes = FILE_ATTRIBUTE_NORMAL;
  if (ea & 0x10 || ea & 0x40000000) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (ea & 0x20) attributes |= FILE_ATTRIBUTE_ARCHIVE;
  if (ea & 0x02) attributes |= FILE_ATTRIBUTE_HIDDEN;
  // Archives made on FAT have no Unix mode at all, so their files come out read-only
  // here; the extraction resets every file to normal once it is written.
  if (ea & 0x01 || !(ea & 0x00800000)) attributes |= FILE_ATTRIBUTE_READONLY;
  if (ea & 0x04) attributes |= FILE_ATTRIBUTE_SYSTEM;
  return attributes;
}

ZipReader::~ZipReader() {
  if (file_) unzClose(file_);
  free(buffer_);
}

bool ZipReader::open(const Text& zip_path) {
  zlib_filefunc64_def functions = archive_file_.file_functions();
  // minizip hands the name to the file functions untouched; they open it in UTF-16.
  file_ = unzOpen2_64(zip_path.c_str(), &functions);
  if (!file_) return false;
  unz_global_info64 global;
  if (unzGetGlobalInfo64(file_, &global) != UNZ_OK) return false;
  entry_count_ = static_cast<int32_t>(global.number_entry);  // 16 bits in the end record
  current_ = -1;
  if (!buffer_) buffer_ = static_cast<uint8_t*>(checked_malloc(kMaxExtraField + kInputPiece + kOutputPiece));
  extra_ = buffer_;
  input_ = extra_ + kMaxExtraField;
  output_ = input_ + kInputPiece;
  return true;
}

int32_t ZipReader::count_entries() {
  if (!file_) return -1;
  // An end record that promises entries whose first central record cannot be read.
  if (entry_count_ > 0 && !move_to(0)) return -1;
  ZipEntryInfo info;
  int32_t index = 0;
  while (read_entry_info(index, &info)) ++index;
  return index;
}

bool ZipReader::move_to(int32_t index) {
  if (current_ < 0 || index < current_) {
    current_ = -1;
    if (unzGoToFirstFile(file_) != UNZ_OK) return false;
    current_ = 0;
  }
  while (current_ < index) {
    if (unzGoToNextFile(file_) != UNZ_OK) {
      current_ = -1;  // minizip stands nowhere now: the next move starts from the first
      return false;
    }
    ++current_;
  }
  return true;
}

bool ZipReader::read_entry_info(int32_t index, ZipEntryInfo* info) {
  if (index < 0 || index >= entry_count_ || !move_to(index)) return false;
  unz_file_info64 record;
  char name[kMaxEntryNameBytes + 1];
  if (unzGetCurrentFileInfo64(file_, &record, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
    return false;
  // Only stored and deflated data is read. (This minizip lets bzip2 pass its header
  // check and would hand out the compressed bytes as they are.)
  if (record.compression_method != 0 && record.compression_method != Z_DEFLATED) return false;
  // There is no password anywhere: an encrypted entry's bytes would come out as they are
  // stored, or fail to inflate, so it is refused before anything is written for it.
  if (record.flag & kEncryptedFlag) return false;

  info->index = index;
  info->name_too_long = record.size_filename > static_cast<uLong>(kMaxEntryNameBytes);
  info->name = info->name_too_long ? Text() : Text::of_bytes(name, static_cast<int32_t>(record.size_filename));
  info->attributes = attributes_from_external(static_cast<uint32_t>(record.external_fa));
  info->write_time = info->access_time = info->creation_time =
      file_time_of_dos(static_cast<uint32_t>(record.dosDate));
  info->compressed_size = static_cast<uint32_t>(record.compressed_size);
  info->uncompressed_size = static_cast<uint32_t>(record.uncompressed_size);
  info->data_crc = static_cast<uint32_t>(record.crc);

  // Opening the entry raw (no decompressor) checks its local header against the
  // central record exactly as opening it for reading will.
  if (unzOpenCurrentFile2(file_, nullptr, nullptr, 1) != UNZ_OK) return false;
  const int extra_size = unzGetLocalExtrafield(file_, nullptr, 0);
  bool ok = extra_size >= 0;
  if (ok && extra_size > 0) ok = unzGetLocalExtrafield(file_, extra_, static_cast<unsigned>(extra_size)) == extra_size;
  // minizip compares only the lengths of the two names; the local one sits right before
  // the local extra field, which sits right before the data.
  if (ok && !info->name_too_long)
    ok = local_name_matches(unzGetCurrentFileZStreamPos64(file_), extra_size, name,
                            static_cast<uint32_t>(record.size_filename));
  unzCloseCurrentFile(file_);
  if (!ok) return false;
  if (extra_size > 4) {
    // Fields: 2-byte id, 2-byte size, data. A "UT" field replaces the times its flags
    // announce, in the order write, access, creation; a time whose bytes the field
    // does not hold is left as it is.
    const ByteReader extra(extra_, static_cast<uint64_t>(extra_size));
    int position = 0;
    while (extra_size - position >= 5) {
      const int data_size = static_cast<int>(extra.le16(position + 2));
      if (extra.le16(position) == kExtendedTimestampId) {
        int data_end = position + 4 + data_size;
        if (data_end > extra_size) data_end = extra_size;
        const uint32_t flags = extra.u8(position + 4);
        int next = position + 5;
        uint64_t* times[3] = {&info->write_time, &info->access_time, &info->creation_time};
        for (int bit = 0; bit < 3; ++bit) {
          if (!(flags & 1 << bit)) continue;
          if (next + 4 > data_end) break;
          *times[bit] = file_time_of_unix(static_cast<int32_t>(extra.le32(next)));
          next += 4;
        }
        break;
      }
      position += 4 + data_size;
    }
  }
  return true;
}

bool ZipReader::local_name_matches(uint64_t data_offset, int extra_size, const char* central_name, uint32_t size) {
  const uint64_t before_data = static_cast<uint64_t>(size) + static_cast<uint64_t>(extra_size);
  if (data_offset < before_data) return false;
  char local_name[kMaxEntryNameBytes];
  if (archive_file_.read_cached_at(data_offset - before_data, local_name, size) != size) return false;
  return memcmp(local_name, central_name, size) == 0;
}

ZipReader::EntryData::EntryData(ZipReader& reader, const ZipEntryInfo& entry) : reader_(reader) {
  memset(&stream_, 0, sizeof stream_);
  int method = 0;
  if (unzOpenCurrentFile2(reader.file_, &method, nullptr, 1) != UNZ_OK) return;
  position_ = unzGetCurrentFileZStreamPos64(reader.file_);
  unzCloseCurrentFile(reader.file_);
  compressed_left_ = entry.compressed_size;
  uncompressed_left_ = entry.uncompressed_size;
  expected_crc_ = entry.data_crc;
  deflated_ = method == Z_DEFLATED;
  // Raw deflate: no zlib header in a ZIP entry.
  opened_ = !deflated_ || inflateInit2(&stream_, -MAX_WBITS) == Z_OK;
}

ZipReader::EntryData::~EntryData() {
  if (opened_ && deflated_) inflateEnd(&stream_);
}

int32_t ZipReader::EntryData::read(void* buffer, uint32_t size) {
  const int32_t got = read_unchecked(buffer, size);
  if (got > 0) crc_ = static_cast<uint32_t>(crc32(crc_, static_cast<const Bytef*>(buffer), static_cast<uInt>(got)));
  return got;
}

int32_t ZipReader::EntryData::read_unchecked(void* buffer, uint32_t size) {
  if (!opened_) return -1;
  if (ended_ || uncompressed_left_ == 0) return 0;
  if (size > uncompressed_left_) size = uncompressed_left_;
  if (deflated_) return inflate_into(static_cast<uint8_t*>(buffer), size);
  if (size > compressed_left_) size = compressed_left_;
  if (size == 0) return 0;
  if (reader_.archive_file_.read_at(position_, buffer, size) != size) return -1;
  position_ += size;
  compressed_left_ -= size;
  uncompressed_left_ -= size;
  return static_cast<int32_t>(size);
}

int32_t ZipReader::EntryData::inflate_into(uint8_t* buffer, uint32_t size) {
  stream_.next_out = buffer;
  stream_.avail_out = size;
  while (stream_.avail_out > 0) {
    if (stream_.avail_in == 0 && compressed_left_ > 0) {
      const uint32_t take = compressed_left_ < kInputPiece ? compressed_left_ : kInputPiece;
      if (reader_.archive_file_.read_at(position_, reader_.input_, take) != take) return -1;
      position_ += take;
      compressed_left_ -= take;
      stream_.next_in = reader_.input_;
      stream_.avail_in = take;
    }
    // With its input used up, zlib can still empty what it holds; when it has nothing
    // more (Z_BUF_ERROR) the data was cut off, which is an error, as with minizip.
    const int status = inflate(&stream_, Z_SYNC_FLUSH);
    if (status == Z_STREAM_END) {
      ended_ = true;
      break;
    }
    if (status != Z_OK || stream_.msg) return -1;
  }
  const uint32_t produced = size - stream_.avail_out;
  uncompressed_left_ -= produced;
  return static_cast<int32_t>(produced);
}
