#include "tools/mkinstaller/archive/archive_reader.h"

#include <minizip/unzip.h>
#include <zlib.h>

#include <stdexcept>
#include <functional>

#include "tools/mkinstaller/archive/memory_zip_io.h"
#include "tools/mkinstaller/base/encoding.h"

namespace {

class OpenArchive {
 public:
  OpenArchive(const uint8_t* data, size_t size) : memory_(data, size), unz_(unzOpen2("memory", memory_.functions())) {}
  ~OpenArchive() {
    if (unz_) unzClose(unz_);
  }
  OpenArchive(const OpenArchive&) = delete;
  OpenArchive& operator=(const OpenArchive&) = delete;
  unzFile get() const { return unz_; }

 private:
  MemoryZipFile memory_;
  unzFile unz_;
};

bool read_current(unzFile unz, unz_file_info* info, std::string* name) {
  char buffer[65536];
  if (unzGetCurrentFileInfo(unz, info, buffer, sizeof buffer, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  name->assign(buffer, info->size_filename);
  return true;
}

bool is_folder(const std::string& name, const unz_file_info& info) {
  return (info.external_fa & 0x10) != 0 || (info.external_fa & 0x40000000) != 0 || (!name.empty() && name.back() == '/');
}

using DataPieces = std::function<void(const uint8_t*, size_t)>;

// Reads the current entry's data to its end as the installer's extraction does, handing
// each piece to `pieces` when given; true when it gives exactly `declared` bytes and
// minizip finds its CRC right. minizip stops at the declared size, and checks the CRC
// only once that many bytes came: a stream that ends early is caught by the count.
bool read_current_data(unzFile unz, uint64_t declared, const DataPieces* pieces) {
  if (unzOpenCurrentFile(unz) != UNZ_OK) return false;
  uint8_t buffer[65536];
  uint64_t total = 0;
  int n = 0;
  while ((n = unzReadCurrentFile(unz, buffer, sizeof buffer)) > 0) {
    total += static_cast<uint64_t>(n);
    if (pieces) (*pieces)(buffer, static_cast<size_t>(n));
  }
  const int closed = unzCloseCurrentFile(unz);
  return n == 0 && closed == UNZ_OK && total == declared;
}

}  // namespace

ArchiveSummary summarize_archive(const uint8_t* archive, size_t size, ArchiveCheck check) {
  ArchiveSummary summary;
  OpenArchive zip(archive, size);
  if (!zip.get()) {
    summary.problem = "not a ZIP archive that can be opened (no readable end of central directory)";
    return summary;
  }
  unz_global_info global;
  if (unzGetGlobalInfo(zip.get(), &global) != UNZ_OK) {
    summary.problem = "the end of central directory cannot be read";
    return summary;
  }
  summary.readable = true;
  summary.listed_entries = static_cast<uint32_t>(global.number_entry);
  int status = unzGoToFirstFile(zip.get());
  for (uint32_t index = 0; index < summary.listed_entries; ++index, status = unzGoToNextFile(zip.get())) {
    unz_file_info info{};
    std::string name;
    // Opening the entry compares its local header with the central record, as the
    // installer's walk does; it stops at the first entry that fails.
    int method = 0, level = 0;
    if (status != UNZ_OK || !read_current(zip.get(), &info, &name) ||
        unzOpenCurrentFile2(zip.get(), &method, &level, 1) != UNZ_OK) {
      summary.problem = "entry " + std::to_string(index + 1) + " cannot be read; the installer would stop there";
      return summary;
    }
    unzCloseCurrentFile(zip.get());
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
      summary.problem = "entry " + std::to_string(index + 1) + " (" + gbk_to_utf8_for_display(name) +
                        ") uses compression method " + std::to_string(info.compression_method) +
                        "; the installer would stop there";
      return summary;
    }
    if (check == ArchiveCheck::kData && !is_folder(name, info) &&
        !read_current_data(zip.get(), info.uncompressed_size, nullptr)) {
      summary.problem = "entry " + std::to_string(index + 1) + " (" + gbk_to_utf8_for_display(name) +
                        ") is damaged: its data does not give its recorded size and CRC; the installer would stop there";
      return summary;
    }
    ++summary.readable_entries;
    if (is_folder(name, info)) {
      ++summary.folders;
    } else {
      ++summary.files;
      summary.uncompressed_bytes += info.uncompressed_size;
      summary.compressed_bytes += info.compressed_size;
    }
  }
  return summary;
}

namespace {

// The modification time of an Info-ZIP extended timestamp (header 0x5455) in an
// extra field; the time is there when bit 0 of its flags is set, and comes first.
bool utc_modification_time(const uint8_t* extra, size_t size, int64_t* time) {
  for (size_t at = 0; at + 4 <= size;) {
    const unsigned id = extra[at] | extra[at + 1] << 8;
    const size_t length = extra[at + 2] | extra[at + 3] << 8;
    const uint8_t* data = extra + at + 4;
    if (at + 4 + length > size) return false;
    if (id == 0x5455 && length >= 5 && (data[0] & 1)) {
      *time = static_cast<int64_t>(static_cast<uint32_t>(data[1] | data[2] << 8 | data[3] << 16) |
                                   static_cast<uint32_t>(data[4]) << 24);
      return true;
    }
    at += 4 + length;
  }
  return false;
}

}  // namespace

std::vector<ArchiveEntryInfo> list_archive_entries(const uint8_t* archive, size_t size) {
  OpenArchive zip(archive, size);
  if (!zip.get()) throw std::runtime_error("the archive cannot be opened");
  std::vector<ArchiveEntryInfo> entries;
  for (int status = unzGoToFirstFile(zip.get()); status != UNZ_END_OF_LIST_OF_FILE; status = unzGoToNextFile(zip.get())) {
    if (status != UNZ_OK) throw std::runtime_error("the archive's central directory is damaged");
    unz_file_info info{};
    ArchiveEntryInfo e;
    if (!read_current(zip.get(), &info, &e.name))
      throw std::runtime_error("an entry of the archive's central directory cannot be read");
    e.folder = is_folder(e.name, info);
    e.size = info.uncompressed_size;
    e.compressed_size = info.compressed_size;
    e.method = static_cast<int>(info.compression_method);
    e.dos_date_time = static_cast<uint32_t>(info.dosDate);
    e.version_made_by = static_cast<uint32_t>(info.version);
    e.external_attributes = static_cast<uint32_t>(info.external_fa);
    // The timestamp is read from the local header's extra field: minizip reads the central
    // one only by seeking backwards, which its 32-bit file functions cannot on Windows.
    int method = 0, level = 0;
    if (unzOpenCurrentFile2(zip.get(), &method, &level, 1) == UNZ_OK) {
      uint8_t extra[65536];
      int n = unzGetLocalExtrafield(zip.get(), extra, sizeof extra);
      if (n > 0) e.has_utc_time = utc_modification_time(extra, static_cast<size_t>(n), &e.utc_time);
      unzCloseCurrentFile(zip.get());
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

void for_each_archive_entry(const uint8_t* archive, size_t size, const std::function<void(const ArchiveEntryName&)>& begin,
                            const DataPieces& data) {
  OpenArchive zip(archive, size);
  if (!zip.get()) throw std::runtime_error("the archive cannot be opened");
  for (int status = unzGoToFirstFile(zip.get()); status != UNZ_END_OF_LIST_OF_FILE; status = unzGoToNextFile(zip.get())) {
    if (status != UNZ_OK) throw std::runtime_error("the archive's central directory is damaged");
    ArchiveEntryName entry;
    unz_file_info info{};
    if (!read_current(zip.get(), &info, &entry.name)) throw std::runtime_error("an archive entry cannot be read");
    entry.folder = is_folder(entry.name, info);
    begin(entry);
    if (!entry.folder && !read_current_data(zip.get(), info.uncompressed_size, &data))
      throw std::runtime_error("the archive entry " + gbk_to_utf8_for_display(entry.name) +
                               " is damaged: its data does not give its recorded size and CRC");
  }
}

bool entry_data_matches(const uint8_t* data, size_t size, int method, uint32_t crc, uint64_t uncompressed_size) {
  // zlib counts in 32-bit lengths: larger runs go in slices.
  constexpr size_t kSlice = size_t{1} << 30;
  uLong computed = crc32(0, Z_NULL, 0);
  if (method == 0) {
    for (size_t at = 0; at < size; at += kSlice)
      computed = crc32(computed, data + at, static_cast<uInt>(size - at < kSlice ? size - at : kSlice));
    return size == uncompressed_size && computed == crc;
  }
  if (method != Z_DEFLATED) return false;
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  uint8_t buffer[65536];
  uint64_t total = 0;
  size_t given = 0;
  int status = Z_OK;
  while (status == Z_OK && total <= uncompressed_size) {
    if (z.avail_in == 0 && given < size) {
      const size_t slice = size - given < kSlice ? size - given : kSlice;
      z.next_in = const_cast<Bytef*>(data + given);
      z.avail_in = static_cast<uInt>(slice);
      given += slice;
    }
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    const size_t produced = sizeof buffer - z.avail_out;
    computed = crc32(computed, buffer, static_cast<uInt>(produced));
    total += produced;
  }
  inflateEnd(&z);
  // A stream cut short ends with Z_BUF_ERROR (no input left), a damaged one with
  // Z_DATA_ERROR; only a whole stream reaches its end.
  return status == Z_STREAM_END && total == uncompressed_size && computed == crc;
}
