#include "tools/mkinstaller/archive/archive_writer.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "tools/mkinstaller/archive/block_file_reader.h"
#include "tools/mkinstaller/archive/byte_pool.h"
#include "tools/mkinstaller/archive/entry_compression.h"
#include "tools/mkinstaller/archive/ordered_work.h"
#include "tools/mkinstaller/archive/zip_writer.h"
#include "tools/mkinstaller/base/file_io.h"
#include "tools/mkinstaller/base/progress.h"
#include "tools/mkinstaller/base/worker_threads.h"

namespace fs = std::filesystem;

namespace {

// Bytes of files read and being compressed but not yet written: bounds memory (about twice
// this, input and output) while leaving every core a large file to work on.
constexpr uint64_t kInFlightBytes = 64u << 20;

// The whole file, which must still have the size it was listed with.
EntryBytes read_entry_file(const fs::path& path, uint64_t listed_size, const std::string& shown, BytePool& pool) {
  UniqueFile f = open_file(path, "rb");
  if (!f) throw std::runtime_error("cannot open " + utf8_of(path) + ": " + std::strerror(errno));
  EntryBytes buffer = EntryBytes::from_pool(pool, static_cast<size_t>(listed_size));
  size_t n = buffer.size == 0 ? 0 : std::fread(buffer.data(), 1, buffer.size, f.get());
  if (std::ferror(f.get())) throw std::runtime_error("cannot read " + utf8_of(path) + ": " + std::strerror(errno));
  if (n != buffer.size || std::fgetc(f.get()) != EOF)
    throw std::runtime_error("\"" + shown + "\" changed while it was being read; build again when nothing writes to it");
  return buffer;
}

EntryData compress(EntryBytes input, int level, Compressors* compressors, BytePool& pool) {
  EntryData data;
  data.size = input.size;
  data.crc = libdeflate_crc32(0, input.data(), input.size);
  if (level > 0 && input.size > 0) {
    const size_t room = compressors->whole_bound(input.size);
    data.bytes = EntryBytes::from_pool(pool, room);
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

// A block of a split file as read, after the bytes that prime it (see BlockFileReader).
struct BlockInput {
  EntryBytes bytes;  // `prime` bytes, then the block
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
  input.bytes = EntryBytes::from_pool(pool, input.prime + size);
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
  data.bytes = EntryBytes::from_pool(pool, room);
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

}  // namespace

uint64_t write_archive(std::vector<PlannedEntry>& entries, const ArchiveOptions& options, ArchiveSink& sink) {
  std::sort(entries.begin(), entries.end(), entry_order);
  check_entry_plan(entries);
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
