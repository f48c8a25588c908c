// The ZIP records of the archive, written straight into its sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/mkinstaller/archive/archive_options.h"
#include "tools/mkinstaller/archive/entry_data.h"
#include "tools/mkinstaller/archive/entry_plan.h"

// Writes the ZIP records straight into the sink: every entry's data is complete before
// its local header is written, so its CRC and sizes go into the header at once and
// nothing written is ever revisited. The records are those of a basic ZIP archive
// (version 2.0, no data descriptors, no ZIP64).
class ZipWriter {
 public:
  explicit ZipWriter(ArchiveSink& sink) : sink_(sink) {}
  // An entry whose data (if any) is complete.
  void add(const PlannedEntry& e, bool utc_times);
  // An entry whose data follows in pieces (a split file's blocks): its header goes out
  // now with the CRC and sizes still zero, and is completed by end_streamed.
  void begin_streamed(const PlannedEntry& e, bool utc_times);
  // A stored entry whose data follows in pieces, its CRC and size known before: its
  // header complete at once, nothing held back (see crc_of_file).
  void begin_stored(const PlannedEntry& e, bool utc_times);
  void append_stored(const BlockData& block);
  void end_stored(const std::string& shown_name);
  void append_streamed(const BlockData& block);
  void end_streamed();
  // The central directory and its end record; returns the archive's size.
  uint64_t finish();

 private:
  void write_local_header(const PlannedEntry& e, bool utc_times);
  void write_central_record(const PlannedEntry& e, uint32_t local_offset, bool utc_times);
  void put(const uint8_t* data, size_t size);

  ArchiveSink& sink_;
  PlannedEntry streamed_;  // the entry begun by begin_streamed, its data as counted so far
  uint64_t streamed_offset_ = 0;
  bool streamed_utc_ = false;
  uint32_t stored_crc_ = 0;  // of the stored entry's blocks written so far
  uint64_t offset_ = 0;
  std::vector<uint8_t> central_;  // about 64 bytes an entry: 4 MiB at most
  uint32_t entries_ = 0;
};
