/*
 * Reads one file in order through the handle the constructor opens, after checking that the file's
 * stamp still has the listed size. Each read_next copies the last `prime` bytes kept in tail_ in
 * front of the block, reads the block, then keeps the last most_prime_ bytes seen for the next
 * call. After the last listed byte it checks that no further byte follows and that the stamp is
 * unchanged, then closes the file. A later call then throws logic_error.
 */
#include "tools/mkinstaller/archive/block_file_reader.h"

#include <algorithm>
#include <cstddef>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

BlockFileReader::BlockFileReader(const std::filesystem::path& path, uint64_t listed_size, std::string shown,
                                 size_t most_prime)
    : path_(path), shown_(std::move(shown)), listed_size_(listed_size), most_prime_(most_prime) {
  tail_.reserve(most_prime_);
  file_ = open_file(path_, "rb");
  if (!file_) throw std::runtime_error("cannot open " + utf8_of(path_) + ": " + std::strerror(errno));
  if (!stamp_of(file_.get(), stamp_)) throw_unreadable();
  if (stamp_.size != listed_size_) throw_changed();
}

void BlockFileReader::read_next(uint8_t* out, size_t prime, size_t size) {
  // The first call finds tail_ empty, so only prime 0 passes. position_ never passes listed_size_,
  // so the subtraction cannot wrap.
  if (!file_ || prime > tail_.size() || size > listed_size_ - position_)
    throw std::logic_error("a block of " + shown_ + " asked for bytes it was not read after");
  std::copy(tail_.end() - static_cast<ptrdiff_t>(prime), tail_.end(), out);
  uint8_t* block = out + prime;
  const size_t n = size == 0 ? 0 : std::fread(block, 1, size, file_.get());
  if (std::ferror(file_.get())) throw_unreadable();
  if (n != size) throw_changed();
  position_ += size;

  // The next block's priming bytes: the end of this one, or of this one after the end of
  // the one before when this one is shorter.
  if (size >= most_prime_) {
    tail_.assign(block + size - most_prime_, block + size);
  } else {
    // With most_prime_ 8 and 8 bytes kept, a 3-byte block makes 11 bytes. The trim leaves 5 old
    // bytes followed by the 3 new ones.
    tail_.insert(tail_.end(), block, block + size);
    if (tail_.size() > most_prime_) tail_.erase(tail_.begin(), tail_.end() - static_cast<ptrdiff_t>(most_prime_));
  }

  if (position_ == listed_size_) {
    FileStamp now;
    if (std::fgetc(file_.get()) != EOF) throw_changed();
    if (std::ferror(file_.get()) || !stamp_of(file_.get(), now)) throw_unreadable();
    if (now != stamp_) throw_changed();
    file_.reset();
  }
}

void BlockFileReader::throw_changed() const {
  throw std::runtime_error("\"" + shown_ + "\" changed while it was being read; build again when nothing writes to it");
}

void BlockFileReader::throw_unreadable() const {
  throw std::runtime_error("cannot read " + utf8_of(path_) + ": " + std::strerror(errno));
}
