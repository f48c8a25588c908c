// Reading a ZIP archive for extraction, on minizip and zlib: the signature test made
// before the archive is opened, the walk over the central directory with each entry's
// local header checked against its central record, and the entry data in chunks.
#pragma once

#include <stdint.h>

#include <minizip/unzip.h>

#include "archive/archive_file.h"
#include "text/text.h"
#include "zip_rules/entry_paths.h"

// Entry data is read and written in pieces of these sizes, in one buffer that the reader
// owns: memory stays the same whatever the size of the entry or of the archive. Large
// pieces make few system calls (under Wine each write is a call into its own layers),
// and an output piece well above zlib's 32 KiB window spares most of the copy that
// inflate makes of its output into the window at the end of every call.
const uint32_t kInputPiece = 64 * 1024;
const uint32_t kOutputPiece = 256 * 1024;

struct ZipEntryInfo {
  int32_t index = 0;           // 0-based position in the central directory
  Text name;                   // stored bytes unchanged (GBK); cut at a NUL byte
  bool name_too_long = false;  // more than kMaxEntryNameBytes bytes: `name` is empty
  uint32_t attributes = 0;     // Windows attributes, from the external attributes
  // File times in 100-ns units since 1601 (UTC); 0 where the archive gives none that
  // can be converted, which leaves that time as the file system sets it.
  uint64_t creation_time = 0;
  uint64_t access_time = 0;
  uint64_t write_time = 0;
  uint32_t compressed_size = 0;
  uint32_t uncompressed_size = 0;
  uint32_t data_crc = 0;       // CRC-32 of the uncompressed data, from the central record

  bool is_folder() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
};

// True when the file's first bytes pass archive_start_acceptable: an archive behind a
// stub, or one without entries, fails.
bool looks_like_zip(const Text& zip_path);

// Windows attributes from a central record's external attributes (DOS bits in the
// lower half, Unix mode in the upper half).
uint32_t attributes_from_external(uint32_t external_attributes);

class ZipReader {
 public:
  ZipReader() = default;
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // Opens the archive (shared for reading only) and reads its end record.
  bool open(const Text& zip_path);
  // The number of entries that read_entry_info accepts in a row from the first; -1 when
  // the central directory cannot be walked at all.
  int32_t count_entries();
  // Moves to entry `index` (forward one record at a time, or from the first when going
  // back) and reads its central record and local header. False when the index is past
  // the end record's count, a record cannot be read, the entry is encrypted, the method
  // is neither stored nor deflated, or the local header disagrees with the central
  // record.
  bool read_entry_info(int32_t index, ZipEntryInfo* info);
  // The number of entries the end-of-central-directory record announces: an entry
  // below it that read_entry_info refuses is a damaged archive, not its end.
  int32_t announced_entries() const { return entry_count_; }
  // Room for kOutputPiece bytes of entry data on their way to the disk; open() makes it.
  uint8_t* output_piece() { return output_; }

  // The data of the entry read last (`entry`), decompressed, in chunks. minizip checks
  // the local header once more and tells where the data begins; the data itself is
  // read here, straight from the archive file into the caller's buffer (stored) or
  // zlib's input (deflated), which spares the copy minizip would make of every byte.
  // The CRC-32 is computed on the way out, so that intact() can tell a sound entry from
  // one whose data was damaged or cut short.
  class EntryData {
   public:
    EntryData(ZipReader& reader, const ZipEntryInfo& entry);
    ~EntryData();
    EntryData(const EntryData&) = delete;
    EntryData& operator=(const EntryData&) = delete;
    bool opened() const { return opened_; }
    // Bytes read into `buffer`: 0 at the end, negative on a read error or corrupt or
    // cut-off deflate data. No more than the entry's uncompressed size comes out.
    int32_t read(void* buffer, uint32_t size);
    // After read() gave 0: true when exactly the entry's size came out and its CRC-32
    // matches the central record's.
    bool intact() const { return uncompressed_left_ == 0 && crc_ == expected_crc_; }

   private:
    int32_t read_unchecked(void* buffer, uint32_t size);
    int32_t inflate_into(uint8_t* buffer, uint32_t size);

    ZipReader& reader_;
    bool opened_ = false;
    bool deflated_ = false;
    bool ended_ = false;
    uint64_t position_ = 0;  // of the next unread data byte in the archive file
    uint32_t compressed_left_ = 0;
    uint32_t uncompressed_left_ = 0;
    uint32_t crc_ = 0;           // of the bytes handed out so far
    uint32_t expected_crc_ = 0;
    z_stream stream_;
  };

 private:
  bool move_to(int32_t index);
  bool local_name_matches(uint64_t data_offset, int extra_size, const char* central_name, uint32_t size);
  void read_local_times(ZipEntryInfo* info);

  ArchiveFile archive_file_;
  unzFile file_ = nullptr;
  int32_t entry_count_ = 0;   // of the end-of-central-directory record
  int32_t current_ = -1;      // entry minizip stands on; -1 when none
  uint8_t* buffer_ = nullptr;  // the one block of the three below
  uint8_t* extra_ = nullptr;   // room for one local extra field (at most 65,535 bytes)
  uint8_t* input_ = nullptr;   // compressed data on its way to zlib, kInputPiece bytes
  uint8_t* output_ = nullptr;  // kOutputPiece bytes
};
