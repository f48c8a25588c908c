#include "package/check_text.h"

#include "package/md5.h"

#ifndef CHECK_SALT_HEX
#error "CHECK_SALT_HEX must be set by the build (158 lowercase hex digits)"
#endif

namespace {

int hex_value(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

ByteString decode_salt() {
  static const char kHex[] = CHECK_SALT_HEX;
  static_assert(sizeof kHex - 1 == 158, "CHECK_SALT_HEX must be 158 hex digits (79 bytes)");
  uint8_t salt[79];
  for (int i = 0; i < 79; ++i) salt[i] = static_cast<uint8_t>(hex_value(kHex[2 * i]) << 4 | hex_value(kHex[2 * i + 1]));
  return ByteString::copy_of(salt, 79);
}

}  // namespace

const ByteString& check_salt() {
  // Built once; the program is single-threaded, so no guard is needed.
  static const ByteString salt = decode_salt();
  return salt;
}

Text compute_check_text(const ByteString& install_data, const ByteString& salt) {
  return check_text_from_data_digest(md5_hex(install_data), salt);
}

Text check_text_from_data_digest(const Text& m1, const ByteString& salt) {
  Text r = text_tail(m1, 6);
  ByteString a = join_bytes({salt, text_as_bytes(m1), text_as_bytes(r)});  // 117 bytes
  Text m2 = md5_hex(a);
  r = join_text({r, text_tail(m2, 10)});
  ByteString m2_bytes = text_as_bytes(m2);
  a = join_bytes({a, m2_bytes, m2_bytes});  // 181 bytes
  Text m3 = md5_hex(a);
  return join_text({r, m3, text_tail(m3, 6)});
}

Text compute_check_text(const ByteString& install_data) {
  return compute_check_text(install_data, check_salt());
}
