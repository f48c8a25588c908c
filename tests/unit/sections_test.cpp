#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "package/sections.h"
#include "tests/common/copying_views.h"
#include "tests/common/package_builder.h"

namespace {

std::string between(const std::string& haystack, const char* start, const char* end) {
  return string_of(extract_between(bytes_of(haystack), start, end));
}

TEST(ExtractBetween, FirstStartThenFirstEndAfterIt) {
  EXPECT_EQ(between("x<a>one</a><a>two</a>", "<a>", "</a>"), "one");
  EXPECT_EQ(between("<a></a>", "<a>", "</a>"), "");
  EXPECT_EQ(between("</a><a>late", "<a>", "</a>"), "");  // an end tag before the start is not seen
  EXPECT_EQ(between("<a>no end", "<a>", "</a>"), "");
  EXPECT_EQ(between("no start</a>", "<a>", "</a>"), "");
  EXPECT_EQ(between("<a>x</a", "<a>", "</a>"), "");  // truncated end tag
  EXPECT_EQ(between(std::string("<a>\0\1\2</a>", 10), "<a>", "</a>"), std::string("\0\1\2", 3));
}

// The one-pass search must answer exactly what a search per tag answers, whatever the
// bytes: random haystacks built from tag fragments, so that near-misses are common, for
// short tags (the skipping search moves a byte or two) and for the format's own (ten
// bytes and more, it moves up to ten), through windows whose boundaries cut the tags.
// What a second reader of the search's windows was given, checked to come in order.
struct Seen {
  std::string bytes;
  static void see(void* self, int64_t at, const uint8_t* data, int64_t count) {
    std::string& bytes = static_cast<Seen*>(self)->bytes;
    if (at != static_cast<int64_t>(bytes.size())) ADD_FAILURE() << "window at " << at << " after " << bytes.size();
    bytes.append(reinterpret_cast<const char*>(data), static_cast<size_t>(count));
  }
};

void expect_agreement_with_one_search_per_tag(const std::vector<std::string>& names, int32_t longest,
                                              unsigned seed) {
  const int count = static_cast<int>(names.size());
  std::vector<std::string> pieces = {"<", ">", "/", "a", "b", "\xB0", "\xB2", "x", std::string(1, '\0')};
  for (const std::string& n : names) {
    pieces.push_back(start_tag(n.c_str()).c_str());
    pieces.push_back(end_tag(n.c_str()).c_str());
    pieces.push_back(n.substr(0, n.size() / 2));  // part of a name: a window that nearly matches
    pieces.push_back("<" + n.substr(1));          // a tag with its first byte changed
  }
  std::mt19937 random(seed);
  for (int round = 0; round < 20000; ++round) {
    std::string haystack;
    int pieces_in = static_cast<int>(random() % 14);
    for (int i = 0; i < pieces_in; ++i) {
      if (random() % 3 == 0) {
        haystack += std::string(random() % 24, static_cast<char>(random()));  // a run the search skips
      } else {
        haystack += pieces[random() % pieces.size()];
      }
    }
    std::vector<SectionQuery> queries(count);
    for (int i = 0; i < count; ++i) {
      queries[i].start = start_tag(names[i].c_str());
      queries[i].end = end_tag(names[i].c_str());
    }
    ByteString h = bytes_of(haystack);
    find_sections(h, queries.data(), count);
    for (int i = 0; i < count; ++i) {
      ByteString expected = extract_between(h, queries[i].start, queries[i].end);
      const std::string start = queries[i].start.c_str();
      const size_t start_at = haystack.find(start);
      const bool both_tags = start_at != std::string::npos &&
                             haystack.find(queries[i].end.c_str(), start_at + start.size()) != std::string::npos;
      ASSERT_EQ(queries[i].span.found, both_tags) << haystack;
      ASSERT_EQ(string_of(section_content(h, queries[i].span)), string_of(expected)) << haystack;
    }
    // Through windows of a few bytes, mapped or copied, placed behind a prefix that the
    // search must not see: tags cut by every window boundary, the same answers.
    const std::string prefix = start_tag(names[0].c_str()).c_str() + std::string("x") + end_tag(names[0].c_str()).c_str();
    const std::string shifted = prefix + haystack;
    const int32_t view_size = 1 + round % (2 * longest);
    CopyingViews views(shifted.data(), static_cast<int64_t>(shifted.size()), view_size + longest - 1,
                       round / 2 % 2 ? CopyingViews::Reading::copies : CopyingViews::Reading::maps);
    std::vector<SectionQuery> windowed = queries;
    // Every other round with a second reader in the same pass: it must see each byte of
    // the haystack once, in order, also after the search has found all it looks for or
    // skipped past a window; and the search must answer as without it.
    Seen seen;
    const bool with_reader = round % 2 == 1;
    const WindowReader reader = {with_reader ? &Seen::see : nullptr, &seen};
    ASSERT_TRUE(find_sections(views, static_cast<int64_t>(prefix.size()), static_cast<int64_t>(haystack.size()),
                              windowed.data(), count, view_size, reader));
    EXPECT_FALSE(views.oversized());
    if (with_reader) ASSERT_EQ(seen.bytes, haystack) << "in views of " << view_size;
    for (int i = 0; i < count; ++i) {
      ASSERT_EQ(windowed[i].span.found, queries[i].span.found) << haystack << " in views of " << view_size;
      ASSERT_EQ(string_of(section_content(h, windowed[i].span)), string_of(section_content(h, queries[i].span)))
          << haystack << " in views of " << view_size;
    }
  }
}

TEST(FindSections, AgreesWithOneSearchPerTag) {
  expect_agreement_with_one_search_per_tag({"ab", "a", "b", "\xB0\xB2"}, 5, 7);  // longest "</ab>"
}

TEST(FindSections, AgreesWithOneSearchPerTagForTheFormatsTags) {
  std::vector<std::string> names;
  int32_t longest = 0;
  for (const char* tag : kSettingTags) {
    names.push_back(tag);
    longest = std::max(longest, end_tag(tag).len());
  }
  names.push_back(package_names::kInstallDataName);
  names.push_back(package_names::kCheckName);
  expect_agreement_with_one_search_per_tag(names, longest, 11);
}

TEST(FindSections, ContentIsAViewOnlyWhenTheHaystackIsOne) {
  static const char package[] = "<a>content</a>";
  SectionQuery q[1] = {{start_tag("a"), end_tag("a"), {}}};
  ByteString view = ByteString::view_of(package, sizeof package - 1);
  find_sections(view, q, 1);
  ByteString content = section_content(view, q[0].span);
  EXPECT_TRUE(content.is_view());
  EXPECT_EQ(content.data(), reinterpret_cast<const uint8_t*>(package) + 3);
  ByteString owned = bytes_of(package);
  EXPECT_FALSE(section_content(owned, q[0].span).is_view());
}

}  // namespace
