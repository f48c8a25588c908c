#include "win/gbk_wide.h"

#include <stdlib.h>
#include <windows.h>

#include "text/memory.h"

WidePath wide_of_gbk(const Text& text) { return wide_of_gbk(text.c_str(), text.len()); }

WidePath wide_of_gbk(const char* bytes, int32_t length) {
  if (length <= 0) return WidePath();
  // One GBK byte never makes more than one UTF-16 unit.
  HeapBuffer buffer(sizeof(wchar_t) * static_cast<size_t>(length));
  wchar_t* chars = reinterpret_cast<wchar_t*>(buffer.bytes());
  int n = MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, bytes, length, chars, length);
  if (n <= 0) {
    // Bytes that are no GBK character (a lead byte at the end, or before a byte that
    // cannot follow it): character by character, each such lead byte U+FFFD, so that a
    // reader can tell, whatever default character the system's table has.
    n = 0;
    for (int32_t at = 0; at < length;) {
      const int32_t size = is_gbk_lead_byte(static_cast<uint8_t>(bytes[at])) && at + 1 < length ? 2 : 1;
      if (MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, bytes + at, size, chars + n, 1) == 1) {
        at += size;
      } else {
        chars[n] = 0xFFFD;
        at += 1;
      }
      ++n;
    }
  }
  return WidePath(chars, n);
}

Text gbk_of_wide(const wchar_t* chars, int32_t length, bool* lossless) {
  if (lossless) *lossless = true;
  if (length < 0) {
    length = 0;
    while (chars[length]) ++length;
  }
  if (length == 0) return Text();
  // One UTF-16 unit never makes more than two GBK bytes.
  const int capacity = 2 * length;
  HeapBuffer buffer(static_cast<size_t>(capacity));
  BOOL used_default = FALSE;
  const int n = WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, chars, length, buffer.chars(), capacity, nullptr,
                                    &used_default);
  if (lossless && (used_default || n <= 0)) *lossless = false;
  if (n <= 0) return Text();
  return Text::of_bytes(buffer.chars(), n);
}

ByteString gbk_bytes_of_wide(const wchar_t* chars, int32_t length) {
  if (length <= 0) return ByteString();
  const int capacity = 2 * length;
  ByteString bytes = ByteString::with_size(capacity);
  const int n = WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, chars, length,
                                    reinterpret_cast<char*>(bytes.writable_data()), capacity, nullptr, nullptr);
  return n > 0 ? bytes_slice(bytes, 1, n) : ByteString();
}


Text gbk_of_wide(const WidePath& text, bool* lossless) { return gbk_of_wide(text.c_str(), text.length(), lossless); }
