/*
 * Tests the Text and ByteString helpers. Cutting and lengths work on bytes. Find and split step
 * over GBK double-byte characters, so a trail byte that looks like a backslash or a bar is never
 * matched. Positions and list members are counted from 1, and comparison is unsigned per byte.
 * Conversions stop at a NUL, and a copied view shares its storage while a copied owned string does
 * not.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/common/package_builder.h"
#include "text/text.h"

namespace {

// "许" is D0 ED; "\xD5\x5C" is a double-byte character whose second byte is a backslash.
const char kTrailBackslash[] = "ab\xD5\x5C";

// Turns a Text into a std::string so that EXPECT_EQ can compare it and print it on failure.
std::string s(const Text& t) { return string_of(t); }

TEST(Text, HeadTailSliceClampAndCutBytes) {
  EXPECT_EQ(s(text_tail("C:\\app", 1)), "p");
  EXPECT_EQ(s(text_tail(kTrailBackslash, 1)), "\\");  // cutting works on bytes
  EXPECT_EQ(s(text_head("abc", 0)), "");
  EXPECT_EQ(s(text_head("abc", 9)), "abc");
  EXPECT_EQ(s(text_tail("abc", -1)), "");
  // text_slice counts its start from 1, so a start of 0 gives nothing. A start past the end (7 of
  // 6) is empty, one at the last byte clamps to "f", and start 2 with length 3 gives "bcd".
  EXPECT_EQ(s(text_slice("abcdef", 0, 3)), "");
  EXPECT_EQ(s(text_slice("abcdef", 7, 3)), "");
  EXPECT_EQ(s(text_slice("abcdef", 6, 3)), "f");
  EXPECT_EQ(s(text_slice("abcdef", 2, 3)), "bcd");
  EXPECT_EQ(s(text_slice("abcdef", 2, 0)), "");
}

TEST(Text, FindStepsOverDoubleByteCharacters) {
  // D5 leads a double-byte character, so the walk swallows its 5C trail and finds no backslash.
  // bytes_find looks only at bytes and reports the 5C at position 4.
  EXPECT_EQ(text_find(kTrailBackslash, "\\"), -1);
  EXPECT_EQ(text_find_last(kTrailBackslash, "\\"), -1);
  EXPECT_EQ(bytes_find(bytes_of(kTrailBackslash), bytes_of("\\")), 4);
  EXPECT_EQ(text_find("a\\b\\c", "\\"), 2);
  // A start of 3 begins at the third byte and finds the second backslash at 4. A start of 0 acts
  // as 1, and a start of 6, past the five bytes, finds nothing.
  EXPECT_EQ(text_find("a\\b\\c", "\\", 3), 4);
  EXPECT_EQ(text_find("a\\b\\c", "\\", 0), text_find("a\\b\\c", "\\", 1));
  EXPECT_EQ(text_find("a\\b\\c", "\\", 6), -1);
  EXPECT_EQ(text_find_last("a\\b\\c", "\\"), 4);
  EXPECT_EQ(text_find_last("aaaa", "aa"), 3);  // overlapping occurrences count
  // A lead byte with no trail after it ends the walk instead of being read as a character.
  EXPECT_EQ(text_find("ab\xD5", "x"), -1);      // a cut character ends the walk
  // D5 5C is one character, so the only backslash found is the real one at byte 3.
  EXPECT_EQ(text_find("\xD5\x5C\\", "\\"), 3);
  EXPECT_EQ(text_find("abc", "abcd"), -1);
  // 0x80 and 0xFF lead nothing in GBK, the same rule as paths: the "\\" after them is found.
  EXPECT_EQ(text_find("\x80\\", "\\"), 2);
  EXPECT_EQ(text_find("\xFF\\", "\\"), 2);
}

// The members are read back from 1 to count(). Empty text has no members, an empty separator
// leaves the text whole, and "," alone gives one empty member because only the trailing empty one
// is dropped.
TEST(Text, SplitKeepsInnerEmptyMembersButNoTrailingOne) {
  struct Case {
    const char* text;
    const char* sep;
    std::vector<std::string> members;
  } cases[] = {
      {"", ",", {}},
      {"x", "", {"x"}},
      {"x,,y", ",", {"x", "", "y"}},
      {",x", ",", {"", "x"}},
      {"x,", ",", {"x"}},
      {",", ",", {""}},
      {"|n|", "|", {"", "n"}},
      {"a::b::", "::", {"a", "b"}},
      {" a , b ", ",", {" a ", " b "}},
      {"\xD5\x7C|b", "|", {"\xD5\x7C", "b"}},  // a trail byte 0x7C is no separator
  };
  for (const Case& c : cases) {
    TextList list = text_split(c.text, c.sep);
    ASSERT_EQ(list.count(), static_cast<int32_t>(c.members.size())) << c.text;
    for (int32_t i = 1; i <= list.count(); ++i) EXPECT_EQ(s(list.at(i)), c.members[i - 1]) << c.text;
  }
}

// The result is -1, 0 or 1. 0x80 sorts after 'a' because bytes are unsigned, and a default Text
// equals "".
TEST(Text, CompareIsUnsignedBytewise) {
  EXPECT_EQ(text_compare(Text(), ""), 0);
  EXPECT_EQ(text_compare("ab", "abc"), -1);
  EXPECT_EQ(text_compare("abc", "ab"), 1);
  EXPECT_EQ(text_compare("\x80", "a"), 1);
  EXPECT_EQ(text_compare("A", "a"), -1);
  EXPECT_EQ(text_compare("same", "same"), 0);
}

TEST(Text, ConversionsAndNumbers) {
  const char with_nul[] = {'a', 'b', 0, 'c'};
  // bytes_as_text ends the text at the first NUL: "ab\0c" gives "ab" and "\0x" gives "".
  EXPECT_EQ(s(bytes_as_text(ByteString::copy_of(with_nul, 4))), "ab");
  EXPECT_EQ(s(bytes_as_text(ByteString::copy_of("\0x", 2))), "");
  EXPECT_TRUE(text_as_bytes("").empty());
  EXPECT_EQ(string_of(text_as_bytes("xyz")), "xyz");
  EXPECT_EQ(s(text_of_int(-5)), "-5");
  EXPECT_EQ(s(text_of_int(0)), "0");
  // The most negative int32 comes out in full, with all ten digits and the sign.
  EXPECT_EQ(s(text_of_int(INT32_MIN)), "-2147483648");
  EXPECT_EQ(s(text_of_int(1000)), "1000");
  EXPECT_EQ(s(join_text({"a", Text(), "b", Text("c")})), "abc");
  EXPECT_EQ(text_len("许可"), 4);  // lengths are bytes, not characters
}

// Unlike text_slice, bytes_slice clamps a start below 1 up to 1, so start 0 or -3 gives the
// leading bytes. A start of 9 with 9 bytes clamps to the two that remain, while a start past the
// end or a negative count gives nothing.
TEST(Bytes, SliceClampsAndFindStartRules) {
  ByteString b = bytes_of("0123456789");
  EXPECT_EQ(string_of(bytes_slice(b, 0, 5)), "01234");
  EXPECT_EQ(string_of(bytes_slice(b, -3, 2)), "01");
  EXPECT_TRUE(bytes_slice(b, 11, 2).empty());
  EXPECT_EQ(string_of(bytes_slice(b, 9, 9)), "89");
  EXPECT_TRUE(bytes_slice(b, 2, -1).empty());
  // Positions are 1-based: "3" sits at 4, so a search from 5 fails. A needle that would run past
  // the end, or an empty needle, gives -1.
  EXPECT_EQ(bytes_find(b, bytes_of("3"), 0), bytes_find(b, bytes_of("3"), 1));
  EXPECT_EQ(bytes_find(b, bytes_of("3"), 4), 4);
  EXPECT_EQ(bytes_find(b, bytes_of("3"), 5), -1);
  EXPECT_EQ(bytes_find(b, bytes_of("0"), 11), -1);
  EXPECT_EQ(bytes_find(b, bytes_of("890"), 1), -1);  // would run past the end
  EXPECT_EQ(bytes_find(b, ByteString(), 1), -1);
  EXPECT_EQ(bytes_find(bytes_of(std::string("a\0b\0c", 5)), bytes_of(std::string("\0c", 2))), 4);
}

TEST(Bytes, EqualityJoinZerosAndInt32) {
  EXPECT_TRUE(bytes_equal(ByteString(), bytes_of("")));
  EXPECT_FALSE(bytes_equal(bytes_of("a"), bytes_of("ab")));
  EXPECT_EQ(string_of(join_bytes({bytes_of("ab"), ByteString(), bytes_of("c")})), "abc");
  EXPECT_TRUE(join_bytes({ByteString(), ByteString()}).empty());
  EXPECT_TRUE(zero_bytes(0).empty());
  EXPECT_TRUE(zero_bytes(-1).empty());
  EXPECT_EQ(string_of(zero_bytes(3)), std::string(3, '\0'));
  // The bytes are read little-endian, with missing high bytes taken as zero, so 01 02 gives 0x0201
  // = 513. Only the first four bytes count, so FF FF FF FF 05 gives -1.
  EXPECT_EQ(bytes_read_int32(bytes_of("\x01\x02")), 513);
  EXPECT_EQ(bytes_read_int32(ByteString()), 0);
  EXPECT_EQ(bytes_read_int32(bytes_of("\xff\xff\xff\xff\x05")), -1);
}

// Copying a view keeps pointing at the same storage. Copying an owned string gives new data that
// still compares equal.
TEST(Bytes, ViewsStayViewsAndCopiesAreIndependent) {
  static const char storage[] = "immutable";
  ByteString view = ByteString::view_of(storage, 9);
  ByteString copy_of_view = view;
  EXPECT_TRUE(copy_of_view.is_view());
  EXPECT_EQ(copy_of_view.data(), view.data());
  ByteString owned = bytes_of("abc");
  ByteString copy = owned;
  EXPECT_NE(copy.data(), owned.data());
  EXPECT_EQ(copy, owned);
}

}  // namespace
