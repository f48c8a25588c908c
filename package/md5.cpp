#include "package/md5.h"

#include <string.h>

namespace {

inline uint32_t rotate_left(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t load_le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The auxiliary functions of RFC 1321, F in its cheaper equivalent form. Each step waits
// for the one before it, through `b`: what does not need `b` is added first, so that it
// is ready by the time `b` is (the word and constant always; H's c ^ d). G splits into
// two terms with no bit in common, whose sum is their OR: (b & d) + (c & ~d), the second
// of them ready early too. Together with reading the words straight from the block, this
// makes a pass a fifth faster than the textbook steps in the 32-bit installer under Wine
// (a tenth natively): the digest is the longest part of a large package's start-up.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_H(x, y, z) ((x) ^ ((y) ^ (z)))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
#define MD5_STEP(f, a, b, c, d, word, constant, shift) \
  (a) += (word) + (constant);                           \
  (a) += f((b), (c), (d));                              \
  (a) = rotate_left((a), (shift)) + (b)
#define MD5_STEP_G(a, b, c, d, word, constant, shift) \
  (a) += (word) + (constant);                         \
  (a) += (c) & ~(d);                                  \
  (a) += (b) & (d);                                   \
  (a) = rotate_left((a), (shift)) + (b)

}  // namespace

Md5::Md5() : state_{0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u} {}

void Md5::process_blocks(const uint8_t* block, size_t count) {
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (; count > 0; --count, block += 64) {
    // Read where it is used: compilers make each one load on a little-endian machine.
    auto x = [block](int i) { return load_le32(block + 4 * i); };
    const uint32_t aa = a, bb = b, cc = c, dd = d;

    MD5_STEP(MD5_F, a, b, c, d, x(0), 0xd76aa478u, 7);
    MD5_STEP(MD5_F, d, a, b, c, x(1), 0xe8c7b756u, 12);
    MD5_STEP(MD5_F, c, d, a, b, x(2), 0x242070dbu, 17);
    MD5_STEP(MD5_F, b, c, d, a, x(3), 0xc1bdceeeu, 22);
    MD5_STEP(MD5_F, a, b, c, d, x(4), 0xf57c0fafu, 7);
    MD5_STEP(MD5_F, d, a, b, c, x(5), 0x4787c62au, 12);
    MD5_STEP(MD5_F, c, d, a, b, x(6), 0xa8304613u, 17);
    MD5_STEP(MD5_F, b, c, d, a, x(7), 0xfd469501u, 22);
    MD5_STEP(MD5_F, a, b, c, d, x(8), 0x698098d8u, 7);
    MD5_STEP(MD5_F, d, a, b, c, x(9), 0x8b44f7afu, 12);
    MD5_STEP(MD5_F, c, d, a, b, x(10), 0xffff5bb1u, 17);
    MD5_STEP(MD5_F, b, c, d, a, x(11), 0x895cd7beu, 22);
    MD5_STEP(MD5_F, a, b, c, d, x(12), 0x6b901122u, 7);
    MD5_STEP(MD5_F, d, a, b, c, x(13), 0xfd987193u, 12);
    MD5_STEP(MD5_F, c, d, a, b, x(14), 0xa679438eu, 17);
    MD5_STEP(MD5_F, b, c, d, a, x(15), 0x49b40821u, 22);

    MD5_STEP_G(a, b, c, d, x(1), 0xf61e2562u, 5);
    MD5_STEP_G(d, a, b, c, x(6), 0xc040b340u, 9);
    MD5_STEP_G(c, d, a, b, x(11), 0x265e5a51u, 14);
    MD5_STEP_G(b, c, d, a, x(0), 0xe9b6c7aau, 20);
    MD5_STEP_G(a, b, c, d, x(5), 0xd62f105du, 5);
    MD5_STEP_G(d, a, b, c, x(10), 0x02441453u, 9);
    MD5_STEP_G(c, d, a, b, x(15), 0xd8a1e681u, 14);
    MD5_STEP_G(b, c, d, a, x(4), 0xe7d3fbc8u, 20);
    MD5_STEP_G(a, b, c, d, x(9), 0x21e1cde6u, 5);
    MD5_STEP_G(d, a, b, c, x(14), 0xc33707d6u, 9);
    MD5_STEP_G(c, d, a, b, x(3), 0xf4d50d87u, 14);
    MD5_STEP_G(b, c, d, a, x(8), 0x455a14edu, 20);
    MD5_STEP_G(a, b, c, d, x(13), 0xa9e3e905u, 5);
    MD5_STEP_G(d, a, b, c, x(2), 0xfcefa3f8u, 9);
    MD5_STEP_G(c, d, a, b, x(7), 0x676f02d9u, 14);
    MD5_STEP_G(b, c, d, a, x(12), 0x8d2a4c8au, 20);

    MD5_STEP(MD5_H, a, b, c, d, x(5), 0xfffa3942u, 4);
    MD5_STEP(MD5_H, d, a, b, c, x(8), 0x8771f681u, 11);
    MD5_STEP(MD5_H, c, d, a, b, x(11), 0x6d9d6122u, 16);
    MD5_STEP(MD5_H, b, c, d, a, x(14), 0xfde5380cu, 23);
    MD5_STEP(MD5_H, a, b, c, d, x(1), 0xa4beea44u, 4);
    MD5_STEP(MD5_H, d, a, b, c, x(4), 0x4bdecfa9u, 11);
    MD5_STEP(MD5_H, c, d, a, b, x(7), 0xf6bb4b60u, 16);
    MD5_STEP(MD5_H, b, c, d, a, x(10), 0xbebfbc70u, 23);
    MD5_STEP(MD5_H, a, b, c, d, x(13), 0x289b7ec6u, 4);
    MD5_STEP(MD5_H, d, a, b, c, x(0), 0xeaa127fau, 11);
    MD5_STEP(MD5_H, c, d, a, b, x(3), 0xd4ef3085u, 16);
    MD5_STEP(MD5_H, b, c, d, a, x(6), 0x04881d05u, 23);
    MD5_STEP(MD5_H, a, b, c, d, x(9), 0xd9d4d039u, 4);
    MD5_STEP(MD5_H, d, a, b, c, x(12), 0xe6db99e5u, 11);
    MD5_STEP(MD5_H, c, d, a, b, x(15), 0x1fa27cf8u, 16);
    MD5_STEP(MD5_H, b, c, d, a, x(2), 0xc4ac5665u, 23);

    MD5_STEP(MD5_I, a, b, c, d, x(0), 0xf4292244u, 6);
    MD5_STEP(MD5_I, d, a, b, c, x(7), 0x432aff97u, 10);
    MD5_STEP(MD5_I, c, d, a, b, x(14), 0xab9423a7u, 15);
    MD5_STEP(MD5_I, b, c, d, a, x(5), 0xfc93a039u, 21);
    MD5_STEP(MD5_I, a, b, c, d, x(12), 0x655b59c3u, 6);
    MD5_STEP(MD5_I, d, a, b, c, x(3), 0x8f0ccc92u, 10);
    MD5_STEP(MD5_I, c, d, a, b, x(10), 0xffeff47du, 15);
    MD5_STEP(MD5_I, b, c, d, a, x(1), 0x85845dd1u, 21);
    MD5_STEP(MD5_I, a, b, c, d, x(8), 0x6fa87e4fu, 6);
    MD5_STEP(MD5_I, d, a, b, c, x(15), 0xfe2ce6e0u, 10);
    MD5_STEP(MD5_I, c, d, a, b, x(6), 0xa3014314u, 15);
    MD5_STEP(MD5_I, b, c, d, a, x(13), 0x4e0811a1u, 21);
    MD5_STEP(MD5_I, a, b, c, d, x(4), 0xf7537e82u, 6);
    MD5_STEP(MD5_I, d, a, b, c, x(11), 0xbd3af235u, 10);
    MD5_STEP(MD5_I, c, d, a, b, x(2), 0x2ad7d2bbu, 15);
    MD5_STEP(MD5_I, b, c, d, a, x(9), 0xeb86d391u, 21);

    a += aa;
    b += bb;
    c += cc;
    d += dd;
  }
  state_[0] = a;
  state_[1] = b;
  state_[2] = c;
  state_[3] = d;
}

void Md5::update(const void* data, size_t size) {
  const uint8_t* in = static_cast<const uint8_t*>(data);
  total_bytes_ += size;
  if (pending_size_ > 0) {
    size_t take = 64 - pending_size_ < size ? 64 - pending_size_ : size;
    memcpy(pending_ + pending_size_, in, take);
    pending_size_ += take;
    in += take;
    size -= take;
    if (pending_size_ < 64) return;
    process_blocks(pending_, 1);
    pending_size_ = 0;
  }
  // Whole blocks straight from the caller's buffer: no copy on the long path.
  process_blocks(in, size / 64);
  in += size / 64 * 64;
  size %= 64;
  if (size > 0) memcpy(pending_, in, size);
  pending_size_ = size;
}

void Md5::finish(uint8_t digest[16]) {
  const uint64_t bit_count = total_bytes_ * 8;
  uint8_t padding[72] = {0x80};
  size_t pad = (pending_size_ < 56 ? 56 : 120) - pending_size_;
  update(padding, pad);
  uint8_t length_le[8];
  for (int i = 0; i < 8; ++i) length_le[i] = static_cast<uint8_t>(bit_count >> (8 * i));
  update(length_le, 8);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(state_[i] >> (8 * j));
}

Text hex_of_digest(const uint8_t digest[16]) {
  static const char kDigits[] = "0123456789abcdef";
  char hex[33];
  for (int i = 0; i < 16; ++i) {
    hex[2 * i] = kDigits[digest[i] >> 4];
    hex[2 * i + 1] = kDigits[digest[i] & 15];
  }
  hex[32] = '\0';
  return Text(hex);
}

Text md5_hex(const ByteString& data) {
  Md5 md5;
  if (data.size() > 0) md5.update(data.data(), static_cast<size_t>(data.size()));
  uint8_t digest[16];
  md5.finish(digest);
  return hex_of_digest(digest);
}
