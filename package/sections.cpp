#include "package/sections.h"

#include <stddef.h>
#include <string.h>

Text start_tag(const char* name) { return join_text({"<", name, ">"}); }
Text end_tag(const char* name) { return join_text({"</", name, ">"}); }

ByteString section_content(const ByteString& haystack, const SectionSpan& span) {
  if (!span.found || span.size == 0) return ByteString();
  const uint8_t* start = haystack.data() + span.offset;
  return haystack.is_view() ? ByteString::view_of(start, span.size) : ByteString::copy_of(start, span.size);
}

ByteString extract_between(const ByteString& haystack, const Text& start, const Text& end) {
  int32_t s = bytes_find(haystack, text_as_bytes(start));
  if (s == -1) return ByteString();
  int32_t p = s + start.len();
  int32_t e = bytes_find(haystack, text_as_bytes(end), p);
  if (e == -1) return ByteString();
  SectionSpan span{true, p - 1, e - p};
  return section_content(haystack, span);
}

namespace {

bool tag_at(const ByteString& haystack, int32_t offset, const Text& tag) {
  return !tag.empty() && haystack.size() - offset >= tag.len() &&
         memcmp(haystack.data() + offset, tag.c_str(), static_cast<size_t>(tag.len())) == 0;
}

// True when every tag is at least two bytes long and begins with `first`.
bool all_tags_begin_with(const SectionQuery* queries, int32_t count, char first) {
  for (int32_t i = 0; i < count; ++i) {
    if (queries[i].start.len() < 2 || queries[i].end.len() < 2) return false;
    if (queries[i].start.c_str()[0] != first || queries[i].end.c_str()[0] != first) return false;
  }
  return true;
}

// The next "<" in [at, end), or null. A machine word at a time: the pass reads the
// whole package, and the C runtime's memchr on Windows looks at one byte at a time.
const uint8_t* find_tag_opener(const uint8_t* at, const uint8_t* end) {
  using Word = size_t;
  const Word ones = ~Word(0) / 0xFF;  // 0x0101...01
  const Word highs = ones << 7;       // 0x8080...80
  const Word openers = ones * '<';
  while (end - at >= static_cast<ptrdiff_t>(sizeof(Word))) {
    Word word;
    memcpy(&word, at, sizeof word);
    const Word x = word ^ openers;  // a zero byte where the word holds "<"
    if ((x - ones) & ~x & highs) break;
    at += sizeof word;
  }
  for (; at < end; ++at)
    if (*at == '<') return at;
  return nullptr;
}

void find_one_by_one(const ByteString& haystack, SectionQuery* queries, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    SectionQuery& q = queries[i];
    q.span = SectionSpan();
    int32_t s = bytes_find(haystack, text_as_bytes(q.start));
    if (s == -1) continue;
    int32_t p = s + q.start.len();
    int32_t e = bytes_find(haystack, text_as_bytes(q.end), p);
    if (e != -1) q.span = SectionSpan{true, p - 1, e - p};
  }
}

}  // namespace

void find_sections(const ByteString& haystack, SectionQuery* queries, int32_t count) {
  // Every tag of the format begins with "<"; anything else takes the plain way.
  if (!all_tags_begin_with(queries, count, '<')) {
    find_one_by_one(haystack, queries, count);
    return;
  }
  // Per query: still looking for its start tag (content_from < 0), or for its end tag
  // at or after content_from, or done.
  int32_t content_from[32];
  bool done[32];
  if (count > 32) {
    find_one_by_one(haystack, queries, count);
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    queries[i].span = SectionSpan();
    content_from[i] = -1;
    done[i] = false;
  }
  // The bytes that follow "<" in some tag. In compressed data one byte in 256 is a "<",
  // and nearly all of them are let go by this table without comparing any tag.
  bool second_bytes[256] = {};
  for (int32_t i = 0; i < count; ++i) {
    second_bytes[static_cast<uint8_t>(queries[i].start.c_str()[1])] = true;
    second_bytes[static_cast<uint8_t>(queries[i].end.c_str()[1])] = true;
  }
  int32_t open = count;
  const uint8_t* const base = haystack.data();
  const uint8_t* const end = base + haystack.size();
  for (const uint8_t* at = base; open > 0 && at < end; ++at) {
    at = find_tag_opener(at, end);
    if (!at || end - at < 2) break;
    if (!second_bytes[at[1]]) continue;
    const int32_t offset = static_cast<int32_t>(at - base);
    for (int32_t i = 0; i < count; ++i) {
      if (done[i]) continue;
      SectionQuery& q = queries[i];
      if (content_from[i] < 0) {
        if (tag_at(haystack, offset, q.start)) content_from[i] = offset + q.start.len();
      } else if (offset >= content_from[i] && tag_at(haystack, offset, q.end)) {
        q.span = SectionSpan{true, content_from[i], offset - content_from[i]};
        done[i] = true;
        --open;
      }
    }
  }
}
