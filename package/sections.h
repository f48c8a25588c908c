// Tagged sections: a section named N is "<N>", its content, "</N>". The content is raw
// bytes without length or escaping, so it runs to the first end tag after its start tag.
#pragma once

#include <stdint.h>

#include "package/byte_views.h"
#include "text/byte_string.h"
#include "text/text.h"

Text start_tag(const char* name);
Text end_tag(const char* name);

// The content of the first section with these tags in `haystack`: the bytes after the
// first occurrence of `start` up to the first occurrence of `end` after that. Empty when
// either is missing. The result is a copy, or a view when `haystack` is a view.
ByteString extract_between(const ByteString& haystack, const Text& start, const Text& end);

// Where a section was found: `offset` and `size` of its content, 0-based. 64-bit: a
// package may be as large as its frame's unsigned 32-bit length allows.
struct SectionSpan {
  bool found = false;
  int64_t offset = 0;
  int64_t size = 0;
};

struct SectionQuery {
  Text start;
  Text end;
  SectionSpan span;
};

// Answers every query exactly as extract_between would, in one forward pass over the
// haystack instead of one pass per tag: the package reader looks for 14 sections whose
// tags all lie behind a large archive, and a pass per tag would read it 28 times over.
void find_sections(const ByteString& haystack, SectionQuery* queries, int32_t count);

// The same over [begin, begin + size) of `views`, one window of `view_size` bytes (of
// kCopyPiece when the views copy; and the few after it that a tag starting in it may
// cover) at a time; spans are relative to
// `begin`. For the format's tags: each begins with "<" and is at least two bytes long,
// and there are at most 32 queries. False, with nothing found, when a window cannot be
// mapped or the tags are not of that kind.
bool find_sections(ByteViews& views, int64_t begin, int64_t size, SectionQuery* queries, int32_t count,
                   int32_t view_size);

// Someone else who wants to read the same bytes, in the same pass: `see` is given every
// window of [begin, begin + size) in order, each `count` bytes from `at` (relative to
// `begin`) on, while it is mapped, whether or not the search still needs it. A window
// that cannot be mapped ends the pass, as above.
struct WindowReader {
  void (*see)(void* context, int64_t at, const uint8_t* bytes, int64_t count);
  void* context;
};
bool find_sections(ByteViews& views, int64_t begin, int64_t size, SectionQuery* queries, int32_t count,
                   int32_t view_size, const WindowReader& reader);

// The content of a span of `haystack`: a view when the haystack is one, else a copy.
ByteString section_content(const ByteString& haystack, const SectionSpan& span);
