/*
 * Reads a ZIP archive held in memory through minizip, in three ways: a summary that stops at the
 * first entry the installer could not take, a listing of each central-directory entry with its
 * attributes and local timestamp, and a walk that decompresses each file and hands it to a
 * callback. Each function builds its own OpenArchive over the same bytes, so no state is kept
 * between calls. Entry names stay as raw bytes and are converted with gbk_to_utf8_for_display only
 * for messages.
 */
#include "tools/mkinstaller/archive_reader.h"

#include <minizip/unzip.h>
#include <zlib.h>

#include <stdexcept>

#include "tools/mkinstaller/encoding.h"
#include "tools/mkinstaller/memory_zip_io.h"

namespace {

// Keeps the memory source and the minizip handle together so the handle is closed before the
// source it reads from goes away.
class OpenArchive {
 public:
  // memory_ is declared before unz_, so it is built first and its functions are ready when
  // unzOpen2 reads through them; swapping the two fields would break that. A failed open leaves
  // unz_ null, which callers test through get().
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
  // A ZIP name length is a 16-bit field, at most 65535 bytes, so the 65536-byte buffer always
  // holds the whole name.
  if (unzGetCurrentFileInfo(unz, info, buffer, sizeof buffer, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  name->assign(buffer, info->size_filename);
  return true;
}

bool is_folder(const std::string& name, const unz_file_info& info) {
  // Any one of three tests marks a folder; a name ending in '/' counts even when neither attribute
  // bit is set.
  return (info.external_fa & 0x10) != 0 || (info.external_fa & 0x40000000) != 0 || (!name.empty() && name.back() == '/');
}

}  // namespace

ArchiveSummary summarize_archive(const uint8_t* archive, size_t size) {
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
  // From here on the archive counts as readable even if a later entry fails; counts gathered
  // before that failure are kept.
  summary.readable = true;
  summary.listed_entries = static_cast<uint32_t>(global.number_entry);
  int status = unzGoToFirstFile(zip.get());
  // The loop runs the number of times the end record lists, so a directory holding fewer records
  // surfaces as a failed step rather than an early end.
  for (uint32_t index = 0; index < summary.listed_entries; ++index, status = unzGoToNextFile(zip.get())) {
    unz_file_info info{};
    std::string name;
    // Opening the entry compares its local header with the central record, as the
    // installer's walk does; it stops at the first entry that fails.
    int method = 0, level = 0;
    if (status != UNZ_OK || !read_current(zip.get(), &info, &name) ||
        unzOpenCurrentFile2(zip.get(), &method, &level, 1) != UNZ_OK) {
      // index is zero-based, so a failure at index 0 is reported as "entry 1".
      summary.problem = "entry " + std::to_string(index + 1) + " cannot be read; the installer would stop there";
      return summary;
    }
    unzCloseCurrentFile(zip.get());
    // Only stored (0) and deflated entries pass; for example method 12 stops the summary at that
    // entry.
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
      summary.problem = "entry " + std::to_string(index + 1) + " (" + gbk_to_utf8_for_display(name) +
                        ") uses compression method " + std::to_string(info.compression_method) +
                        "; the installer would stop there";
      return summary;
    }
    ++summary.readable_entries;
    // Folder sizes are left out of the byte totals.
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
    // Fields are little-endian: the bytes 0x55 0x54 give the id 0x5455.
    const unsigned id = extra[at] | extra[at + 1] << 8;
    const size_t length = extra[at + 2] | extra[at + 3] << 8;
    const uint8_t* data = extra + at + 4;
    // A block claiming more bytes than remain ends the search with no time rather than reading
    // past the buffer.
    if (at + 4 + length > size) return false;
    // Five bytes are needed: the flag byte and the four bytes of the time.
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
  // An archive with no entries reaches end of list at once and yields an empty vector.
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
    // The raw open (last argument 1) does not decompress; if it fails the entry is still listed,
    // only without a time read from its local header.
    if (unzOpenCurrentFile2(zip.get(), &method, &level, 1) == UNZ_OK) {
      uint8_t extra[65536];
      int n = unzGetLocalExtrafield(zip.get(), extra, sizeof extra);
      // A result of zero or below leaves has_utc_time as it was.
      if (n > 0) e.has_utc_time = utc_modification_time(extra, static_cast<size_t>(n), &e.utc_time);
      unzCloseCurrentFile(zip.get());
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

void for_each_archive_entry(const uint8_t* archive, size_t size,
                            const std::function<void(const ArchiveEntryContent&)>& visit) {
  OpenArchive zip(archive, size);
  if (!zip.get()) throw std::runtime_error("the archive cannot be opened");
  for (int status = unzGoToFirstFile(zip.get()); status != UNZ_END_OF_LIST_OF_FILE; status = unzGoToNextFile(zip.get())) {
    if (status != UNZ_OK) throw std::runtime_error("the archive's central directory is damaged");
    ArchiveEntryContent entry;
    unz_file_info info{};
    if (!read_current(zip.get(), &info, &entry.name)) throw std::runtime_error("an archive entry cannot be read");
    entry.folder = is_folder(entry.name, info);
    const std::string shown = gbk_to_utf8_for_display(entry.name);
    // Folders are never opened, so they reach visit with no data read.
    if (!entry.folder) {
      if (unzOpenCurrentFile(zip.get()) != UNZ_OK) throw std::runtime_error("the archive entry " + shown + " cannot be read");
      entry.data.resize(info.uncompressed_size);
      // An empty file skips the read, since there is nothing to read.
      int n = info.uncompressed_size == 0 ? 0 : unzReadCurrentFile(zip.get(), entry.data.data(), static_cast<unsigned>(entry.data.size()));
      // Closing checks the CRC once the whole entry has been read.
      int closed = unzCloseCurrentFile(zip.get());
      // A short read, a read error or a failed close each count as damage.
      if (n < 0 || static_cast<uLong>(n) != info.uncompressed_size || closed != UNZ_OK)
        throw std::runtime_error("the archive entry " + shown + " is damaged");
    }
    visit(entry);
  }
}
