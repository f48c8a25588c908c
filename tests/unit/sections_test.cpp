#include <gtest/gtest.h>

#include <random>
#include <string>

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
// bytes: random haystacks built from tag fragments, so that near-misses are common.
TEST(FindSections, AgreesWithOneSearchPerTag) {
  const char* names[] = {"ab", "a", "b", "\xB0\xB2"};
  std::vector<std::string> pieces = {"<", ">", "/", "a", "b", "\xB0", "\xB2", "x", std::string(1, '\0')};
  for (const char* n : names) {
    pieces.push_back(start_tag(n).c_str());
    pieces.push_back(end_tag(n).c_str());
  }
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    std::string haystack;
    int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) haystack += pieces[random() % pieces.size()];
    SectionQuery queries[4];
    for (int i = 0; i < 4; ++i) {
      queries[i].start = start_tag(names[i]);
      queries[i].end = end_tag(names[i]);
    }
    ByteString h = bytes_of(haystack);
    find_sections(h, queries, 4);
    for (int i = 0; i < 4; ++i) {
      ByteString expected = extract_between(h, queries[i].start, queries[i].end);
      ASSERT_EQ(string_of(section_content(h, queries[i].span)), string_of(expected)) << haystack;
    }
    // Through windows of a few bytes, placed behind a prefix that the search must not
    // see: tags cut by every window boundary, the same answers.
    const std::string prefix = "<a>x</a><ab>";
    const std::string shifted = prefix + haystack;
    const int32_t view_size = 1 + round % 9;
    const int32_t longest = 5;  // "</ab>", "</\xB0\xB2>"
    CopyingViews views(shifted.data(), static_cast<int64_t>(shifted.size()), view_size + longest - 1);
    SectionQuery windowed[4];
    for (int i = 0; i < 4; ++i) windowed[i] = queries[i];
    ASSERT_TRUE(find_sections(views, static_cast<int64_t>(prefix.size()), static_cast<int64_t>(haystack.size()),
                              windowed, 4, view_size));
    EXPECT_FALSE(views.oversized());
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(windowed[i].span.found, queries[i].span.found) << haystack << " in views of " << view_size;
      ASSERT_EQ(string_of(section_content(h, windowed[i].span)), string_of(section_content(h, queries[i].span)))
          << haystack << " in views of " << view_size;
    }
  }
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
