/*
 * Tests the conversion of text to GBK. UTF-8, with or without a byte order mark, is converted, and
 * input that is already GBK is returned unchanged. Text that fits neither, or that has a character
 * with no GBK form, raises std::runtime_error naming the origin and the line. The tests also cover
 * the display decoder, the euro sign and CRLF line breaks.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tools/mkinstaller/base/encoding.h"

namespace {

// Returns an empty string when to_gbk does not throw, so an unexpected success fails the later
// find checks instead of escaping the test.
std::string error_of(const std::string& bytes, const std::string& origin) {
  try {
    to_gbk(bytes, TextOrigin{origin});
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(Encoding, AcceptsUtf8WithOrWithoutMarkAndGbkAsItIs) {
  struct Case {
    const char* input;
    const char* gbk;
  } cases[] = {
      {"plain ASCII\r\n", "plain ASCII\r\n"},
      {"示例", "\xCA\xBE\xC0\xFD"},
      {"\xEF\xBB\xBF说明.txt", "\xCB\xB5\xC3\xF7.txt"},  // the mark is dropped
      {"\xCA\xBE\xC0\xFD and \xCE\xC4\xB5\xB5", "\xCA\xBE\xC0\xFD and \xCE\xC4\xB5\xB5"},  // GBK stays
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(to_gbk(c.input, TextOrigin{"t"}), c.gbk) << c.input;
}

TEST(Encoding, ACharacterWithoutGbkFormNamesFileLineAndCharacter) {
  std::string message = error_of("first\nsecond\nthird 😀 line\n", "license.txt");
  EXPECT_NE(message.find("license.txt"), std::string::npos) << message;
  EXPECT_NE(message.find("line 3"), std::string::npos) << message;
  EXPECT_NE(message.find("U+1F600"), std::string::npos) << message;
  EXPECT_NE(message.find("GBK"), std::string::npos) << message;
}

TEST(Encoding, BytesThatAreNeitherUtf8NorGbkAreRefusedWithTheirLine) {
  // 0xFF is no lead byte in either encoding; 0x81 0x20 is a GBK lead without a trail.
  for (const char* bad : {"ok\nbad \xFF here", "ok\n\x81\x20"}) {
    std::string message = error_of(bad, "notes.txt");
    EXPECT_NE(message.find("notes.txt, line 2"), std::string::npos) << message;
  }
}

TEST(Encoding, DisplayShowsGbkAsUtf8AndStrayBytesAsEscapes) {
  EXPECT_EQ(gbk_to_utf8_for_display("\xCA\xBE\xC0\xFD!"), "示例!");
  // The literal is split so that the hex escape does not swallow the following b.
  EXPECT_EQ(gbk_to_utf8_for_display("a\xFF" "b"), "a\\xFFb");
  EXPECT_THROW(gbk_to_utf8("a\xFF", TextOrigin{"name"}), std::runtime_error);
}

TEST(Encoding, TheEuroSignIsTheSingleByte80BothWays) {
  EXPECT_EQ(utf8_to_gbk("5€", TextOrigin{"t"}), "5\x80");
  EXPECT_EQ(gbk_to_utf8("5\x80", TextOrigin{"t"}), "5€");
  // The lone 0x80 keeps these bytes from being valid UTF-8, so they must be kept as GBK.
  EXPECT_EQ(to_gbk("\xCA\xBE\x80", TextOrigin{"t"}), "\xCA\xBE\x80");  // GBK with a euro sign stays
}

TEST(Encoding, LineBreaksBecomeCrLfOnce) {
  // An existing CRLF pair is left alone and not doubled.
  EXPECT_EQ(with_crlf_line_breaks("a\nb\r\nc\n"), "a\r\nb\r\nc\r\n");
  EXPECT_EQ(with_crlf_line_breaks("\n"), "\r\n");
}

}  // namespace
