// Reading a large file front to back in blocks that are compressed apart, each block
// preceded by the bytes that prime its compression: the end of the block before, as it
// was read then. The entry's CRC is taken of the blocks as they were read, and the
// customer's installer decodes each block after the bytes of the block before; were the
// priming bytes read a second time, a file rewritten in between would prime a block with
// other bytes than those it is decoded after, and the entry would not give its CRC.
// Reading in order through one open file makes the priming bytes the very bytes of the
// block before. A file whose size or last-write time differs after its last block from
// before its first is refused: one being written is not shipped half old, half new.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/mkinstaller/base/file_io.h"

class BlockFileReader {
 public:
  // Opens the file, which must still have the size it was listed with; keeps up to
  // `most_prime` bytes of each block to put before the next. `shown` names the file in
  // messages. Throws std::runtime_error.
  BlockFileReader(const std::filesystem::path& path, uint64_t listed_size, std::string shown, size_t most_prime);

  // The next `size` bytes of the file to `out + prime`, the last `prime` bytes read
  // before them (at most `most_prime`) to `out`. After the file's last byte, checks that
  // the file ends there and was not written to while it was read. Throws
  // std::runtime_error.
  void read_next(uint8_t* out, size_t prime, size_t size);

 private:
  [[noreturn]] void throw_changed() const;
  [[noreturn]] void throw_unreadable() const;

  std::filesystem::path path_;
  std::string shown_;
  UniqueFile file_;
  FileStamp stamp_;       // when opened
  const uint64_t listed_size_;
  const size_t most_prime_;
  uint64_t position_ = 0;
  std::vector<uint8_t> tail_;  // the last bytes read, up to most_prime
};
