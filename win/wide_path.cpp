/*
 * Builds and joins UTF-16 paths, each WidePath owning its own heap buffer that always holds a NUL
 * one past its length. Construction copies the given characters; assignment copies into a
 * temporary and trades buffers with it, so the old buffer is freed as the temporary ends. The
 * Windows lookups give an empty path when a call fails, except long_names_of, which gives its
 * input back.
 */
#include "win/wide_path.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "text/command_line_quoting.h"
#include "text/memory.h"

namespace {

// Without the C runtime's wide functions, which the stub does not otherwise import.
int32_t wide_length(const wchar_t* chars) {
  int32_t n = 0;
  while (chars[n]) ++n;
  return n;
}

}  // namespace

// `chars` is read only for a positive length, so a null pointer with length 0 gives an empty path
// that still holds its NUL.
WidePath::WidePath(const wchar_t* chars, int32_t length) : length_(length > 0 ? length : 0) {
  chars_ = static_cast<wchar_t*>(checked_malloc(sizeof(wchar_t) * (static_cast<size_t>(length_) + 1)));
  if (length_ > 0) memcpy(chars_, chars, sizeof(wchar_t) * static_cast<size_t>(length_));
  chars_[length_] = L'\0';
}

WidePath& WidePath::operator=(const WidePath& other) {
  if (this != &other) {
    WidePath copy(other);
    // The copy leaves with the old buffer and frees it in its destructor.
    wchar_t* chars = chars_;
    chars_ = copy.chars_;
    length_ = copy.length_;
    copy.chars_ = chars;
  }
  return *this;
}

WidePath::~WidePath() { free(chars_); }

WidePath wide_of_chars(const wchar_t* chars) { return WidePath(chars, wide_length(chars)); }

WidePath own_module_path() {
  // The longest path Windows has: 32767 characters.
  for (DWORD capacity = MAX_PATH + 1; capacity <= 32768; capacity *= 2) {
    wchar_t* buffer = static_cast<wchar_t*>(checked_malloc(sizeof(wchar_t) * capacity));
    const DWORD n = GetModuleFileNameW(nullptr, buffer, capacity);
    // A path cut short fills the buffer (XP does not even end it with a NUL).
    if (n > 0 && n < capacity) {
      WidePath path(buffer, static_cast<int32_t>(n));
      free(buffer);
      return path;
    }
    free(buffer);
    // A result of 0 is the call failing, not a buffer too short, so a larger one would not help.
    if (n == 0) break;
  }
  return WidePath();
}

// Searches from the end: "C:\a\b.exe" has its last backslash at index 4 and gives "C:\a".
WidePath folder_of(const WidePath& path) {
  for (int32_t i = path.length() - 1; i >= 0; --i)
    if (path.c_str()[i] == L'\\') return WidePath(path.c_str(), i);
  return WidePath();
}

// The suffix is counted to its NUL and both parts go into one scratch buffer, which the new path
// copies before it is freed.
WidePath with_suffix(const WidePath& path, const wchar_t* suffix) {
  const int32_t suffix_length = wide_length(suffix);
  wchar_t* joined = static_cast<wchar_t*>(checked_malloc(sizeof(wchar_t) * (static_cast<size_t>(path.length() + suffix_length) + 1)));
  memcpy(joined, path.c_str(), sizeof(wchar_t) * static_cast<size_t>(path.length()));
  memcpy(joined + path.length(), suffix, sizeof(wchar_t) * static_cast<size_t>(suffix_length));
  WidePath result(joined, path.length() + suffix_length);
  free(joined);
  return result;
}

WidePath long_names_of(const WidePath& path) {
  const DWORD needed = GetLongPathNameW(path.c_str(), nullptr, 0);
  if (needed == 0) return path;
  HeapBuffer buffer(sizeof(wchar_t) * needed);
  wchar_t* chars = reinterpret_cast<wchar_t*>(buffer.chars());
  // The first call gives the size with its NUL; a second result at or past that size means the
  // path changed in between, and the input is kept.
  const DWORD length = GetLongPathNameW(path.c_str(), chars, needed);
  return length > 0 && length < needed ? WidePath(chars, static_cast<int32_t>(length)) : path;
}

WidePath quoted_argument(const WidePath& argument) {
  // Two units for each input unit plus the two quotes; the lambda moves one unit on for each
  // character.
  HeapBuffer buffer(sizeof(wchar_t) * (2 * static_cast<size_t>(argument.length()) + 2));
  wchar_t* out = reinterpret_cast<wchar_t*>(buffer.bytes());
  const int32_t written =
      write_quoted_argument(argument.c_str(), argument.length(), [](int32_t at) { return at + 1; }, out);
  return WidePath(out, written);
}
