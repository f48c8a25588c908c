// The solid archive: the package's ZIP archive, its entries stored, compressed as one
// stream, so that what one file shares with another is compressed once. It travels in
// an optional section of its own (package/names.h, kSolidArchiveName) in place of the
// archive section; a package without it carries its ZIP archive as before.
//
// The section's content:
//   bytes 0..7    the archive's size once decompressed, unsigned 64-bit little-endian
//   bytes 8..15   the product's size, what the archive's entries hold once extracted
//                 (for the free-space check before anything is written)
//   bytes 16..    one .xz stream: LZMA2, the x86 branch filter before it, a CRC-32 per
//                 block; nothing after it
//
// The decoder's memory is bounded whatever the stream asks for: a dictionary of at most
// kSolidDictionaryLimit (64 MiB). A stream that needs more is refused, as a damaged one.
#pragma once

#include <stdint.h>

#include "package/byte_views.h"

inline constexpr int64_t kSolidHeaderSize = 16;
inline constexpr uint64_t kSolidDictionaryLimit = 64ull << 20;

struct SolidHeader {
  bool valid = false;  // the section holds at least the header
  uint64_t archive_size = 0;
  uint64_t product_size = 0;
};

SolidHeader read_solid_header(const uint8_t* bytes, int64_t size);
void write_solid_header(uint64_t archive_size, uint64_t product_size, uint8_t out[kSolidHeaderSize]);

enum class SolidResult {
  kDone,         // the whole archive came out, exactly the size the header states
  kDamaged,      // the stream is not a sound one, or not of that size
  kTooLarge,     // the stream asks for a dictionary above kSolidDictionaryLimit
  kUnreadable,   // a window of the package could not be mapped
  kNotWritten,   // the output refused the bytes
  kOutOfMemory,  // the decoder's memory could not be had
};

// Where the decompressed archive goes, in order, and who hears how far it has come.
// `write` answers false to stop; `progress` (may be null) is told the compressed bytes
// consumed so far out of the stream's size, after each window of input.
struct SolidOutput {
  bool (*write)(void* context, const uint8_t* bytes, int32_t size);
  void (*progress)(void* context, int64_t consumed, int64_t total);
  void* context;
};

// Decompresses the section at [offset, offset + size) of `views` (header included) into
// `out`, reading `view_size` bytes at a time. Never throws.
SolidResult decode_solid_archive(ByteViews& views, int64_t offset, int64_t size, int32_t view_size,
                                 const SolidOutput& out);
