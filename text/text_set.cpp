/*
 * An open-addressing hash set of texts with linear probing. slot_of hashes a text with FNV-1a,
 * masks the hash to the power-of-two capacity and steps forward until it meets the text itself or
 * an empty slot; insert fills that slot and contains tests it. An empty text marks a free slot, so
 * the empty text is tracked by a flag instead. grow doubles the table, starting at 64, and moves
 * each text to its new slot. gbk_path_key lowers ASCII letters so that paths differing only in
 * case meet in the set.
 */
#include "text/text_set.h"

#include <new>
#include <stdlib.h>
#include <string.h>

#include "text/gbk_path.h"
#include "text/memory.h"

namespace {

// FNV-1a: short texts, no adversary to fear (a record lists what one archive held).
uint32_t hash_of(const Text& text) {
  uint32_t hash = 2166136261u;
  for (int32_t i = 0; i < text.len(); ++i) hash = (hash ^ text.byte_at(i)) * 16777619u;
  return hash;
}

}  // namespace

TextSet::~TextSet() {
  for (int32_t i = 0; i < capacity_; ++i) slots_[i].~Text();
  free(slots_);
}

int32_t TextSet::slot_of(const Text& text) const {
  const uint32_t mask = static_cast<uint32_t>(capacity_ - 1);
  uint32_t at = hash_of(text) & mask;
  while (!slots_[at].empty() && slots_[at] != text) at = (at + 1) & mask;
  return static_cast<int32_t>(at);
}

void TextSet::grow() {
  Text* old = slots_;
  const int32_t old_capacity = capacity_;
  capacity_ = capacity_ ? capacity_ * 2 : 64;
  slots_ = static_cast<Text*>(checked_malloc(sizeof(Text) * static_cast<size_t>(capacity_)));
  for (int32_t i = 0; i < capacity_; ++i) new (&slots_[i]) Text();
  for (int32_t i = 0; i < old_capacity; ++i) {
    if (!old[i].empty()) slots_[slot_of(old[i])] = static_cast<Text&&>(old[i]);
    old[i].~Text();
  }
  free(old);
}

bool TextSet::insert(const Text& text) {
  if (text.empty()) {
    if (holds_empty_) return false;
    holds_empty_ = true;
    ++count_;
    return true;
  }
  // Growing before the insert keeps the table at most half full, so slot_of's probe always reaches
  // an empty slot and stops. With 64 slots, the insert that would make count 33 doubles the table
  // first.
  if ((count_ + 1) * 2 > capacity_) grow();
  Text& slot = slots_[slot_of(text)];
  if (!slot.empty()) return false;
  slot = text;
  ++count_;
  return true;
}

bool TextSet::contains(const Text& text) const {
  if (text.empty()) return holds_empty_;
  return capacity_ > 0 && !slots_[slot_of(text)].empty();
}

Text gbk_path_key(const Text& path) {
  HeapBuffer key(static_cast<size_t>(path.len()) + 1);
  memcpy(key.chars(), path.c_str(), static_cast<size_t>(path.len()));
  for (int32_t i = 0; i < path.len(); i = next_gbk_character(path, i)) {
    const char c = key.chars()[i];
    if (c >= 'A' && c <= 'Z' && !is_gbk_lead_byte(path.byte_at(i))) key.chars()[i] = static_cast<char>(c - 'A' + 'a');
  }
  return Text::of_bytes(key.chars(), path.len());
}
