// Text: GBK bytes without NUL, handed to the narrow Windows interfaces as they stand.
// TextList: texts numbered from 1. Lengths and positions are in bytes, 1-based; a search
// that finds nothing gives -1. Searches and splits step over double-byte characters;
// measuring, cutting and comparing work on plain bytes.
#pragma once

#include <stdint.h>

#include <initializer_list>

#include "text/byte_string.h"

class Text {
 public:
  Text() = default;
  // The bytes of a NUL-terminated string (a literal, a Windows buffer).
  Text(const char* s);  // NOLINT(google-explicit-constructor): literals read naturally
  // The bytes before the first NUL of `data[0..size)`.
  static Text of_bytes(const void* data, int32_t size);

  Text(const Text& other);
  Text(Text&& other) noexcept;
  Text& operator=(const Text& other);
  Text& operator=(Text&& other) noexcept;
  ~Text();

  // Always NUL-terminated, "" for the empty text.
  const char* c_str() const { return chars_ ? chars_ : ""; }
  int32_t len() const { return len_; }
  bool empty() const { return len_ == 0; }
  uint8_t byte_at(int32_t offset) const { return static_cast<uint8_t>(chars_[offset]); }

 private:
  char* chars_ = nullptr;
  int32_t len_ = 0;
};

// A borrowed piece for join_text: a Text or a literal.
struct TextPiece {
  TextPiece(const Text& t) : chars(t.c_str()), len(t.len()) {}
  TextPiece(const char* s);
  const char* chars;
  int32_t len;
};

class TextList {
 public:
  TextList() = default;
  TextList(const TextList&) = delete;
  TextList& operator=(const TextList&) = delete;
  TextList(TextList&& other) noexcept;
  TextList& operator=(TextList&& other) noexcept;
  ~TextList();

  int32_t count() const { return count_; }
  // Member `i`, 1 <= i <= count().
  const Text& at(int32_t i) const { return items_[i - 1]; }
  void append(Text t);

 private:
  Text* items_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
};

int32_t text_len(const Text& t);
Text join_text(std::initializer_list<TextPiece> parts);
int32_t text_compare(const Text& a, const Text& b);
Text text_head(const Text& t, int32_t n);
Text text_tail(const Text& t, int32_t n);
Text text_slice(const Text& t, int32_t pos, int32_t n);
int32_t text_find(const Text& t, const Text& needle, int32_t start = 0);
int32_t text_find_last(const Text& t, const Text& needle);
TextList text_split(const Text& t, const Text& sep);
Text text_of_int(int32_t i);
ByteString text_as_bytes(const Text& t);
Text bytes_as_text(const ByteString& b);

bool operator==(const Text& a, const Text& b);
bool operator!=(const Text& a, const Text& b);
