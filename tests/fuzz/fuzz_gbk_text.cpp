// libFuzzer target over mkinstaller's text conversions at its edges (texts and files
// that publishers write in UTF-8 or GBK): each must give what iconv gives for the whole
// text in one call, and refuse exactly what iconv cannot convert.
#include <stddef.h>
#include <stdint.h>

#include <stdexcept>
#include <string>

#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/gbk_reference.h"
#include "tools/mkinstaller/base/encoding.h"

namespace {

template <typename Conversion>
std::optional<std::string> refused_or(Conversion conversion) {
  try {
    return conversion();
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

bool valid_utf8(const std::string& s) { return iconv_whole("UTF-32LE", "UTF-8", s).has_value(); }

std::optional<std::string> plain_to_gbk(const std::string& bytes) {
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) {
    const std::string body = bytes.substr(3);
    return valid_utf8(body) ? reference_utf8_to_gbk(body) : std::nullopt;
  }
  if (valid_utf8(bytes)) return reference_utf8_to_gbk(bytes);
  // GBK already: kept as it is when every character is GBK.
  return reference_gbk_to_utf8(bytes) ? std::optional<std::string>(bytes) : std::nullopt;
}

std::string replaced(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const TextOrigin origin{"fuzz input"};

  const std::optional<std::string> gbk = refused_or([&] { return to_gbk(bytes, origin); });
  FUZZ_CHECK(gbk == plain_to_gbk(bytes));

  const std::optional<std::string> from_utf8 = refused_or([&] { return utf8_to_gbk(bytes, origin); });
  FUZZ_CHECK(from_utf8 == (valid_utf8(bytes) ? reference_utf8_to_gbk(bytes) : std::nullopt));
  // What the tool writes as GBK, its own reading (unpack, inspect) takes back.
  if (from_utf8) FUZZ_CHECK(refused_or([&] { return gbk_to_utf8(*from_utf8, origin); }) == bytes);

  const std::optional<std::string> utf8 = refused_or([&] { return gbk_to_utf8(bytes, origin); });
  const std::optional<std::string> plain_utf8 = reference_gbk_to_utf8(bytes);
  FUZZ_CHECK(utf8 == plain_utf8);
  const std::string shown = gbk_to_utf8_for_display(bytes);
  if (plain_utf8) {
    FUZZ_CHECK(shown == *plain_utf8);
  } else {
    FUZZ_CHECK(shown.find("\\x") != std::string::npos && valid_utf8(shown));
  }

  // Every line break becomes "\r\n" once; nothing else changes.
  const std::string crlf = with_crlf_line_breaks(bytes);
  FUZZ_CHECK(replaced(crlf, "\r\n", "\n") == replaced(bytes, "\r\n", "\n"));
  FUZZ_CHECK(replaced(crlf, "\r\n", "").find('\n') == std::string::npos);
  FUZZ_CHECK(with_crlf_line_breaks(crlf) == crlf);
  return 0;
}
