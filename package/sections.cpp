#include "package/sections.h"

#include <stddef.h>
#include <string.h>

Text start_tag(const char* name) { return join_text({"<", name, ">"}); }
Text end_tag(const char* name) { return join_text({"</", name, ">"}); }

ByteString section_content(const ByteString& haystack, const SectionSpan& span) {
  if (!span.found || span.size == 0) return ByteString();
  const uint8_t* start = haystack.data() + span.offset;
  const int32_t size = static_cast<int32_t>(span.size);  // a span of a ByteString fits its size
  return haystack.is_view() ? ByteString::view_of(start, size) : ByteString::copy_of(start, size);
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

constexpr int32_t kMostQueries = 32;

// True when every tag is at least two bytes long and begins with "<".
bool format_tags(const SectionQuery* queries, int32_t count) {
  if (count > kMostQueries) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (queries[i].start.len() < 2 || queries[i].end.len() < 2) return false;
    if (queries[i].start.c_str()[0] != '<' || queries[i].end.c_str()[0] != '<') return false;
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

bool tag_at(const uint8_t* at, const uint8_t* end, const Text& tag) {
  return end - at >= tag.len() && memcmp(at, tag.c_str(), static_cast<size_t>(tag.len())) == 0;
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
  if (!format_tags(queries, count)) {
    find_one_by_one(haystack, queries, count);
    return;
  }
  MemoryViews views(haystack.data(), haystack.size());
  find_sections(views, 0, haystack.size(), queries, count, haystack.size() > 0 ? haystack.size() : 1);
}

bool find_sections(ByteViews& views, int64_t begin, int64_t size, SectionQuery* queries, int32_t count,
                   int32_t view_size) {
  for (int32_t i = 0; i < count; ++i) queries[i].span = SectionSpan();
  if (!format_tags(queries, count) || view_size <= 0) return false;
  // Per query: still looking for its start tag (content_from < 0), or for its end tag
  // at or after content_from, or done.
  int64_t content_from[kMostQueries];
  bool done[kMostQueries];
  int32_t longest_tag = 0;
  // The bytes that follow "<" in some tag. In compressed data one byte in 256 is a "<",
  // and nearly all of them are let go by this table without comparing any tag.
  bool second_bytes[256] = {};
  for (int32_t i = 0; i < count; ++i) {
    content_from[i] = -1;
    done[i] = false;
    second_bytes[static_cast<uint8_t>(queries[i].start.c_str()[1])] = true;
    second_bytes[static_cast<uint8_t>(queries[i].end.c_str()[1])] = true;
    if (queries[i].start.len() > longest_tag) longest_tag = queries[i].start.len();
    if (queries[i].end.len() > longest_tag) longest_tag = queries[i].end.len();
  }
  // A window is scanned for tags that start in it; it is mapped with the bytes that such
  // a tag can reach beyond it, so that a tag split between two windows is still seen.
  const int32_t reach = longest_tag - 1;
  if (view_size > INT32_MAX - reach) view_size = INT32_MAX - reach;
  int32_t open = count;
  for (int64_t window = 0; open > 0 && window < size; window += view_size) {
    const int64_t scanned = size - window < view_size ? size - window : view_size;
    const int64_t mapped = size - window < scanned + reach ? size - window : scanned + reach;
    ByteView view(views, begin + window, static_cast<int32_t>(mapped));
    if (!view.valid()) {
      for (int32_t i = 0; i < count; ++i) queries[i].span = SectionSpan();
      return false;
    }
    const uint8_t* const base = view.data();
    const uint8_t* const scan_end = base + scanned;
    const uint8_t* const end = base + mapped;
    for (const uint8_t* at = base; open > 0 && at < scan_end; ++at) {
      at = find_tag_opener(at, scan_end);
      if (!at || end - at < 2) break;
      if (!second_bytes[at[1]]) continue;
      const int64_t offset = window + (at - base);
      for (int32_t i = 0; i < count; ++i) {
        if (done[i]) continue;
        SectionQuery& q = queries[i];
        if (content_from[i] < 0) {
          if (tag_at(at, end, q.start)) content_from[i] = offset + q.start.len();
        } else if (offset >= content_from[i] && tag_at(at, end, q.end)) {
          q.span = SectionSpan{true, content_from[i], offset - content_from[i]};
          done[i] = true;
          --open;
        }
      }
    }
  }
  return true;
}
