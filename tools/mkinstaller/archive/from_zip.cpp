/*
 * Reads the whole source ZIP into memory and walks its central directory with minizip through
 * in-memory I/O functions. Each entry becomes a planned entry with a converted name and a time.
 * Files also get their compressed bytes copied raw, along with the method, CRC and size, and are
 * checked by inflating against that CRC and size. A folder already listed is skipped, and missing
 * parent folders are added before the entries go under the top folder and on to write_archive.
 */
#include "tools/mkinstaller/archive/from_zip.h"

#include <minizip/unzip.h>
#include <zlib.h>

#include <ctime>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "tools/mkinstaller/archive/archive_reader.h"
#include "tools/mkinstaller/archive/archive_writer.h"
#include "tools/mkinstaller/archive/entry_names.h"
#include "tools/mkinstaller/archive/entry_plan.h"
#include "tools/mkinstaller/archive/memory_sink.h"
#include "tools/mkinstaller/archive/memory_zip_io.h"
#include "tools/mkinstaller/base/encoding.h"
#include "tools/mkinstaller/base/file_io.h"

namespace fs = std::filesystem;

uint64_t write_archive_from_zip(const fs::path& zip_file, const ArchiveOptions& options, ArchiveSink& sink) {
  std::vector<uint8_t> source = read_file_bytes(zip_file);
  const std::string shown_zip = utf8_of(zip_file);
  MemoryZipFile memory(source.data(), source.size());
  unzFile unz = unzOpen2("memory", memory.functions());
  if (!unz) throw std::runtime_error(shown_zip + " is not a ZIP archive that can be read");
  // Closer is declared after `source` and `memory`, so unzClose runs before the buffer it reads
  // from is freed, both on return and on any throw.
  struct Closer {
    unzFile f;
    ~Closer() { unzClose(f); }
  } closer{unz};

  std::vector<PlannedEntry> entries;
  std::map<std::string, bool> names;  // entry name -> is a folder
  for (int status = unzGoToFirstFile(unz); status != UNZ_END_OF_LIST_OF_FILE; status = unzGoToNextFile(unz)) {
    if (status != UNZ_OK) throw std::runtime_error(shown_zip + ": the central directory is damaged");
    unz_file_info info;
    // The ZIP name length field is 16 bits, so a name is at most 65535 bytes. The name's length is
    // taken from size_filename.
    char raw_name[65536];
    if (unzGetCurrentFileInfo(unz, &info, raw_name, sizeof raw_name, nullptr, 0, nullptr, 0) != UNZ_OK)
      throw std::runtime_error(shown_zip + ": an entry cannot be read");
    // Bit 11 (0x800) of the general purpose flag marks a UTF-8 name; 0x10 in the external
    // attributes is the DOS folder bit.
    SourceEntryName named = source_entry_name(std::string(raw_name, info.size_filename), (info.flag & 0x800) != 0,
                                              (info.external_fa & 0x10) != 0, shown_zip);
    const bool folder = named.folder;
    const std::string& shown = named.shown;
    PlannedEntry e;
    e.shown_name = shown;
    e.folder = folder;
    e.name = named.name;
    e.modified = options.fixed_time ? *options.fixed_time : 0;
    if (!options.fixed_time) {
      // The DOS time of the source, taken as local time as the ZIP convention has it.
      std::tm parts{};
      // DOS years count from 1980 and tm_year from 1900, hence +80. Months run 1 to 12, hence -1.
      // Seconds are stored halved, so a seconds field of 17 gives 34.
      parts.tm_year = static_cast<int>((info.dosDate >> 25) & 0x7F) + 80;
      parts.tm_mon = static_cast<int>((info.dosDate >> 21) & 0x0F) - 1;
      parts.tm_mday = static_cast<int>((info.dosDate >> 16) & 0x1F);
      parts.tm_hour = static_cast<int>((info.dosDate >> 11) & 0x1F);
      parts.tm_min = static_cast<int>((info.dosDate >> 5) & 0x3F);
      parts.tm_sec = static_cast<int>((info.dosDate & 0x1F) * 2);
      parts.tm_isdst = -1;
      // tm_isdst -1 lets mktime decide on daylight saving for this local time. A time mktime
      // cannot represent becomes 0.
      std::time_t t = std::mktime(&parts);
      e.modified = t == static_cast<std::time_t>(-1) ? 0 : static_cast<int64_t>(t);
    }
    if (!folder) {
      // Bit 0 of the general purpose flag marks an encrypted entry.
      if (info.flag & 1) throw std::runtime_error(shown_zip + ": \"" + shown + "\" is encrypted, which the installer cannot read");
      if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
        throw std::runtime_error(shown_zip + ": \"" + shown + "\" uses compression method " +
                                 std::to_string(info.compression_method) + "; the installer reads only stored and deflated entries");
      int method = 0, level = 0;
      // With raw set to 1, minizip hands back the stored bytes without inflating them, and reports
      // the entry's method and level.
      if (unzOpenCurrentFile2(unz, &method, &level, 1) != UNZ_OK)
        throw std::runtime_error(shown_zip + ": \"" + shown + "\" cannot be read");
      e.data.method = method;
      e.data.crc = static_cast<uint32_t>(info.crc);
      e.data.size = info.uncompressed_size;
      // This check comes before allocating, so a record's size cannot ask for more memory than the
      // source file itself holds.
      if (info.compressed_size > source.size())  // a record that claims more than the file holds
        throw std::runtime_error(shown_zip + ": \"" + shown + "\" is cut short or damaged");
      e.data.bytes = EntryBytes::of_size(info.compressed_size);
      int n = info.compressed_size == 0 ? 0 : unzReadCurrentFile(unz, e.data.bytes.data(), static_cast<unsigned>(info.compressed_size));
      unzCloseCurrentFile(unz);
      if (n < 0 || static_cast<uLong>(n) != info.compressed_size)
        throw std::runtime_error(shown_zip + ": \"" + shown + "\" is cut short or damaged");
      // The data is copied compressed, so nothing else would read it before the customer's
      // installer does: it must inflate to its recorded size and CRC here.
      if (!entry_data_matches(e.data.bytes.data(), static_cast<size_t>(n), method, e.data.crc, e.data.size))
        throw std::runtime_error(shown_zip + ": \"" + shown + "\" is damaged: its data does not give its recorded size and CRC");
      e.size = info.uncompressed_size;
    }
    auto known = names.find(e.name);
    // Only a folder that is already known as a folder is skipped. A file named twice, or a file
    // and a folder with one name, are both kept in the plan.
    if (known != names.end() && known->second && folder) continue;  // a folder listed twice
    names[e.name] = folder;
    entries.push_back(std::move(e));
  }
  // Every folder that holds an entry gets an entry of its own, so that the installer
  // can make it before extracting into it.
  std::vector<PlannedEntry> folders;
  for (const PlannedEntry& e : entries) {
    std::string name = e.name;
    if (e.folder) name.pop_back();
    // Parents are walked from the deepest up: "a/b/c.txt" yields "a/b/" and then "a/". emplace
    // adds each parent once across all entries.
    for (size_t slash = name.rfind('/'); slash != std::string::npos; slash = name.rfind('/', slash - 1)) {
      std::string parent = name.substr(0, slash + 1);
      if (names.emplace(parent, true).second) {
        PlannedEntry f;
        f.name = parent;
        f.shown_name = gbk_to_utf8_for_display(parent);
        f.folder = true;
        // An added folder takes the time of the first entry found inside it.
        f.modified = e.modified;
        folders.push_back(std::move(f));
      }
      // At slash 0, slash - 1 would wrap to npos, and rfind would find the same "/" again forever.
      if (slash == 0) break;
    }
  }
  // The folders are gathered apart and appended here, because pushing into `entries` while looping
  // over it could invalidate the loop's references.
  for (PlannedEntry& f : folders) entries.push_back(std::move(f));
  // The top folder's time is the ZIP file's own time, or the fixed time.
  place_under_top_folder(entries, options, modification_time(zip_file, options));
  return write_archive(entries, options, sink);
}

std::vector<uint8_t> build_archive_from_zip(const fs::path& zip_file, const ArchiveOptions& options) {
  MemorySink sink;
  write_archive_from_zip(zip_file, options, sink);
  return std::move(sink.bytes);
}
