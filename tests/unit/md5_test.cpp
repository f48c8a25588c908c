/*
 * Checks the Md5 digest two ways: against known digests of short texts, and against the system's
 * md5sum on random data, hashing each buffer both at once and through the streaming update and
 * finish calls.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "package/md5.h"
#include "tests/common/package_builder.h"

namespace {

TEST(Md5, Rfc1321TestSuite) {
  const std::pair<std::string, std::string> suite[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [input, digest] : suite) EXPECT_EQ(string_of(md5_hex(bytes_of(input))), digest) << input;
}

// Against md5sum on random data of lengths around the 64-byte block and its padding
// boundary, and a large buffer fed to the streaming interface in uneven pieces.
TEST(Md5, AgreesWithMd5sumOnRandomData) {
  // A fixed seed makes the data, and so any failure, the same on every run.
  std::mt19937 random(1321);
  std::string large(3 * 1024 * 1024 + 17, '\0');
  for (char& c : large) c = static_cast<char>(random());
  // At 55 bytes the padding byte and 8-byte length still fit the 64-byte block, while 56 needs a
  // second block; 119 and 120 meet the same edge one block later, and 63, 64 and 65 straddle the
  // block's end.
  for (size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u, static_cast<unsigned>(large.size())}) {
    std::string data = large.substr(0, length);
    // mkstemp fills in the six X's in place, so path then names the file md5sum reads.
    char path[] = "/tmp/md5_test_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    FILE* f = fdopen(fd, "wb");
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
    std::string command = std::string("md5sum ") + path;
    FILE* pipe = popen(command.c_str(), "r");
    // The zeroed 33rd byte ends the 32 hex digits, so expected compares as a string.
    char expected[33] = {};
    ASSERT_EQ(fread(expected, 1, 32, pipe), 32u);
    pclose(pipe);
    remove(path);

    EXPECT_EQ(string_of(md5_hex(bytes_of(data))), expected) << length;
    Md5 streaming;
    // Piece sizes run 1, 4, 13, 40, 121, 364, 93, and so on, so pieces end at many offsets within
    // a block; std::min trims the last piece to the data that is left.
    for (size_t at = 0, step = 1; at < data.size(); at += step, step = step * 3 % 1000 + 1)
      streaming.update(data.data() + at, std::min(step, data.size() - at));
    uint8_t digest[16];
    streaming.finish(digest);
    EXPECT_EQ(string_of(hex_of_digest(digest)), expected) << length;
  }
}

}  // namespace
