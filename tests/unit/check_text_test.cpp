#include <gtest/gtest.h>

#include <string>

#include "package/check_text.h"
#include "package/md5.h"
#include "tests/common/package_builder.h"

namespace {

std::string md5_of(const std::string& s) { return string_of(md5_hex(bytes_of(s))); }

TEST(CheckText, FollowsTheThreeDigestChain) {
  const std::string salt = string_of(check_salt());
  ASSERT_EQ(salt.size(), 79u);
  ASSERT_EQ(salt.find('\0'), std::string::npos);
  for (const std::string& data : {std::string(), std::string("install data"), std::string(5000, '\x9c')}) {
    std::string m1 = md5_of(data);
    std::string a = salt + m1 + m1.substr(26);
    ASSERT_EQ(a.size(), 117u);
    std::string m2 = md5_of(a);
    a += m2 + m2;
    ASSERT_EQ(a.size(), 181u);
    std::string m3 = md5_of(a);
    std::string expected = m1.substr(26) + m2.substr(22) + m3 + m3.substr(26);
    std::string actual = string_of(compute_check_text(bytes_of(data)));
    EXPECT_EQ(actual.size(), 54u);
    EXPECT_EQ(actual, expected);
  }
}

TEST(CheckText, EveryByteOfTheDataCounts) {
  const std::string data = "<a>some install data</a>";
  const std::string base = string_of(compute_check_text(bytes_of(data)));
  for (size_t i = 0; i < data.size(); ++i) {
    std::string changed = data;
    changed[i] ^= 1;
    EXPECT_NE(string_of(compute_check_text(bytes_of(changed))), base) << i;
  }
  EXPECT_NE(string_of(compute_check_text(bytes_of(data + " "))), base);
  EXPECT_NE(string_of(compute_check_text(bytes_of(data.substr(1)))), base);
}

TEST(CheckText, TheSaltCounts) {
  ByteString other_salt = bytes_of(std::string(79, 'x'));
  EXPECT_NE(string_of(compute_check_text(bytes_of("d"), other_salt)), string_of(compute_check_text(bytes_of("d"))));
}

}  // namespace
