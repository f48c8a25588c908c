#include "package/solid_stream.h"

#include <stdlib.h>

#include <lzma.h>

namespace {

// The decoder's whole memory: the dictionary and, beside it, its state and the block
// and stream bookkeeping (a few tens of KiB).
constexpr uint64_t kDecoderMemoryLimit = kSolidDictionaryLimit + (1u << 20);
// The decompressed bytes are handed on in pieces of this size.
constexpr size_t kOutputPiece = 1u << 20;

uint64_t get64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// The stream's decoder, freed on every way out.
class Decoder {
 public:
  Decoder() = default;
  ~Decoder() {
    lzma_end(&stream_);
    free(out_);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  SolidResult start(const SolidOutput& output, uint64_t expected, int64_t total) {
    output_ = output;
    expected_ = expected;
    total_ = total;
    out_ = static_cast<uint8_t*>(malloc(kOutputPiece));
    if (!out_) return SolidResult::kOutOfMemory;
    const lzma_ret started = lzma_stream_decoder(&stream_, kDecoderMemoryLimit, 0);
    if (started != LZMA_OK) return started == LZMA_MEM_ERROR ? SolidResult::kOutOfMemory : SolidResult::kDamaged;
    return SolidResult::kDone;
  }

  // One window of the stream; false once the decoding has ended, well or not (result()).
  bool feed(const uint8_t* bytes, int32_t count) {
    stream_.next_in = bytes;
    stream_.avail_in = static_cast<size_t>(count);
    if (!run(LZMA_RUN)) return false;
    consumed_ += count;
    if (output_.progress) output_.progress(output_.context, consumed_, total_);
    return true;
  }

  // After the last window: the end of the stream must have come, with the size stated.
  SolidResult finish() {
    if (result_ == SolidResult::kDone && !ended_) run(LZMA_FINISH);
    if (result_ == SolidResult::kDone && (!ended_ || produced_ != expected_)) result_ = SolidResult::kDamaged;
    return result_;
  }

  SolidResult result() const { return result_; }

 private:
  // Decodes what input there is, handing on every full piece; false on any end.
  bool run(lzma_action action) {
    if (ended_) {
      // Bytes after the end of the stream: not what the builder writes.
      if (stream_.avail_in > 0) return fail(SolidResult::kDamaged);
      return true;
    }
    for (;;) {
      stream_.next_out = out_;
      stream_.avail_out = kOutputPiece;
      const lzma_ret ret = lzma_code(&stream_, action);
      const size_t made = kOutputPiece - stream_.avail_out;
      if (made > 0) {
        produced_ += made;
        // More than the header promises: stop before the disk fills with it.
        if (produced_ > expected_) return fail(SolidResult::kDamaged);
        if (!output_.write(output_.context, out_, static_cast<int32_t>(made))) return fail(SolidResult::kNotWritten);
      }
      switch (ret) {
        case LZMA_OK:
          // Stop once the input is used up and the output did not fill.
          if (stream_.avail_in == 0 && made < kOutputPiece) return true;
          break;
        case LZMA_STREAM_END:
          ended_ = true;
          if (stream_.avail_in > 0) return fail(SolidResult::kDamaged);
          return true;
        case LZMA_BUF_ERROR:  // no progress possible: a stream cut short
          return fail(SolidResult::kDamaged);
        case LZMA_MEMLIMIT_ERROR:
          return fail(SolidResult::kTooLarge);
        case LZMA_MEM_ERROR:
          return fail(SolidResult::kOutOfMemory);
        default:  // LZMA_FORMAT_ERROR, LZMA_OPTIONS_ERROR, LZMA_DATA_ERROR and the rest
          return fail(SolidResult::kDamaged);
      }
    }
  }

  bool fail(SolidResult why) {
    result_ = why;
    return false;
  }

  lzma_stream stream_ = LZMA_STREAM_INIT;
  uint8_t* out_ = nullptr;
  SolidOutput output_ = {nullptr, nullptr, nullptr};
  uint64_t expected_ = 0;
  uint64_t produced_ = 0;
  int64_t consumed_ = 0;
  int64_t total_ = 0;
  bool ended_ = false;
  SolidResult result_ = SolidResult::kDone;
};

}  // namespace

SolidHeader read_solid_header(const uint8_t* bytes, int64_t size) {
  SolidHeader header;
  if (size < kSolidHeaderSize) return header;
  header.valid = true;
  header.archive_size = get64(bytes);
  header.product_size = get64(bytes + 8);
  return header;
}

void write_solid_header(uint64_t archive_size, uint64_t product_size, uint8_t out[kSolidHeaderSize]) {
  for (int i = 0; i < 8; ++i) {
    out[i] = static_cast<uint8_t>(archive_size >> (8 * i));
    out[8 + i] = static_cast<uint8_t>(product_size >> (8 * i));
  }
}

SolidResult decode_solid_archive(ByteViews& views, int64_t offset, int64_t size, int32_t view_size,
                                 const SolidOutput& out) {
  uint8_t header_bytes[kSolidHeaderSize];
  if (size < kSolidHeaderSize) return SolidResult::kDamaged;
  if (!copy_from_views(views, offset, kSolidHeaderSize, header_bytes, view_size)) return SolidResult::kUnreadable;
  const SolidHeader header = read_solid_header(header_bytes, kSolidHeaderSize);

  Decoder decoder;
  const SolidResult started = decoder.start(out, header.archive_size, size - kSolidHeaderSize);
  if (started != SolidResult::kDone) return started;
  auto feed = [](void* self, const uint8_t* bytes, int32_t count) { return static_cast<Decoder*>(self)->feed(bytes, count); };
  if (!for_each_window(views, offset + kSolidHeaderSize, size - kSolidHeaderSize, view_size, feed, &decoder))
    return decoder.result() == SolidResult::kDone ? SolidResult::kUnreadable : decoder.result();
  return decoder.finish();
}
