// What every archive the tool writes is given: the options of the build, and where its
// bytes go. The installer's reader is strict about the archive's shape, so the writer
// guarantees it: a local header at offset 0, folders listed before what they hold (the
// installer only makes folders for entries when the install folder is relative), GBK
// names shorter than 260 bytes without ".." or drive colons, no ZIP64, and Unix
// permissions with owner-write set so that files are not created read-only. Entries are
// sorted, so the same input gives the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/mkinstaller/archive/source_walk.h"

struct ArchiveOptions {
  int compression_level = 6;  // zlib level, 0 (stored) to 9
  // The time every entry gets; without it each file keeps its modification time.
  // Set from SOURCE_DATE_EPOCH for reproducible builds.
  std::optional<int64_t> fixed_time;
  // Threads that compress; 0 is one per processor. The bytes are the same for any number.
  unsigned threads = 0;
  // The folder (GBK) that every entry is placed under, so that the installer, which
  // extracts into the folder the user picks (Program Files by default), puts the product
  // into a folder of its own. Empty: the source's contents at the archive's root. A
  // source that already holds exactly this one folder and nothing else is taken as it is.
  std::string top_folder;
  // Whether the progress bar may be drawn (it never is when standard error is no terminal).
  bool show_progress = true;
  // What a source folder's walk leaves out.
  ExcludeRules excludes;
  // Told the names (GBK, "/"-separated) of every file the archive will hold, before any
  // is compressed; throws to stop the build (a shortcut pointing at no file of them).
  std::function<void(const std::vector<std::string>& file_names)> check_files;
};

// Where the archive's bytes go, in order, as they are made: the archive of a large
// product is never whole in memory.
class ArchiveSink {
 public:
  // Throws std::runtime_error when the bytes cannot be kept.
  virtual void write(const uint8_t* data, size_t size) = 0;
  // The bytes written from here on may be overwritten by patch() until release(): an
  // entry whose header is completed once its data has followed.
  virtual void hold() = 0;
  virtual void patch(uint64_t offset, const uint8_t* data, size_t size) = 0;  // offset in the archive
  virtual void release() = 0;
  // Told once, before the first byte: what the archive's entries hold once extracted.
  virtual void product_size(uint64_t) {}

 protected:
  ~ArchiveSink() = default;
};

// The most entries and bytes the basic ZIP format (without ZIP64) can describe.
inline constexpr uint32_t kMaxArchiveEntries = 65535;
inline constexpr uint64_t kMaxArchiveBytes = 0xFFFFFFFFull;
