/*
 * Turns a folder walk into one planned entry per item, each with its GBK name and time, then
 * places the entries under the top folder and passes them to write_archive. Files keep their path
 * and size so they can be read and compressed later; folder entries carry neither.
 */
#include "tools/mkinstaller/archive/from_folder.h"

#include <string>
#include <utility>

#include "tools/mkinstaller/archive/archive_writer.h"
#include "tools/mkinstaller/archive/entry_names.h"
#include "tools/mkinstaller/archive/entry_plan.h"
#include "tools/mkinstaller/archive/memory_sink.h"
#include "tools/mkinstaller/archive/source_walk.h"

namespace fs = std::filesystem;

uint64_t write_archive_from_folder(const fs::path& folder, const ArchiveOptions& options, ArchiveSink& sink) {
  const SourceListing listing = list_source_folder(folder, options.excludes);
  std::vector<PlannedEntry> entries;
  for (const SourceItem& item : listing.items) {
    PlannedEntry e;
    e.shown_name = item.shown;
    e.folder = item.folder;
    e.name = archive_entry_name(item.components, e.folder, item.shown);
    e.modified = modification_time(item.path, options);
    if (!e.folder) {
      e.source_file = item.path;
      e.size = item.size;
    }
    entries.push_back(std::move(e));
    // The limit is checked as entries are added, so the loop stops at the first entry past it
    // instead of naming every item.
    if (entries.size() > kMaxArchiveEntries) throw_too_many_entries();
  }
  place_under_top_folder(entries, options, modification_time(folder, options));
  return write_archive(entries, options, sink);
}

std::vector<uint8_t> build_archive_from_folder(const fs::path& folder, const ArchiveOptions& options) {
  MemorySink sink;
  // The returned size is not needed here; the sink's bytes are the whole archive.
  write_archive_from_folder(folder, options, sink);
  return std::move(sink.bytes);
}
