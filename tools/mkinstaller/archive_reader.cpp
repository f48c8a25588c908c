#include "tools/mkinstaller/archive_reader.h"

#include <minizip/unzip.h>
#include <zlib.h>

#include <stdexcept>

#include "tools/mkinstaller/encoding.h"
#include "tools/mkinstaller/memory_zip_io.h"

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
    if (!entry.folder) {
      if (unzOpenCurrentFile(zip.get()) != UNZ_OK) throw std::runtime_error("the archive entry " + shown + " cannot be read");
      entry.data.resize(info.uncompressed_size);
      int n = info.uncompressed_size == 0 ? 0 : unzReadCurrentFile(zip.get(), entry.data.data(), static_cast<unsigned>(entry.data.size()));
      // Closing checks the CRC once the whole entry has been read.
      int closed = unzCloseCurrentFile(zip.get());
      if (n < 0 || static_cast<uLong>(n) != info.uncompressed_size || closed != UNZ_OK)
        throw std::runtime_error("the archive entry " + shown + " is damaged");
    }
    visit(entry);
  }
}
