#include "tools/mkinstaller/archive_builder.h"

#include <libdeflate.h>
#include <minizip/unzip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include "tools/mkinstaller/byte_pool.h"
#include "tools/mkinstaller/encoding.h"
#include "tools/mkinstaller/entry_compression.h"
#include "tools/mkinstaller/entry_names.h"
#include "tools/mkinstaller/file_io.h"
#include "tools/mkinstaller/archive_reader.h"
#include "tools/mkinstaller/block_file_reader.h"
#include "tools/mkinstaller/memory_zip_io.h"
#include "tools/mkinstaller/ordered_work.h"
#include "tools/mkinstaller/progress.h"
#include "tools/mkinstaller/source_walk.h"
#include "tools/mkinstaller/worker_threads.h"
#include "zip_rules/entry_paths.h"
#include "zip_rules/windows_names.h"

namespace fs = std::filesystem;

namespace {

// External attributes: Unix mode in the upper half (with owner-write, so the installer
// does not create the file read-only) and the DOS bits in the lower half.
constexpr uLong kFileAttributes = (0100644u << 16) | 0x20;    // regular rw-r--r--, archive
constexpr uLong kFolderAttributes = (040755u << 16) | 0x10;   // directory rwxr-xr-x, folder
constexpr uLong kVersionMadeByUnix = (3u << 8) | 20;
// Bytes of files read and being compressed but not yet written: bounds memory (about twice
// this, input and output) while leaving every core a large file to work on.
constexpr uint64_t kInFlightBytes = 64u << 20;

// Bytes without the zero-filling of std::vector: entries are large and written once.
struct Buffer {
  PoolBlock block;
  size_t size = 0;
  static Buffer of_size(size_t n) { return {PoolBlock{std::unique_ptr<uint8_t[]>(new uint8_t[n > 0 ? n : 1]), n}, n}; }
  static Buffer from_pool(BytePool& pool, size_t n) { return {pool.take(n), n}; }
  const uint8_t* data() const { return block.bytes.get(); }
  uint8_t* data() { return block.bytes.get(); }
};

// The whole file, which must still have the size it was listed with.
Buffer read_entry_file(const fs::path& path, uint64_t listed_size, const std::string& shown, BytePool& pool) {
  UniqueFile f = open_file(path, "rb");
  if (!f) throw std::runtime_error("cannot open " + utf8_of(path) + ": " + std::strerror(errno));
  Buffer buffer = Buffer::from_pool(pool, static_cast<size_t>(listed_size));
  size_t n = buffer.size == 0 ? 0 : std::fread(buffer.data(), 1, buffer.size, f.get());
  if (std::ferror(f.get())) throw std::runtime_error("cannot read " + utf8_of(path) + ": " + std::strerror(errno));
  if (n != buffer.size || std::fgetc(f.get()) != EOF)
    throw std::runtime_error("\"" + shown + "\" changed while it was being read; build again when nothing writes to it");
  return buffer;
}

struct EntryData {
  Buffer bytes;  // as stored: deflated (method 8) or plain (method 0)
  int method = 0;
  uint32_t crc = 0;
  uint64_t size = 0;  // uncompressed
};

struct PlannedEntry {
  std::string name;        // GBK, "/"-separated, folders end in "/"
  std::string shown_name;  // UTF-8, for messages
  bool folder = false;
  int64_t modified = 0;    // Unix time
  fs::path source_file;    // a file to compress, or empty when `data` is ready
  uint64_t size = 0;
  bool split = false;      // compressed in blocks (see entry_compression.h)
  EntryData data;
};

// Sorting with "/" below every other byte keeps a folder's entries together and puts
// every folder before its contents, since its name is a prefix of theirs.
bool entry_order(const PlannedEntry& a, const PlannedEntry& b) {
  auto key = [](unsigned char c) { return c == '/' ? 0 : static_cast<int>(c); };
  return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                      [&](char x, char y) { return key(x) < key(y); });
}

uLong dos_date_time(int64_t unix_time, bool utc) {
  std::time_t t = static_cast<std::time_t>(unix_time);
  std::tm parts{};
#ifdef _WIN32
  bool ok = (utc ? gmtime_s(&parts, &t) : localtime_s(&parts, &t)) == 0;
#else
  bool ok = (utc ? gmtime_r(&t, &parts) : localtime_r(&t, &parts)) != nullptr;
#endif
  // DOS dates run from 1980 to 2107.
  if (!ok || parts.tm_year < 80) return (0u << 25) | (1u << 21) | (1u << 16);  // 1980-01-01
  if (parts.tm_year > 207) return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
  return static_cast<uLong>(parts.tm_year - 80) << 25 | static_cast<uLong>(parts.tm_mon + 1) << 21 |
         static_cast<uLong>(parts.tm_mday) << 16 | static_cast<uLong>(parts.tm_hour) << 11 |
         static_cast<uLong>(parts.tm_min) << 5 | static_cast<uLong>(parts.tm_sec / 2);
}

// The Info-ZIP extended timestamp (modification time, UTC), which the installer prefers
// over the DOS time with its local-time ambiguity.
std::vector<uint8_t> timestamp_field(int64_t unix_time) {
  uint32_t t = static_cast<uint32_t>(std::clamp<int64_t>(unix_time, 0, 0xFFFFFFFF));
  return {'U', 'T', 5, 0, 1, static_cast<uint8_t>(t), static_cast<uint8_t>(t >> 8), static_cast<uint8_t>(t >> 16),
          static_cast<uint8_t>(t >> 24)};
}

EntryData compress(Buffer input, int level, Compressors* compressors, BytePool& pool) {
  EntryData data;
  data.size = input.size;
  data.crc = libdeflate_crc32(0, input.data(), input.size);
  if (level > 0 && input.size > 0) {
    const size_t room = compressors->whole_bound(input.size);
    data.bytes = Buffer::from_pool(pool, room);
    data.bytes.size = compressors->deflate_whole(input.data(), input.size, data.bytes.data(), room);
    if (data.bytes.size == 0) throw std::runtime_error("libdeflate failed to compress");
    data.method = Z_DEFLATED;
  }
  // Data that does not shrink is stored as it is: smaller, and faster to extract.
  if (data.method != Z_DEFLATED || data.bytes.size >= input.size) {
    pool.give_back(std::move(data.bytes.block));
    data.bytes = std::move(input);
    data.method = 0;
  } else {
    pool.give_back(std::move(input.block));
  }
  return data;
}

// A block of a split file: the whole file would not fit in memory on every system, and
// compressing it in blocks lets every core take a part.
struct BlockData {
  Buffer bytes;  // deflated, ending on a byte boundary (the last block ends the stream)
  uint32_t crc = 0;
  uint64_t size = 0;  // uncompressed
};

// A block of a split file as read, after the bytes that prime it (see BlockFileReader).
struct BlockInput {
  Buffer bytes;  // `prime` bytes, then the block
  size_t prime = 0;
};

// The CRC-32 of a large file that is stored, not deflated: its local header comes before
// its data and cannot be completed afterwards when the archive's bytes stream on through
// a compressor (the solid archive), so the file is read once for its CRC ahead of its
// blocks. The blocks' own CRC is held against it after the last one: a file that changed
// in between is refused.
uint32_t crc_of_file(const PlannedEntry& e) {
  BlockFileReader reader(e.source_file, e.size, e.shown_name, 0);
  constexpr size_t kPiece = 1u << 20;
  std::vector<uint8_t> piece(kPiece);
  uint32_t crc = 0;
  for (uint64_t at = 0; at < e.size; at += kPiece) {
    const size_t size = static_cast<size_t>(std::min<uint64_t>(kPiece, e.size - at));
    reader.read_next(piece.data(), 0, size);
    crc = libdeflate_crc32(crc, piece.data(), size);
  }
  return crc;
}

BlockInput read_block(BlockFileReader& reader, const PlannedEntry& e, uint64_t block, BytePool& pool) {
  const uint64_t start = block * kSplitBlockSize;
  const size_t size = static_cast<size_t>(std::min<uint64_t>(kSplitBlockSize, e.size - start));
  BlockInput input;
  // Stored blocks need no priming.
  input.prime = e.data.method == 0 ? 0 : static_cast<size_t>(std::min<uint64_t>(kSplitPrimeSize, start));
  input.bytes = Buffer::from_pool(pool, input.prime + size);
  reader.read_next(input.bytes.data(), input.prime, size);
  return input;
}

BlockData compress_block(BlockInput input, bool last, Compressors& compressors, BytePool& pool) {
  const uint8_t* block = input.bytes.data() + input.prime;
  const size_t size = input.bytes.size - input.prime;
  BlockData data;
  data.size = size;
  data.crc = libdeflate_crc32(0, block, size);
  const size_t room = Compressors::block_bound(size);
  data.bytes = Buffer::from_pool(pool, room);
  data.bytes.size = compressors.deflate_block(block, input.prime, size, last, data.bytes.data(), room);
  pool.give_back(std::move(input.bytes.block));
  return data;
}

// A block of a large stored file: its bytes as they are.
BlockData store_block(BlockInput input) {
  BlockData data;
  data.size = input.bytes.size;
  data.crc = libdeflate_crc32(0, input.bytes.data(), input.bytes.size);
  data.bytes = std::move(input.bytes);
  return data;
}

[[noreturn]] void throw_too_many_entries() {
  throw std::runtime_error("the source holds more than " + std::to_string(kMaxArchiveEntries) +
                           " files and folders, the most an archive without ZIP64 can list");
}

// Windows compares names without regard to case: of "README" and "readme" (or a folder
// "Lib/" and a file "lib") the second would overwrite or block the first at the
// customer. Folders are entries of their own here, so every level is compared.
void check_names_differ_beyond_case(const std::vector<PlannedEntry>& entries) {
  std::map<std::string, const PlannedEntry*> by_folded_name;
  for (const PlannedEntry& e : entries) {
    const std::string name = e.folder ? e.name.substr(0, e.name.size() - 1) : e.name;
    const Text folded = windows_case_folded(Text(name.c_str()));
    auto [known, added] = by_folded_name.emplace(std::string(folded.c_str(), static_cast<size_t>(folded.len())), &e);
    if (!added)
      throw std::runtime_error("the archive entries \"" + known->second->shown_name + "\" and \"" + e.shown_name +
                               "\" differ only in the case of letters: Windows takes them for one name");
  }
}

void check_limits(const std::vector<PlannedEntry>& entries) {
  if (entries.empty()) throw std::runtime_error("there is nothing to install: the source holds no files or folders");
  if (entries.size() > kMaxArchiveEntries) throw_too_many_entries();
  uint64_t total = 0;
  for (const PlannedEntry& e : entries) {
    if (e.size >= kMaxArchiveBytes)
      throw std::runtime_error("\"" + e.shown_name + "\" is 4 GiB or larger, which an archive without ZIP64 cannot hold");
    total += e.size;
  }
  if (total >= kMaxArchiveBytes)
    throw std::runtime_error("the source holds 4 GiB or more, which an archive without ZIP64 cannot hold");
  std::set<std::string> folders;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i > 0 && entries[i].name == entries[i - 1].name)
      throw std::runtime_error("the archive would hold \"" + entries[i].shown_name + "\" twice");
    if (entries[i].folder) folders.insert(entries[i].name);
  }
  for (const PlannedEntry& e : entries) {
    if (!e.folder && folders.count(e.name + "/"))
      throw std::runtime_error("the archive would hold \"" + e.shown_name + "\" both as a file and as a folder");
  }
  check_names_differ_beyond_case(entries);
}

// Writes the ZIP records straight into the sink: every entry's data is complete before
// its local header is written, so its CRC and sizes go into the header at once and
// nothing written is ever revisited. The records are those of a basic ZIP archive
// (version 2.0, no data descriptors, no ZIP64).
class ZipWriter {
 public:
  explicit ZipWriter(ArchiveSink& sink) : sink_(sink) {}

  void add(const PlannedEntry& e, bool utc_times) {
    const uint64_t stored = e.folder ? 0 : e.data.bytes.size;
    if (offset_ + 30 + e.name.size() + 9 + stored >= kMaxArchiveBytes) throw_too_large();
    const uint32_t local_offset = static_cast<uint32_t>(offset_);
    write_local_header(e, utc_times);
    if (stored > 0) put(e.data.bytes.data(), static_cast<size_t>(stored));
    write_central_record(e, local_offset, utc_times);
  }

 private:
  // What the local header and the central record both say of an entry; a folder has no data.
  struct RecordFields {
    uint32_t dos_time;
    std::vector<uint8_t> extra;
    uint16_t method;
    uint32_t crc;
    uint64_t stored;
    uint64_t size;
  };
  static RecordFields record_fields_of(const PlannedEntry& e, bool utc_times) {
    return {static_cast<uint32_t>(dos_date_time(e.modified, utc_times)), timestamp_field(e.modified),
            static_cast<uint16_t>(e.folder ? 0 : e.data.method), e.folder ? 0 : e.data.crc,
            e.folder ? 0 : e.data.bytes.size, e.folder ? 0 : e.data.size};
  }

  void write_local_header(const PlannedEntry& e, bool utc_times) {
    const RecordFields f = record_fields_of(e, utc_times);
    std::vector<uint8_t> header;
    put32(header, 0x04034b50);
    put16(header, kVersionNeeded);
    put16(header, 0);  // flags: no data descriptor, names in the local code page (GBK)
    put16(header, f.method);
    put32(header, f.dos_time);
    put32(header, f.crc);
    put32(header, static_cast<uint32_t>(f.stored));
    put32(header, static_cast<uint32_t>(f.size));
    put16(header, static_cast<uint16_t>(e.name.size()));
    put16(header, static_cast<uint16_t>(f.extra.size()));
    header.insert(header.end(), e.name.begin(), e.name.end());
    header.insert(header.end(), f.extra.begin(), f.extra.end());
    put(header.data(), header.size());
  }

  void write_central_record(const PlannedEntry& e, uint32_t local_offset, bool utc_times) {
    const RecordFields f = record_fields_of(e, utc_times);
    put32(central_, 0x02014b50);
    put16(central_, static_cast<uint16_t>(kVersionMadeByUnix));
    put16(central_, kVersionNeeded);
    put16(central_, 0);
    put16(central_, f.method);
    put32(central_, f.dos_time);
    put32(central_, f.crc);
    put32(central_, static_cast<uint32_t>(f.stored));
    put32(central_, static_cast<uint32_t>(f.size));
    put16(central_, static_cast<uint16_t>(e.name.size()));
    put16(central_, static_cast<uint16_t>(f.extra.size()));
    put16(central_, 0);  // comment
    put16(central_, 0);  // disk
    put16(central_, 0);  // internal attributes
    put32(central_, static_cast<uint32_t>(e.folder ? kFolderAttributes : kFileAttributes));
    put32(central_, local_offset);
    central_.insert(central_.end(), e.name.begin(), e.name.end());
    central_.insert(central_.end(), f.extra.begin(), f.extra.end());
    ++entries_;
  }

 public:
  // An entry whose data follows in pieces (a split file's blocks): its header goes out
  // now with the CRC and sizes still zero, and is completed by end_streamed.
  void begin_streamed(const PlannedEntry& e, bool utc_times) {
    sink_.hold();
    streamed_.name = e.name;
    streamed_.modified = e.modified;
    streamed_.folder = false;
    streamed_.data.method = Z_DEFLATED;
    streamed_.data.crc = 0;
    streamed_.data.size = 0;
    streamed_.data.bytes.size = 0;
    streamed_offset_ = offset_;
    streamed_utc_ = utc_times;
    write_local_header(streamed_, utc_times);
  }
  // A stored entry whose data follows in pieces, its CRC and size known before: its
  // header complete at once, nothing held back (see crc_of_file).
  void begin_stored(const PlannedEntry& e, bool utc_times) {
    streamed_.name = e.name;
    streamed_.modified = e.modified;
    streamed_.folder = false;
    streamed_.data.method = 0;
    streamed_.data.crc = e.data.crc;
    streamed_.data.size = e.size;
    streamed_.data.bytes.size = e.size;
    streamed_offset_ = offset_;
    streamed_utc_ = utc_times;
    if (offset_ + 30 + e.name.size() + 9 + e.size >= kMaxArchiveBytes) throw_too_large();
    write_local_header(streamed_, utc_times);
    stored_crc_ = 0;
  }
  void append_stored(const BlockData& block) {
    put(block.bytes.data(), block.bytes.size);
    stored_crc_ = static_cast<uint32_t>(crc32_combine(stored_crc_, block.crc, static_cast<z_off_t>(block.size)));
  }
  void end_stored(const std::string& shown_name) {
    if (stored_crc_ != streamed_.data.crc)
      throw std::runtime_error("\"" + shown_name + "\" changed while it was being read; build again when nothing writes to it");
    write_central_record(streamed_, static_cast<uint32_t>(streamed_offset_), streamed_utc_);
  }

  void append_streamed(const BlockData& block) {
    if (offset_ + block.bytes.size >= kMaxArchiveBytes) throw_too_large();
    put(block.bytes.data(), block.bytes.size);
    streamed_.data.crc = static_cast<uint32_t>(crc32_combine(streamed_.data.crc, block.crc, static_cast<z_off_t>(block.size)));
    streamed_.data.size += block.size;
    streamed_.data.bytes.size += block.bytes.size;
  }
  void end_streamed() {
    uint8_t fields[12];
    const uint32_t values[3] = {streamed_.data.crc, static_cast<uint32_t>(streamed_.data.bytes.size),
                                static_cast<uint32_t>(streamed_.data.size)};
    for (int i = 0; i < 12; ++i) fields[i] = static_cast<uint8_t>(values[i / 4] >> (8 * (i % 4)));
    sink_.patch(streamed_offset_ + 14, fields, sizeof fields);
    sink_.release();
    write_central_record(streamed_, static_cast<uint32_t>(streamed_offset_), streamed_utc_);
  }

  // The central directory and its end record; returns the archive's size.
  uint64_t finish() {
    if (offset_ + central_.size() + 22 >= kMaxArchiveBytes) throw_too_large();
    const uint32_t central_offset = static_cast<uint32_t>(offset_);
    std::vector<uint8_t> end;
    put32(end, 0x06054b50);
    put16(end, 0);  // this disk
    put16(end, 0);  // the disk where the central directory starts
    put16(end, static_cast<uint16_t>(entries_));
    put16(end, static_cast<uint16_t>(entries_));
    put32(end, static_cast<uint32_t>(central_.size()));
    put32(end, central_offset);
    put16(end, 0);  // comment
    put(central_.data(), central_.size());
    put(end.data(), end.size());
    return offset_;
  }

 private:
  static constexpr uint16_t kVersionNeeded = 20;

  static void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
  static void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v));
    put16(out, static_cast<uint16_t>(v >> 16));
  }
  void put(const uint8_t* data, size_t size) {
    if (size == 0) return;
    sink_.write(data, size);
    offset_ += size;
  }
  [[noreturn]] static void throw_too_large() {
    throw std::runtime_error("the archive came to 4 GiB or more, which the basic ZIP format cannot describe");
  }

  ArchiveSink& sink_;
  PlannedEntry streamed_;  // the entry begun by begin_streamed, its data as counted so far
  uint64_t streamed_offset_ = 0;
  bool streamed_utc_ = false;
  uint32_t stored_crc_ = 0;  // of the stored entry's blocks written so far
  uint64_t offset_ = 0;
  std::vector<uint8_t> central_;  // about 64 bytes an entry: 4 MiB at most
  uint32_t entries_ = 0;
};

// Keeps the archive in memory.
class VectorSink : public ArchiveSink {
 public:
  void write(const uint8_t* data, size_t size) override { bytes.insert(bytes.end(), data, data + size); }
  void hold() override {}
  void patch(uint64_t offset, const uint8_t* data, size_t size) override {
    std::copy(data, data + size, bytes.begin() + static_cast<ptrdiff_t>(offset));
  }
  void release() override {}
  std::vector<uint8_t> bytes;
};

// Compresses the entries that still need it on every core and writes all in order, so
// that the bytes do not depend on the number of cores.
uint64_t write_archive(std::vector<PlannedEntry>& entries, const ArchiveOptions& options, ArchiveSink& sink) {
  std::sort(entries.begin(), entries.end(), entry_order);
  check_limits(entries);
  if (options.check_files) {
    std::vector<std::string> files;
    for (const PlannedEntry& e : entries)
      if (!e.folder) files.push_back(e.name);
    options.check_files(files);
  }
  uint64_t total = 0;
  for (const PlannedEntry& e : entries) total += e.size;
  sink.product_size(total);

  ZipWriter writer(sink);
  ProgressBar progress("compressing", options.show_progress ? total : 0);  // nothing to show: none drawn
  BytePool pool(2 * kInFlightBytes);
  const int level = options.compression_level;
  std::unique_ptr<Compressors> compressors(level > 0 ? new Compressors(level) : nullptr);
  // The work items: an entry, or one block of a split entry.
  struct Item {
    size_t entry;
    uint64_t block;
    BlockInput input;  // a block's, read in order before its work
    BlockData data;
  };
  std::vector<Item> items;
  for (size_t i = 0; i < entries.size(); ++i) {
    PlannedEntry& e = entries[i];
    // Large files go in blocks at every level: stored ones too, so that memory stays
    // flat whatever a file's size.
    e.split = !e.source_file.empty() && e.size > kWholeFileLimit;
    if (e.split) e.data.method = level > 0 ? Z_DEFLATED : 0;
    const uint64_t blocks = e.split ? (e.size + kSplitBlockSize - 1) / kSplitBlockSize : 1;
    for (uint64_t b = 0; b < blocks; ++b) items.push_back(Item{i, b, BlockInput{}, BlockData{}});
  }
  const bool utc_times = options.fixed_time.has_value();
  OrderedWork work;
  work.count = items.size();
  work.needs_work = [&](size_t i) { return !entries[items[i].entry].source_file.empty(); };
  work.weight = [&](size_t i) {
    const PlannedEntry& e = entries[items[i].entry];
    return e.split ? std::min<uint64_t>(kSplitBlockSize, e.size - items[i].block * kSplitBlockSize) : e.size;
  };
  // A split file is read front to back through one open file, its blocks one after the
  // other (the preparations run in order), and compressed on every core: each block's
  // priming bytes are then those of the block before as it was read and checksummed.
  std::unique_ptr<BlockFileReader> reading;
  work.prepare = [&](size_t i) {
    const PlannedEntry& e = entries[items[i].entry];
    if (!e.split) return;
    if (items[i].block == 0) {
      if (e.data.method == 0) entries[items[i].entry].data.crc = crc_of_file(e);
      reading.reset(new BlockFileReader(e.source_file, e.size, e.shown_name, kSplitPrimeSize));
    }
    items[i].input = read_block(*reading, e, items[i].block, pool);
  };
  work.work = [&](size_t i) {
    PlannedEntry& e = entries[items[i].entry];
    if (e.split && e.data.method == 0)
      items[i].data = store_block(std::move(items[i].input));
    else if (e.split)
      items[i].data = compress_block(std::move(items[i].input), (items[i].block + 1) * kSplitBlockSize >= e.size,
                                     *compressors, pool);
    else
      e.data = compress(read_entry_file(e.source_file, e.size, e.shown_name, pool), level, compressors.get(), pool);
  };
  work.take = [&](size_t i) {
    PlannedEntry& e = entries[items[i].entry];
    if (!e.split) {
      writer.add(e, utc_times);
      progress.advance(e.size);
      pool.give_back(std::move(e.data.bytes.block));  // written: the next entries may use it
      return;
    }
    Item& item = items[i];
    const bool stored = e.data.method == 0;
    if (item.block == 0) stored ? writer.begin_stored(e, utc_times) : writer.begin_streamed(e, utc_times);
    stored ? writer.append_stored(item.data) : writer.append_streamed(item.data);
    progress.advance(item.data.size);
    const bool last = (item.block + 1) * kSplitBlockSize >= e.size;
    pool.give_back(std::move(item.data.bytes.block));
    if (last) stored ? writer.end_stored(e.shown_name) : writer.end_streamed();
  };
  OrderedWorkLimits limits;
  limits.threads = options.threads > 0 ? options.threads : processor_count();
  limits.in_flight_weight = kInFlightBytes;
  run_ordered_work(work, limits);
  return writer.finish();
}

// Puts every entry under the options' top folder, unless the source is exactly that
// one folder already (every entry lies in it).
void place_under_top_folder(std::vector<PlannedEntry>& entries, const ArchiveOptions& options, int64_t modified) {
  const std::string& top = options.top_folder;
  if (top.empty() || entries.empty()) return;
  const std::string prefix = top + "/";
  const std::string shown_top = gbk_to_utf8_for_display(top);
  archive_entry_name({shown_top}, true, shown_top);  // refuses what Windows cannot make a folder of
  if (std::all_of(entries.begin(), entries.end(),
                  [&](const PlannedEntry& e) { return e.name.compare(0, prefix.size(), prefix) == 0; }))
    return;
  for (PlannedEntry& e : entries) {
    e.name = prefix + e.name;
    e.shown_name = shown_top + "/" + e.shown_name;
    if (e.name.size() > static_cast<size_t>(kMaxEntryNameBytes))
      throw std::runtime_error("the archive entry \"" + e.shown_name + "\" has a name of " + std::to_string(e.name.size()) +
                               " bytes in GBK under the product folder; the installer handles at most " +
                               std::to_string(kMaxEntryNameBytes));
  }
  PlannedEntry folder;
  folder.name = prefix;
  folder.shown_name = shown_top;
  folder.folder = true;
  folder.modified = modified;
  entries.push_back(std::move(folder));
}

// The file's own time in whole seconds, as its system keeps it: never the moment of the
// build, so that two builds of an unchanged tree give the same bytes.
int64_t modification_time(const fs::path& path, const ArchiveOptions& options) {
  if (options.fixed_time) return *options.fixed_time;
  int64_t seconds = 0;
  return file_modification_time(path, &seconds) ? seconds : 0;
}

}  // namespace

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
    if (entries.size() > kMaxArchiveEntries) throw_too_many_entries();
  }
  place_under_top_folder(entries, options, modification_time(folder, options));
  return write_archive(entries, options, sink);
}

uint64_t write_archive_from_zip(const fs::path& zip_file, const ArchiveOptions& options, ArchiveSink& sink) {
  std::vector<uint8_t> source = read_file_bytes(zip_file);
  const std::string shown_zip = utf8_of(zip_file);
  MemoryZipFile memory(source.data(), source.size());
  unzFile unz = unzOpen2("memory", memory.functions());
  if (!unz) throw std::runtime_error(shown_zip + " is not a ZIP archive that can be read");
  struct Closer {
    unzFile f;
    ~Closer() { unzClose(f); }
  } closer{unz};

  std::vector<PlannedEntry> entries;
  std::map<std::string, bool> names;  // entry name -> is a folder
  for (int status = unzGoToFirstFile(unz); status != UNZ_END_OF_LIST_OF_FILE; status = unzGoToNextFile(unz)) {
    if (status != UNZ_OK) throw std::runtime_error(shown_zip + ": the central directory is damaged");
    unz_file_info info;
    char raw_name[65536];
    if (unzGetCurrentFileInfo(unz, &info, raw_name, sizeof raw_name, nullptr, 0, nullptr, 0) != UNZ_OK)
      throw std::runtime_error(shown_zip + ": an entry cannot be read");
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
      parts.tm_year = static_cast<int>((info.dosDate >> 25) & 0x7F) + 80;
      parts.tm_mon = static_cast<int>((info.dosDate >> 21) & 0x0F) - 1;
      parts.tm_mday = static_cast<int>((info.dosDate >> 16) & 0x1F);
      parts.tm_hour = static_cast<int>((info.dosDate >> 11) & 0x1F);
      parts.tm_min = static_cast<int>((info.dosDate >> 5) & 0x3F);
      parts.tm_sec = static_cast<int>((info.dosDate & 0x1F) * 2);
      parts.tm_isdst = -1;
      std::time_t t = std::mktime(&parts);
      e.modified = t == static_cast<std::time_t>(-1) ? 0 : static_cast<int64_t>(t);
    }
    if (!folder) {
      if (info.flag & 1) throw std::runtime_error(shown_zip + ": \"" + shown + "\" is encrypted, which the installer cannot read");
      if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
        throw std::runtime_error(shown_zip + ": \"" + shown + "\" uses compression method " +
                                 std::to_string(info.compression_method) + "; the installer reads only stored and deflated entries");
      int method = 0, level = 0;
      if (unzOpenCurrentFile2(unz, &method, &level, 1) != UNZ_OK)
        throw std::runtime_error(shown_zip + ": \"" + shown + "\" cannot be read");
      e.data.method = method;
      e.data.crc = static_cast<uint32_t>(info.crc);
      e.data.size = info.uncompressed_size;
      if (info.compressed_size > source.size())  // a record that claims more than the file holds
        throw std::runtime_error(shown_zip + ": \"" + shown + "\" is cut short or damaged");
      e.data.bytes = Buffer::of_size(info.compressed_size);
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
    for (size_t slash = name.rfind('/'); slash != std::string::npos; slash = name.rfind('/', slash - 1)) {
      std::string parent = name.substr(0, slash + 1);
      if (names.emplace(parent, true).second) {
        PlannedEntry f;
        f.name = parent;
        f.shown_name = gbk_to_utf8_for_display(parent);
        f.folder = true;
        f.modified = e.modified;
        folders.push_back(std::move(f));
      }
      if (slash == 0) break;
    }
  }
  for (PlannedEntry& f : folders) entries.push_back(std::move(f));
  place_under_top_folder(entries, options, modification_time(zip_file, options));
  return write_archive(entries, options, sink);
}

std::vector<uint8_t> build_archive_from_folder(const fs::path& folder, const ArchiveOptions& options) {
  VectorSink sink;
  write_archive_from_folder(folder, options, sink);
  return std::move(sink.bytes);
}

std::vector<uint8_t> build_archive_from_zip(const fs::path& zip_file, const ArchiveOptions& options) {
  VectorSink sink;
  write_archive_from_zip(zip_file, options, sink);
  return std::move(sink.bytes);
}
