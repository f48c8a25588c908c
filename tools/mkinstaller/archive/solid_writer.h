// Writing the solid archive: the ZIP archive (its entries stored) compressed as one
// stream on its way into the package, in the section format of package/solid_stream.h.
//
// LZMA2 behind the x86 branch filter, which turns the relative calls of machine code into
// absolute ones that repeat: on Windows programs the stream comes out a little smaller.
// Below level 9 the stream is cut into blocks of a fixed size that several cores compress
// at once; the block size depends only on the level and the product's size, so the bytes
// are the same for any number of threads. Memory stays flat in the product's size: a
// block in flight per thread, and each thread's encoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tools/mkinstaller/archive/archive_options.h"

// The encoder's settings for `level` (0 to 9, xz's presets) and a product of
// `product_size` bytes: the dictionary no larger than the product needs, never above
// what the installer's decoder accepts.
struct SolidSettings {
  uint32_t dictionary_size = 0;
  uint64_t block_size = 0;  // 0: the whole archive is one block, compressed on one core
};
SolidSettings solid_settings(int level, uint64_t product_size);

// An ArchiveSink that compresses what is written to it into `target`, which must allow
// hold and patch (the header's sizes are known only at the end). The product's size
// must be told (product_size) before the first byte; finish() ends the stream.
class SolidArchiveSink : public ArchiveSink {
 public:
  SolidArchiveSink(ArchiveSink& target, int level, unsigned threads);
  ~SolidArchiveSink();
  SolidArchiveSink(const SolidArchiveSink&) = delete;
  SolidArchiveSink& operator=(const SolidArchiveSink&) = delete;

  void product_size(uint64_t bytes) override;
  void write(const uint8_t* data, size_t size) override;
  // An entry completed after its data (not made for the stored entries of a solid
  // archive, but allowed): the held bytes wait here until release.
  void hold() override;
  void patch(uint64_t offset, const uint8_t* data, size_t size) override;
  void release() override;

  // Ends the stream, writes the header; returns the section's size in bytes.
  uint64_t finish();

 private:
  void compress(const uint8_t* data, size_t size);
  void drain(bool finishing);

  struct Encoder;
  ArchiveSink& target_;
  const int level_;
  const unsigned threads_;
  std::unique_ptr<Encoder> encoder_;
  uint64_t product_size_ = 0;
  uint64_t archive_size_ = 0;  // bytes of the archive passed in
  uint64_t written_ = 0;       // bytes of the section passed on
  bool holding_ = false;
  uint64_t held_from_ = 0;
  std::vector<uint8_t> held_;
};
