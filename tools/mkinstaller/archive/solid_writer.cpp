#include "tools/mkinstaller/archive/solid_writer.h"

#include <lzma.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "package/solid_stream.h"
#include "tools/mkinstaller/base/worker_threads.h"

namespace {

constexpr size_t kOutputPiece = 1u << 20;
constexpr uint32_t kSmallestDictionary = 64u << 10;
constexpr uint64_t kCutFrom = 16u << 20;
constexpr uint64_t kLongestBlock = 64u << 20;
// What the compressing threads may take together, beyond one thread's worth; less for
// mkinstaller.exe, a 32-bit program.
constexpr uint64_t kEncoderMemoryBudget = sizeof(void*) >= 8 ? 2ull << 30 : 768ull << 20;

std::string lzma_error(lzma_ret ret) {
  switch (ret) {
    case LZMA_MEM_ERROR: return "out of memory";
    case LZMA_OPTIONS_ERROR: return "settings the encoder does not support";
    default: return "liblzma error " + std::to_string(static_cast<int>(ret));
  }
}

}  // namespace

SolidSettings solid_settings(int level, uint64_t product_size) {
  level = std::clamp(level, 0, 9);
  lzma_options_lzma lzma;
  if (lzma_lzma_preset(&lzma, static_cast<uint32_t>(level)))
    throw std::runtime_error("internal error: no LZMA preset for level " + std::to_string(level));
  SolidSettings s;
  // A dictionary larger than the whole archive would only cost the installer memory.
  uint64_t needed = kSmallestDictionary;
  while (needed < product_size + (1u << 16) && needed < kSolidDictionaryLimit) needed *= 2;
  s.dictionary_size = static_cast<uint32_t>(std::min<uint64_t>({lzma.dict_size, needed, kSolidDictionaryLimit}));
  // Blocks share nothing: each starts with an empty dictionary, and what the next could
  // have found in the one before is stored again (cut every 24 MiB, 120 MiB of Windows
  // libraries came out 12 % larger than in one block; cut in two, 1.4 %). Level 9
  // therefore keeps the archive in one block, the smallest stream, on one core. Below it
  // a product of 16 MiB or more is cut into at least two blocks of equal size, which two
  // cores compress at once, none longer than kLongestBlock, which bounds each thread's
  // memory. The cut depends on the level and the product's size only, never on the
  // machine's cores, so every machine writes the same bytes. The megabyte on top takes
  // the archive's own records, so that they do not make a small last block of their own.
  if (level == 9 || product_size < kCutFrom) {
    s.block_size = 0;  // one block
  } else {
    const uint64_t blocks = std::max<uint64_t>(2, (product_size + kLongestBlock - 1) / kLongestBlock);
    s.block_size = (product_size + blocks - 1) / blocks + (1u << 20);
  }
  return s;
}

struct SolidArchiveSink::Encoder {
  lzma_stream stream = LZMA_STREAM_INIT;
  std::vector<uint8_t> out = std::vector<uint8_t>(kOutputPiece);
  ~Encoder() { lzma_end(&stream); }
};

SolidArchiveSink::SolidArchiveSink(ArchiveSink& target, int level, unsigned threads)
    : target_(target), level_(level), threads_(threads > 0 ? threads : processor_count()) {}

SolidArchiveSink::~SolidArchiveSink() = default;

void SolidArchiveSink::product_size(uint64_t bytes) {
  if (encoder_) throw std::runtime_error("internal error: the product's size came after the archive's bytes");
  product_size_ = bytes;
  const SolidSettings settings = solid_settings(level_, bytes);
  lzma_options_lzma lzma;
  lzma_lzma_preset(&lzma, static_cast<uint32_t>(std::clamp(level_, 0, 9)));
  lzma.dict_size = settings.dictionary_size;
  lzma_filter filters[] = {{LZMA_FILTER_X86, nullptr}, {LZMA_FILTER_LZMA2, &lzma}, {LZMA_VLI_UNKNOWN, nullptr}};
  encoder_.reset(new Encoder);
  lzma_ret ret;
  if (settings.block_size == 0) {
    ret = lzma_stream_encoder(&encoder_->stream, filters, LZMA_CHECK_CRC32);
  } else {
    lzma_mt mt = {};
    mt.block_size = settings.block_size;
    mt.filters = filters;
    mt.check = LZMA_CHECK_CRC32;
    // No more threads than blocks, nor than fit in kEncoderMemoryBudget: each holds an
    // encoder of about eleven dictionaries and a block in and out. Fewer threads take longer
    // and write the same bytes.
    const uint64_t blocks = (product_size_ + settings.block_size - 1) / settings.block_size;
    mt.threads = static_cast<uint32_t>(std::min<uint64_t>({threads_, blocks, 16384}));  // 16384: liblzma's limit
    while (mt.threads > 1 && lzma_stream_encoder_mt_memusage(&mt) > kEncoderMemoryBudget) --mt.threads;
    ret = lzma_stream_encoder_mt(&encoder_->stream, &mt);
  }
  if (ret != LZMA_OK) throw std::runtime_error("cannot start the solid archive's compressor: " + lzma_error(ret));

  // The header's place; its sizes are filled in by finish().
  target_.hold();
  const uint8_t zeros[kSolidHeaderSize] = {};
  target_.write(zeros, sizeof zeros);
  written_ = sizeof zeros;
}

void SolidArchiveSink::write(const uint8_t* data, size_t size) {
  if (holding_) {
    held_.insert(held_.end(), data, data + size);
    return;
  }
  compress(data, size);
}

void SolidArchiveSink::hold() {
  if (holding_) throw std::runtime_error("internal error: the solid archive holds one part at a time");
  holding_ = true;
  held_from_ = archive_size_;
}

void SolidArchiveSink::patch(uint64_t offset, const uint8_t* data, size_t size) {
  if (!holding_ || offset < held_from_ || offset + size > held_from_ + held_.size())
    throw std::runtime_error("internal error: a patch outside the held part of the archive");
  std::copy(data, data + size, held_.begin() + static_cast<ptrdiff_t>(offset - held_from_));
}

void SolidArchiveSink::release() {
  holding_ = false;
  std::vector<uint8_t> held;
  held.swap(held_);
  compress(held.data(), held.size());
}

void SolidArchiveSink::compress(const uint8_t* data, size_t size) {
  if (size == 0) return;
  if (!encoder_) throw std::runtime_error("internal error: the solid archive was not told the product's size");
  archive_size_ += size;
  encoder_->stream.next_in = data;
  encoder_->stream.avail_in = size;
  drain(false);
}

// Runs the encoder until it has taken all its input (or, finishing, to the stream's end),
// passing on each piece of output.
void SolidArchiveSink::drain(bool finishing) {
  lzma_stream& s = encoder_->stream;
  for (;;) {
    s.next_out = encoder_->out.data();
    s.avail_out = encoder_->out.size();
    const lzma_ret ret = lzma_code(&s, finishing ? LZMA_FINISH : LZMA_RUN);
    const size_t made = encoder_->out.size() - s.avail_out;
    if (made > 0) {
      target_.write(encoder_->out.data(), made);
      written_ += made;
    }
    if (ret == LZMA_STREAM_END) return;
    if (ret != LZMA_OK) throw std::runtime_error("compressing the solid archive failed: " + lzma_error(ret));
    if (!finishing && s.avail_in == 0 && s.avail_out > 0) return;
  }
}

uint64_t SolidArchiveSink::finish() {
  if (holding_) throw std::runtime_error("internal error: the archive ended inside a held part");
  if (!encoder_) throw std::runtime_error("internal error: the solid archive was not told the product's size");
  drain(true);
  uint8_t header[kSolidHeaderSize];
  write_solid_header(archive_size_, product_size_, header);
  target_.patch(0, header, sizeof header);
  target_.release();
  return written_;
}
