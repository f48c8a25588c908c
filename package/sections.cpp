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

// Where a tag can start, found by skipping as Horspool's search does, for all the tags at
// once: a window of `shortest` bytes (the length of the shortest tag) is judged by its
// last byte. A byte that occurs nowhere in the first `shortest` bytes of any tag moves
// the window past itself; one that occurs there moves it only as far as the nearest
// such place allows. Only a window whose last byte can end a tag's first `shortest`
// bytes, and whose first byte is "<", is a candidate. The format's tags are ten bytes or
// more, so the pass looks at about one byte in nine of the archive, which is what lets
// it run beside the digest without adding to it.
class TagSkipper {
 public:
  TagSkipper(const SectionQuery* queries, int32_t count) {
    // Judging by a window shorter than the shortest tag is as sound, only slower; a
    // window of at most 255 bytes keeps the moves in bytes.
    int32_t shortest = 255;
    for (int32_t i = 0; i < count; ++i) {
      if (queries[i].start.len() < shortest) shortest = queries[i].start.len();
      if (queries[i].end.len() < shortest) shortest = queries[i].end.len();
    }
    window_ = shortest;
    last_ = shortest - 1;
    for (int c = 0; c < 256; ++c) shift_[c] = static_cast<uint8_t>(window_);
    bool may_end[256] = {};
    for (int32_t i = 0; i < count; ++i) {
      learn(queries[i].start, may_end);
      learn(queries[i].end, may_end);
    }
    for (int c = 0; c < 256; ++c) skip_[c] = may_end[c] ? 0 : shift_[c];
  }

  // The first candidate in [at, end), or the first place passed over where a tag no
  // longer fits before `end` (see fits); never beyond `end`.
  const uint8_t* next_candidate(const uint8_t* at, const uint8_t* end) const {
    if (!fits(at, end)) return at;
    const uint8_t* const stop = end - last_;  // a window that starts before it fits
    for (;;) {
      uint8_t step = 1;
      // Four moves at a time while four cannot pass `stop`, then one at a time: the
      // pass spends most of its time here.
      while (stop - at > 4 * window_) {
        if (!(step = skip_[at[last_]])) break;
        at += step;
        if (!(step = skip_[at[last_]])) break;
        at += step;
        if (!(step = skip_[at[last_]])) break;
        at += step;
        if (!(step = skip_[at[last_]])) break;
        at += step;
      }
      if (step)
        while (at < stop && (step = skip_[at[last_]]) != 0) at += step;
      if (at >= stop || *at == '<') return at;
      at += shift_[at[last_]];
    }
  }
  bool fits(const uint8_t* at, const uint8_t* end) const { return end - at > last_; }
  // Where the search goes on after a candidate.
  const uint8_t* after(const uint8_t* candidate) const { return candidate + shift_[candidate[last_]]; }

 private:
  void learn(const Text& tag, bool* may_end) {
    const uint8_t* t = reinterpret_cast<const uint8_t*>(tag.c_str());
    for (int32_t j = 0; j < last_; ++j) {
      const int32_t distance = last_ - j;
      if (distance < shift_[t[j]]) shift_[t[j]] = static_cast<uint8_t>(distance);
    }
    may_end[t[last_]] = true;
  }

  int32_t window_;
  int32_t last_;
  uint8_t shift_[256];  // how far a window may move, judged by its last byte: 1 to window_
  uint8_t skip_[256];   // the same, but 0 where that byte can end a tag's first bytes
};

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
  return find_sections(views, begin, size, queries, count, view_size, WindowReader{nullptr, nullptr});
}

bool find_sections(ByteViews& views, int64_t begin, int64_t size, SectionQuery* queries, int32_t count,
                   int32_t view_size, const WindowReader& reader) {
  for (int32_t i = 0; i < count; ++i) queries[i].span = SectionSpan();
  if (!format_tags(queries, count) || view_size <= 0) return false;
  // Per query: still looking for its start tag (content_from < 0), or for its end tag
  // at or after content_from, or done.
  int64_t content_from[kMostQueries];
  bool done[kMostQueries];
  int32_t longest_tag = 0;
  for (int32_t i = 0; i < count; ++i) {
    content_from[i] = -1;
    done[i] = false;
    if (queries[i].start.len() > longest_tag) longest_tag = queries[i].start.len();
    if (queries[i].end.len() > longest_tag) longest_tag = queries[i].end.len();
  }
  const TagSkipper skipper(queries, count);
  // A window is scanned for tags that start in it; it is read with the bytes that such
  // a tag can reach beyond it, so that a tag split between two windows is still seen.
  // The skipping may carry the next place to look past the window's end: `next` is
  // where the search goes on, relative to `begin`.
  const int32_t reach = longest_tag - 1;
  PieceReader pieces(views);
  view_size = pieces.piece_size(view_size);
  if (view_size > INT32_MAX - reach) view_size = INT32_MAX - reach;
  int32_t open = count;
  int64_t next = 0;
  for (int64_t window = 0; (open > 0 || reader.see) && window < size; window += view_size) {
    const int64_t scanned = size - window < view_size ? size - window : view_size;
    const bool search_here = open > 0 && next < window + scanned;
    if (!search_here && !reader.see) continue;
    const int64_t mapped = size - window < scanned + reach ? size - window : scanned + reach;
    const uint8_t* const base = pieces.read(begin + window, static_cast<int32_t>(mapped));
    if (!base) {
      for (int32_t i = 0; i < count; ++i) queries[i].span = SectionSpan();
      return false;
    }
    // The other reader goes first: its pass over every byte brings the window's pages in
    // for the search's skipping one, which would otherwise wait on most of them itself.
    if (reader.see) reader.see(reader.context, window, base, scanned);
    if (!search_here) continue;
    const uint8_t* const scan_end = base + scanned;
    const uint8_t* const end = base + mapped;
    const uint8_t* at = base + (next - window);
    while (open > 0 && at < scan_end) {
      at = skipper.next_candidate(at, end);
      if (at >= scan_end || !skipper.fits(at, end)) break;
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
      at = skipper.after(at);
    }
    next = window + (at - base);
  }
  return true;
}
