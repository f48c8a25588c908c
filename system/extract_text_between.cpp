/*
 * Searches for the end marker only from just after the start marker, and returns the bytes between
 * them.
 */
#include "system/extract_text_between.h"

Text extract_text_between(const Text& text, const Text& start_marker, const Text& end_marker) {
  int32_t s = text_find(text, start_marker);
  if (s == -1) return Text();
  int32_t p = s + text_len(start_marker);
  int32_t e = text_find(text, end_marker, p);
  if (e == -1) return Text();
  return text_slice(text, p, e - p);
}
