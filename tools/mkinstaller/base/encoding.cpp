#include "tools/mkinstaller/base/encoding.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include "text/gbk_bytes.h"

// The tool's own texts (its messages, the names it compares) are UTF-8, and it converts
// to GBK here, explicitly: narrow literals compiled as GBK (the stub's option) would
// change them behind this file's back.
static_assert(sizeof("\u4E2D") == 4, "mkinstaller's narrow literals are UTF-8: compile it with -fexec-charset=UTF-8");

namespace {

constexpr unsigned kGbkCodePage = 936;

// One character of a text being converted, for messages.
struct CharacterAt {
  size_t offset;
  size_t length;
};

int line_of(const std::string& text, size_t offset) {
  int line = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i)
    if (text[i] == '\n') ++line;
  return line;
}

std::string hex_byte(unsigned char b) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\x%02X", b);
  return buffer;
}

// Length of the well-formed UTF-8 sequence at `i` (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0. `code_point` receives its value.
size_t utf8_sequence_at(const std::string& s, size_t i, uint32_t* code_point) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char lead = b(i);
  if (lead < 0x80) {
    *code_point = lead;
    return 1;
  }
  size_t length;
  uint32_t value, minimum;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, value = lead & 0x1F, minimum = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, value = lead & 0x0F, minimum = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, value = lead & 0x07, minimum = 0x10000;
  else return 0;
  if (i + length > s.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    value = value << 6 | (b(i + k) & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code_point = value;
  return length;
}

bool is_utf8(const std::string& s) {
  uint32_t ignored;
  for (size_t i = 0; i < s.size();) {
    size_t n = utf8_sequence_at(s, i, &ignored);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

bool is_gbk_trail(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// Converts one non-ASCII character between UTF-8 and GBK; false when it has no form in
// the other encoding.
#ifdef _WIN32
bool convert_character(const std::string& from, bool to_gbk, std::string* out) {
  UINT from_page = to_gbk ? CP_UTF8 : kGbkCodePage;
  UINT to_page = to_gbk ? kGbkCodePage : CP_UTF8;
  wchar_t wide[4];
  int wide_length = MultiByteToWideChar(from_page, MB_ERR_INVALID_CHARS, from.data(), static_cast<int>(from.size()),
                                        wide, 4);
  if (wide_length <= 0) return false;
  char narrow[16];
  BOOL used_default = FALSE;
  // Best-fit mapping would quietly turn a missing character into a look-alike; for GBK
  // we want to know instead. CP_UTF8 takes neither flag nor the out-parameter.
  int narrow_length = WideCharToMultiByte(to_page, to_gbk ? WC_NO_BEST_FIT_CHARS : 0, wide, wide_length, narrow,
                                          sizeof narrow, nullptr, to_gbk ? &used_default : nullptr);
  if (narrow_length <= 0 || used_default) return false;
  out->append(narrow, static_cast<size_t>(narrow_length));
  return true;
}
#else
class Converter {
 public:
  Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {
    if (handle_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
  }
  ~Converter() { iconv_close(handle_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool convert(const std::string& from, std::string* out) {
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    char buffer[16];
    char* in = const_cast<char*>(from.data());
    size_t in_left = from.size();
    char* result = buffer;
    size_t out_left = sizeof buffer;
    if (iconv(handle_, &in, &in_left, &result, &out_left) == static_cast<size_t>(-1) || in_left != 0) return false;
    out->append(buffer, static_cast<size_t>(result - buffer));
    return true;
  }

 private:
  iconv_t handle_;
};

bool convert_character(const std::string& from, bool to_gbk, std::string* out) {
  // iconv's GBK is the same table as code page 936 for every character a publisher
  // writes; "GBK" is the name every iconv knows.
  static Converter utf8_to_gbk_converter("GBK", "UTF-8");
  static Converter gbk_to_utf8_converter("UTF-8", "GBK");
  return (to_gbk ? utf8_to_gbk_converter : gbk_to_utf8_converter).convert(from, out);
}
#endif

[[noreturn]] void fail_at(const TextOrigin& origin, const std::string& text, size_t offset, const std::string& what) {
  throw std::runtime_error(origin.name + ", line " + std::to_string(line_of(text, offset)) + ": " + what);
}

std::string describe_code_point(uint32_t code_point, const std::string& utf8) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(code_point));
  return std::string("the character '") + utf8 + "' (" + buffer + ")";
}

// Every character GBK cannot hold is named in the one message: a publisher fixing a
// text should not have to build once for each.
std::string utf8_text_to_gbk(const std::string& utf8, const TextOrigin& origin) {
  constexpr size_t kMostNamed = 20;
  std::string gbk;
  gbk.reserve(utf8.size());
  std::vector<std::string> missing;
  for (size_t i = 0; i < utf8.size();) {
    uint32_t code_point;
    size_t n = utf8_sequence_at(utf8, i, &code_point);
    if (n == 0) fail_at(origin, utf8, i, "the byte " + hex_byte(static_cast<unsigned char>(utf8[i])) + " is not UTF-8");
    if (n == 1) {
      gbk.push_back(utf8[i]);
    } else {
      std::string character = utf8.substr(i, n);
      if (!convert_character(character, true, &gbk))
        missing.push_back(origin.name + ", line " + std::to_string(line_of(utf8, i)) + ": " +
                          describe_code_point(code_point, character) + " cannot be written in GBK");
    }
    i += n;
  }
  if (missing.size() == 1) throw std::runtime_error(missing[0]);
  if (!missing.empty()) {
    std::string message = std::to_string(missing.size()) + " characters cannot be written in GBK, the installer's "
                          "encoding; replace them:";
    for (size_t k = 0; k < missing.size() && k < kMostNamed; ++k) message += "\n  " + missing[k];
    if (missing.size() > kMostNamed) message += "\n  and " + std::to_string(missing.size() - kMostNamed) + " more";
    throw std::runtime_error(message);
  }
  return gbk;
}

// UTF-8 of UTF-16 text after its byte-order mark (Notepad's "Unicode" and "Unicode big
// endian"); a unit that is half a pair, or an odd byte at the end, is refused.
std::string utf16_text_to_utf8(const std::string& bytes, bool big_endian, const TextOrigin& origin) {
  auto unit_at = [&](size_t i) {
    const unsigned a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    return big_endian ? (a << 8 | b) : (b << 8 | a);
  };
  std::string utf8;
  int line = 1;
  auto fail = [&](const std::string& what) {
    throw std::runtime_error(origin.name + ", line " + std::to_string(line) + ": " + what +
                             ": the UTF-16 text is damaged; save the file again as UTF-8");
  };
  if (bytes.size() % 2 != 0) fail("the file ends in half a UTF-16 unit");
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    uint32_t code_point = unit_at(i);
    if (code_point >= 0xD800 && code_point <= 0xDBFF) {
      const uint32_t low = i + 3 < bytes.size() ? unit_at(i + 2) : 0;
      if (low < 0xDC00 || low > 0xDFFF) fail("a surrogate stands without its pair");
      code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    } else if (code_point >= 0xDC00 && code_point <= 0xDFFF) {
      fail("a surrogate stands without its pair");
    }
    if (code_point == '\n') ++line;
    if (code_point < 0x80) {
      utf8 += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
      utf8 += static_cast<char>(0xC0 | code_point >> 6);
      utf8 += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
      utf8 += static_cast<char>(0xE0 | code_point >> 12);
      utf8 += static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
      utf8 += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | code_point >> 18);
      utf8 += static_cast<char>(0x80 | (code_point >> 12 & 0x3F));
      utf8 += static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
      utf8 += static_cast<char>(0x80 | (code_point & 0x3F));
    }
  }
  return utf8;
}

// Converts GBK to UTF-8; on a bad sequence calls `on_bad(offset)`, which either throws
// or appends a stand-in and lets the conversion go on.
template <typename OnBad>
std::string gbk_text_to_utf8(const std::string& gbk, OnBad on_bad, std::string* out_for_bad) {
  std::string& utf8 = *out_for_bad;
  for (size_t i = 0; i < gbk.size();) {
    unsigned char b = static_cast<unsigned char>(gbk[i]);
    if (b < 0x80) {
      utf8.push_back(gbk[i++]);
      continue;
    }
    // 0x80 alone is the euro sign, in code page 936 as in iconv's GBK: what the tool
    // writes for a UTF-8 euro sign, it must take back.
    if (b == 0x80 && convert_character(gbk.substr(i, 1), false, &utf8)) {
      ++i;
      continue;
    }
    if (is_gbk_lead_byte(b) && i + 1 < gbk.size() && is_gbk_trail(static_cast<unsigned char>(gbk[i + 1])) &&
        convert_character(gbk.substr(i, 2), false, &utf8)) {
      i += 2;
      continue;
    }
    on_bad(i);
    ++i;
  }
  return utf8;
}

}  // namespace

size_t first_non_utf8_byte(const std::string& bytes) {
  uint32_t ignored;
  for (size_t i = 0; i < bytes.size();) {
    size_t n = utf8_sequence_at(bytes, i, &ignored);
    if (n == 0) return i;
    i += n;
  }
  return std::string::npos;
}

std::string utf8_to_gbk(const std::string& utf8, const TextOrigin& origin) { return utf8_text_to_gbk(utf8, origin); }

// GBK as it is, each byte checked: a third encoding is refused, not shown as garbage.
std::string checked_gbk(const std::string& bytes, const TextOrigin& origin, const std::string& what_to_do) {
  std::string ignored;
  gbk_text_to_utf8(
      bytes,
      [&](size_t offset) {
        fail_at(origin, bytes, offset, "the byte " + hex_byte(static_cast<unsigned char>(bytes[offset])) + what_to_do);
      },
      &ignored);
  return bytes;
}

std::string to_gbk(const std::string& bytes, const TextOrigin& origin) {
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return utf8_text_to_gbk(bytes.substr(3), origin);
  if (is_utf8(bytes)) return utf8_text_to_gbk(bytes, origin);
  return checked_gbk(bytes, origin, " is neither UTF-8 nor GBK");
}

std::string text_file_to_gbk(const std::string& bytes, const TextOrigin& origin, bool* read_as_gbk) {
  *read_as_gbk = false;
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return utf8_text_to_gbk(bytes.substr(3), origin);
  if (bytes.compare(0, 2, "\xFF\xFE") == 0) return utf8_text_to_gbk(utf16_text_to_utf8(bytes, false, origin), origin);
  if (bytes.compare(0, 2, "\xFE\xFF") == 0) return utf8_text_to_gbk(utf16_text_to_utf8(bytes, true, origin), origin);
  if (is_utf8(bytes)) return utf8_text_to_gbk(bytes, origin);
  // Not UTF-8: GBK, if it reads as GBK plausibly. A character whose second byte is an
  // ASCII letter or sign is rare in Chinese text, and it is just what a Western
  // encoding's accented letter before a plain one gives ("Caf\xE9s" would read as
  // "Caf閟"): such a text is refused rather than shown as garbage.
  const std::string what_to_do = ": the file is neither UTF-8 nor GBK (perhaps a Western encoding such as "
                                 "Windows-1252); save it as UTF-8 and build again";
  checked_gbk(bytes, origin, what_to_do);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x81 || i + 1 >= bytes.size()) continue;
    const unsigned char trail = static_cast<unsigned char>(bytes[i + 1]);
    if (trail < 0x80)
      fail_at(origin, bytes, i, "the bytes " + hex_byte(b) + hex_byte(trail) + " (\"" +
                                    gbk_to_utf8_for_display(bytes.substr(i, 2)) + "\" as GBK)" + what_to_do);
    ++i;
  }
  *read_as_gbk = true;
  return bytes;
}

std::string gbk_to_utf8_for_display(const std::string& gbk) {
  std::string utf8;
  gbk_text_to_utf8(gbk, [&](size_t offset) { utf8 += hex_byte(static_cast<unsigned char>(gbk[offset])); }, &utf8);
  return utf8;
}

std::string gbk_to_utf8(const std::string& gbk, const TextOrigin& origin) {
  std::string utf8;
  gbk_text_to_utf8(
      gbk,
      [&](size_t offset) {
        fail_at(origin, gbk, offset, "the byte " + hex_byte(static_cast<unsigned char>(gbk[offset])) + " is not GBK");
      },
      &utf8);
  return utf8;
}

std::string with_crlf_line_breaks(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
    out.push_back(text[i]);
  }
  return out;
}
