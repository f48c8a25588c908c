// The entries an archive will hold, planned before any is compressed: named, sorted,
// checked against what the installer and the basic ZIP format can take, and placed
// under the product's folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/mkinstaller/archive/archive_options.h"
#include "tools/mkinstaller/archive/entry_data.h"

struct PlannedEntry {
  std::string name;        // GBK, "/"-separated, folders end in "/"
  std::string shown_name;  // UTF-8, for messages
  bool folder = false;
  int64_t modified = 0;    // Unix time
  std::filesystem::path source_file;   // a file to compress, or empty when `data` is ready
  uint64_t size = 0;
  bool split = false;      // compressed in blocks (see entry_compression.h)
  EntryData data;
};

// Sorting with "/" below every other byte keeps a folder's entries together and puts
// every folder before its contents, since its name is a prefix of theirs.
bool entry_order(const PlannedEntry& a, const PlannedEntry& b);

[[noreturn]] void throw_too_many_entries();

// Throws std::runtime_error for a plan (sorted) that the installer or the basic ZIP
// format cannot take: nothing at all, too many entries or bytes, a name twice, a name
// both a file and a folder, or two names that differ only in case.
void check_entry_plan(const std::vector<PlannedEntry>& entries);

// Puts every entry under the options' top folder, unless the source is exactly that
// one folder already (every entry lies in it).
void place_under_top_folder(std::vector<PlannedEntry>& entries, const ArchiveOptions& options, int64_t modified);

// The file's own time in whole seconds, as its system keeps it: never the moment of the
// build, so that two builds of an unchanged tree give the same bytes.
int64_t modification_time(const std::filesystem::path& path, const ArchiveOptions& options);
