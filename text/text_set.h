// A set of texts, byte for byte, with lookups in constant time: the install record of
// tens of thousands of files is built and checked against other lists once per file, and
// a search through a list each time would make that quadratic.
#pragma once

#include <stdint.h>

#include "text/text.h"

class TextSet {
 public:
  TextSet() = default;
  TextSet(const TextSet&) = delete;
  TextSet& operator=(const TextSet&) = delete;
  ~TextSet();

  // True when `text` was not in the set yet (it is now).
  bool insert(const Text& text);
  bool contains(const Text& text) const;
  int32_t count() const { return count_; }

 private:
  int32_t slot_of(const Text& text) const;
  void grow();

  Text* slots_ = nullptr;   // an empty text marks a free slot; the empty text is kept apart
  int32_t capacity_ = 0;    // a power of two, at most half full
  int32_t count_ = 0;
  bool holds_empty_ = false;
};

// `path` with its one-byte letters in lower case, double-byte characters as they are:
// equal for two GBK paths that Windows takes for the same name (ASCII letters compare
// without regard to case on its file systems), so that such paths meet in a TextSet.
Text gbk_path_key(const Text& path);
