// The one conversion between the package's GBK texts and the wide interfaces, held to
// iconv's GBK table, in every prefix: its answers must not depend on the system's code
// page. Argument: the table that gbk_table.py wrote (a Windows path).
#include "win/gbk_wide.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/common/test_files.h"

namespace {

// One row of the reference table: a two-byte GBK code and the one UTF-16 unit that iconv maps it
// to.
struct Code {
  std::string gbk;  // two bytes
  wchar_t unit;
};

// Reads the file named by the first command-line argument as 4-byte records: two GBK bytes, then
// the unit low byte first, so low 0x4A and high 0x55 give 0x554A. Without an argument the table is
// empty, and a trailing partial record is dropped by the i + 4 bound.
std::vector<Code> reference_table() {
  const std::vector<std::string>& args = ::testing::internal::GetArgvs();
  const std::string bytes = args.size() > 1 ? read_all(args[1]) : std::string();
  std::vector<Code> table;
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    const unsigned char low = static_cast<unsigned char>(bytes[i + 2]), high = static_cast<unsigned char>(bytes[i + 3]);
    table.push_back(Code{bytes.substr(i, 2), static_cast<wchar_t>(low | high << 8)});
  }
  return table;
}

// These copy by explicit length, so embedded NULs are kept instead of ending the string at the
// first zero.
std::wstring wide(const WidePath& p) { return std::wstring(p.c_str(), static_cast<size_t>(p.length())); }
std::string gbk(const Text& t) { return std::string(t.c_str(), static_cast<size_t>(t.len())); }
Text text(const std::string& s) { return Text::of_bytes(s.data(), static_cast<int32_t>(s.size())); }

// Upper-case hex, two digits per byte, for failure messages: "\x81\x5c" gives "815C".
std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) out += std::string{digits[c >> 4], digits[c & 15]};
  return out;
}

// Each code is converted alone in both directions; it passes only with the exact unit, the exact
// bytes back and the lossless flag set.
TEST(GbkWide, EveryCodeOfTheTableBothWays) {
  const std::vector<Code> table = reference_table();
  // An empty table would pass every check, so a short table is taken as a missing argument or
  // file.
  ASSERT_GT(table.size(), 21000u) << "the reference table is missing";
  int wrong = 0;
  for (const Code& c : table) {
    const std::wstring to_wide = wide(wide_of_gbk(text(c.gbk)));
    bool lossless = false;
    const std::wstring one(1, c.unit);
    const std::string back = gbk(gbk_of_wide(one.c_str(), 1, &lossless));
    if (to_wide == one && back == c.gbk && lossless) continue;
    // Only the first 20 mismatches get a message; `wrong` still counts every one.
    if (++wrong <= 20)
      ADD_FAILURE() << "GBK " << hex(c.gbk) << ": iconv U+" << std::hex << static_cast<int>(c.unit) << ", layer U+"
                    << (to_wide.empty() ? 0 : static_cast<int>(to_wide[0])) << " and back " << hex(back)
                    << (lossless ? "" : " (lossy)");
  }
  EXPECT_EQ(wrong, 0);
}

// The codes are joined into one text, so a conversion that loses its place at a boundary between
// codes shows up here.
TEST(GbkWide, TheWholeTableInOneText) {
  const std::vector<Code> table = reference_table();
  std::string all;
  std::wstring expected;
  for (const Code& c : table) all += c.gbk, expected += c.unit;
  EXPECT_TRUE(wide(wide_of_gbk(text(all))) == expected);
  bool lossless = false;
  EXPECT_TRUE(gbk(gbk_of_wide(expected.c_str(), static_cast<int32_t>(expected.size()), &lossless)) == all);
  EXPECT_TRUE(lossless);
}

TEST(GbkWide, AsciiAndTheEuroSign) {
  std::string ascii;
  std::wstring expected;
  // The loop starts at 1 because a NUL would end the text for the NUL-terminated call on the next
  // line.
  for (int c = 1; c < 0x80; ++c) ascii += static_cast<char>(c), expected += static_cast<wchar_t>(c);
  EXPECT_TRUE(wide(wide_of_gbk(text(ascii))) == expected);
  EXPECT_EQ(gbk(gbk_of_wide(expected.c_str())), ascii);
  // 0x80 is the euro sign in Windows' code page 936 (iconv's GBK has no such byte).
  EXPECT_EQ(wide(wide_of_gbk(text("\x80"))), std::wstring(L"\x20AC"));
  bool lossless = false;
  EXPECT_EQ(gbk(gbk_of_wide(L"\x20AC", 1, &lossless)), "\x80");
  EXPECT_TRUE(lossless);
}

// An unpaired lead byte becomes U+FFFD, and conversion goes on with the following byte instead of
// stopping or swallowing it.
TEST(GbkWide, UnpairedLeadBytesNeverEndTheText) {
  struct Case {
    std::string gbk;
    std::wstring expected;
  } cases[] = {
      {"a\x81", L"a\xFFFD"},        // a lead byte at the end
      {"\xB0\xA1\x81", L"\x554A\xFFFD"},
      {"\x81" "0", L"\xFFFD" L"0"},  // a lead byte before a byte that cannot follow it ("\x81" "a" is 乤)
  };
  for (const Case& c : cases) {
    const std::wstring got = wide(wide_of_gbk(text(c.gbk)));
    std::string units;
    for (wchar_t u : got) units += " U+" + std::to_string(static_cast<int>(u));
    EXPECT_TRUE(got == c.expected) << hex(c.gbk) << " gave" << units;
  }
}

// Unmappable characters turn into '?' and clear the lossless flag. Only the bytes before the first
// '?' are compared, since the number of '?' for a surrogate pair is left open.
TEST(GbkWide, CharactersGbkCannotHoldAreMarkedAndTold) {
  struct Case {
    std::wstring wide;
    std::string gbk;
  } cases[] = {
      {L"\xD55C\xAD6D", "??"},             // Hangul
      {L"C:\\\xD55C\\x", "C:\\?\\x"},
      {L"\xD83D\xDE00", "??"},             // an emoji: a surrogate pair
      {L"\x20AC\x554A\xD55C", "\x80\xB0\xA1?"},
  };
  for (const Case& c : cases) {
    bool lossless = true;
    const std::string got = gbk(gbk_of_wide(c.wide.c_str(), static_cast<int32_t>(c.wide.size()), &lossless));
    EXPECT_FALSE(lossless) << hex(c.gbk);
    EXPECT_EQ(got.substr(0, got.find('?')), c.gbk.substr(0, c.gbk.find('?'))) << hex(got);
    EXPECT_NE(got.find('?'), std::string::npos) << hex(got);
  }
  bool lossless = false;
  // A length of -1 converts up to the terminating NUL.
  EXPECT_EQ(gbk(gbk_of_wide(L"C:\\\x793A\x4F8B", -1, &lossless)), "C:\\示例");
  EXPECT_TRUE(lossless);
}

TEST(GbkWide, LeadBytesByGbksOwnRule) {
  for (int b = 0; b < 256; ++b) EXPECT_EQ(is_gbk_lead_byte(static_cast<uint8_t>(b)), b >= 0x81 && b <= 0xFE) << b;
}

// Length 10 covers the two characters, a NUL, "second" and its NUL, so the result must be 12 bytes
// with both NULs kept.
TEST(GbkWide, RegistryDataKeepsItsNuls) {
  const wchar_t data[] = L"\x793A\x4F8B\0second\0";
  const ByteString bytes = gbk_bytes_of_wide(data, 10);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(bytes.size())),
            std::string("示例\0second\0", 12));
}

}  // namespace
