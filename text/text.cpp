/*
 * Text, a heap-owned GBK byte string with a trailing NUL, its growable TextList, and the free
 * functions over them. Searches and splits advance with next_character, so a match never starts on
 * a trail byte, while head, tail, slice and compare work on raw bytes. Constructors go through
 * copy_chars, which leaves the empty text with no allocation; moves hand the pointer over and
 * leave the source empty.
 */
#include "text/text.h"

#include <stdlib.h>
#include <string.h>

#include <new>

#include "text/gbk_bytes.h"
#include "text/memory.h"

namespace {

// Owned NUL-terminated copy of `len` bytes that hold no NUL.
char* copy_chars(const char* s, int32_t len) {
  // The empty text keeps a null pointer; c_str() then gives "".
  if (len <= 0) return nullptr;
  char* chars = static_cast<char*>(checked_malloc(static_cast<size_t>(len) + 1));
  memcpy(chars, s, static_cast<size_t>(len));
  chars[len] = '\0';
  return chars;
}

int32_t length_before_nul(const void* data, int32_t size) {
  if (!data || size <= 0) return 0;
  // A NUL ends the text early: of_bytes of "ab\0c" with size 4 gives "ab".
  const void* nul = memchr(data, 0, static_cast<size_t>(size));
  return nul ? static_cast<int32_t>(static_cast<const char*>(nul) - static_cast<const char*>(data))
             : size;
}

bool matches_at(const Text& t, int32_t offset, const Text& needle) {
  return memcmp(t.c_str() + offset, needle.c_str(), static_cast<size_t>(needle.len())) == 0;
}

// Offset of the character after the one at `offset`, or -1 when a lead byte is the
// text's last byte (a cut double-byte character ends every walk).
int32_t next_character(const Text& t, int32_t offset) {
  // Example: for bytes B0 A1 41, offsets go 0, 2, 3; for a lone trailing B0 the walk stops with
  // -1.
  if (!is_gbk_lead_byte(t.byte_at(offset))) return offset + 1;
  return offset + 1 < t.len() ? offset + 2 : -1;
}

// Positions 0 and 1 both mean the start; start 3 gives offset 2.
int32_t start_offset(int32_t start) { return start > 1 ? start - 1 : 0; }

}  // namespace

Text::Text(const char* s) {
  len_ = s ? static_cast<int32_t>(strlen(s)) : 0;
  chars_ = copy_chars(s, len_);
}

Text Text::of_bytes(const void* data, int32_t size) {
  Text t;
  t.len_ = length_before_nul(data, size);
  t.chars_ = copy_chars(static_cast<const char*>(data), t.len_);
  return t;
}

Text::Text(const Text& other) : chars_(copy_chars(other.chars_, other.len_)), len_(other.len_) {}

Text::Text(Text&& other) noexcept : chars_(other.chars_), len_(other.len_) {
  other.chars_ = nullptr;
  other.len_ = 0;
}

Text& Text::operator=(const Text& other) {
  // Copy first, then move-assign, which frees the old bytes only after the copy exists.
  if (this != &other) *this = Text(other);
  return *this;
}

Text& Text::operator=(Text&& other) noexcept {
  if (this != &other) {
    free(chars_);
    chars_ = other.chars_;
    len_ = other.len_;
    other.chars_ = nullptr;
    other.len_ = 0;
  }
  return *this;
}

Text::~Text() { free(chars_); }

TextPiece::TextPiece(const char* s) : chars(s ? s : ""), len(s ? static_cast<int32_t>(strlen(s)) : 0) {}

TextList::TextList(TextList&& other) noexcept
    : items_(other.items_), count_(other.count_), capacity_(other.capacity_) {
  other.items_ = nullptr;
  other.count_ = other.capacity_ = 0;
}

TextList& TextList::operator=(TextList&& other) noexcept {
  if (this != &other) {
    // Destroys the current items in place, then move-constructs from other, reusing the move
    // constructor's hand-over.
    this->~TextList();
    new (this) TextList(static_cast<TextList&&>(other));
  }
  return *this;
}

TextList::~TextList() {
  for (int32_t i = 0; i < count_; ++i) items_[i].~Text();
  free(items_);
  items_ = nullptr;
  count_ = capacity_ = 0;
}

void TextList::append(Text t) {
  // Capacity goes 0, 8, 16, 32 and so on.
  if (count_ == capacity_) {
    capacity_ = capacity_ ? capacity_ * 2 : 8;
    // Text is trivially relocatable (a pointer and a length), so realloc may move it.
    items_ = static_cast<Text*>(checked_realloc(items_, sizeof(Text) * static_cast<size_t>(capacity_)));
  }
  // The moved-from parameter is destroyed on return holding no bytes.
  new (&items_[count_++]) Text(static_cast<Text&&>(t));
}

int32_t text_len(const Text& t) { return t.len(); }

Text join_text(std::initializer_list<TextPiece> parts) {
  int64_t total = 0;
  for (const TextPiece& p : parts) total += p.len;
  if (total > INT32_MAX) abort();
  HeapBuffer joined(static_cast<size_t>(total) + 1);
  char* out = joined.chars();
  for (const TextPiece& p : parts) {
    memcpy(out, p.chars, static_cast<size_t>(p.len));
    out += p.len;
  }
  *out = '\0';
  // The joined bytes are copied into the Text; the buffer is freed at scope end.
  return Text(joined.chars());
}

int32_t text_compare(const Text& a, const Text& b) {
  int32_t shorter = a.len() < b.len() ? a.len() : b.len();
  int c = memcmp(a.c_str(), b.c_str(), static_cast<size_t>(shorter));  // memcmp is unsigned
  // With equal leading bytes the shorter text sorts first, so "ab" comes before "abc".
  if (c != 0) return c < 0 ? -1 : 1;
  if (a.len() == b.len()) return 0;
  return a.len() < b.len() ? -1 : 1;
}

bool operator==(const Text& a, const Text& b) { return text_compare(a, b) == 0; }
bool operator!=(const Text& a, const Text& b) { return text_compare(a, b) != 0; }

Text text_head(const Text& t, int32_t n) {
  if (n <= 0) return Text();
  return Text::of_bytes(t.c_str(), n < t.len() ? n : t.len());
}

Text text_tail(const Text& t, int32_t n) {
  if (n <= 0) return Text();
  int32_t count = n < t.len() ? n : t.len();
  return Text::of_bytes(t.c_str() + t.len() - count, count);
}

Text text_slice(const Text& t, int32_t pos, int32_t n) {
  // pos is 1-based; a start outside 1..len or a non-positive n gives the empty text.
  if (pos < 1 || pos > t.len() || n <= 0) return Text();
  int32_t available = t.len() - (pos - 1);
  return Text::of_bytes(t.c_str() + pos - 1, n < available ? n : available);
}

int32_t text_find(const Text& t, const Text& needle, int32_t start) {
  if (needle.empty()) return -1;
  int32_t offset = start_offset(start);
  if (offset >= t.len()) return -1;
  // next_character gives -1 on a cut lead byte at the end, which ends the loop.
  while (offset >= 0 && t.len() - offset >= needle.len()) {
    if (matches_at(t, offset, needle)) return offset + 1;
    offset = next_character(t, offset);
  }
  return -1;
}

int32_t text_find_last(const Text& t, const Text& needle) {
  if (needle.empty()) return -1;
  int32_t last = -1;
  for (int32_t offset = 0; offset >= 0 && t.len() - offset >= needle.len();
       offset = next_character(t, offset)) {
    // Scanning goes on to the end, so the last character-aligned match wins.
    if (matches_at(t, offset, needle)) last = offset + 1;
  }
  return last;
}

TextList text_split(const Text& t, const Text& sep) {
  TextList pieces;
  if (t.empty()) return pieces;
  if (sep.empty()) {
    pieces.append(t);
    return pieces;
  }
  int32_t member_start = 0;
  int32_t offset = 0;
  // Example: "a,,b" split on "," gives "a", "", "b"; a trailing separator adds no empty last
  // member.
  while (offset >= 0 && t.len() - offset >= sep.len()) {
    if (matches_at(t, offset, sep)) {
      pieces.append(Text::of_bytes(t.c_str() + member_start, offset - member_start));
      offset += sep.len();
      member_start = offset;
    } else {
      offset = next_character(t, offset);
    }
  }
  if (member_start < t.len()) pieces.append(Text::of_bytes(t.c_str() + member_start, t.len() - member_start));
  return pieces;
}

Text text_of_int(int32_t i) {
  // Eleven characters for "-2147483648" plus the NUL fill the twelve bytes.
  char digits[12];
  char* p = digits + sizeof digits;
  *--p = '\0';
  // Work on the magnitude as unsigned so that INT32_MIN has a form too.
  uint32_t magnitude = i < 0 ? 0u - static_cast<uint32_t>(i) : static_cast<uint32_t>(i);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  if (i < 0) *--p = '-';
  return Text(p);
}

ByteString text_as_bytes(const Text& t) { return ByteString::copy_of(t.c_str(), t.len()); }

// Bytes after the first NUL are dropped.
Text bytes_as_text(const ByteString& b) { return Text::of_bytes(b.data(), b.size()); }
