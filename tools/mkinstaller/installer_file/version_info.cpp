/*
 * Builds the version resource of a PE image and reads the text values back out of one.
 * version_resource turns the product version into four 16-bit parts and puts them in the fixed
 * block as both file and product version. It then nests five strings in a string table, keyed by
 * language and code page 1200, beside a translation block; each level is made by version_block,
 * which fills a block's header once its body is known. version_strings walks the blocks
 * recursively and returns every non-empty text value with its key, in UTF-8.
 */
#include "tools/mkinstaller/installer_file/version_info.h"

#include <cstdio>
#include <stdexcept>

#include "tools/mkinstaller/installer_file/resource_bytes.h"

namespace {

// The sequence length comes from the lead byte alone: below 0x80 one byte, below 0xE0 two, below
// 0xF0 three, else four. Code points from 0x10000 up become a surrogate pair: U+1F600 less 0x10000
// is 0xF600, giving 0xD83D and 0xDE00. Continuation bytes past the end of the string are not read,
// and i still moves on by n, so the loop ends.
std::u16string utf16_of(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    uint32_t cp = n == 1 ? lead : lead & (0x7F >> n);
    for (size_t k = 1; k < n && i + k < utf8.size(); ++k) cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += n;
  }
  return out;
}

// One block of a VS_VERSIONINFO tree: length, value length, type, key, value, children,
// each part aligned to 4 bytes.
std::vector<uint8_t> version_block(const std::u16string& key, const std::vector<uint8_t>& value, uint32_t value_length,
                                   bool text, const std::vector<std::vector<uint8_t>>& children) {
  // The six header bytes (length, value length, type) stay zero until the whole block is built.
  std::vector<uint8_t> b(6, 0);
  for (char16_t c : key) append_le16(b, c);
  append_le16(b, 0);
  pad_to(b, 4);
  b.insert(b.end(), value.begin(), value.end());
  for (const auto& child : children) {
    pad_to(b, 4);
    b.insert(b.end(), child.begin(), child.end());
  }
  // The length covers the key, the value and every child with the padding before it, but no
  // padding after the last child.
  put_le16(b, 0, static_cast<uint32_t>(b.size()));
  // Text values give their length in 16-bit units, the terminating NUL included (as version_string
  // passes); binary values give it in bytes.
  put_le16(b, 2, value_length);
  put_le16(b, 4, text ? 1 : 0);
  return b;
}

std::vector<uint8_t> version_string(const char16_t* key, const std::string& utf8) {
  std::u16string text = utf16_of(utf8);
  std::vector<uint8_t> value;
  for (char16_t c : text) append_le16(value, c);
  append_le16(value, 0);
  return version_block(key, value, static_cast<uint32_t>(text.size() + 1), true, {});
}

void parse_version(const std::string& text, uint16_t parts[4]) {
  size_t start = 0;
  for (int i = 0; i < 4; ++i) parts[i] = 0;
  if (text.empty()) return;
  for (int i = 0; i < 4; ++i) {
    size_t dot = text.find('.', start);
    std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // The five-digit limit comes before std::stoul, so the number it converts always fits.
    if (part.empty() || part.size() > 5 || part.find_first_not_of("0123456789") != std::string::npos || std::stoul(part) > 65535)
      throw std::runtime_error("the version \"" + text + "\" must be up to four numbers from 0 to 65535 separated by dots");
    parts[i] = static_cast<uint16_t>(std::stoul(part));
    if (dot == std::string::npos) return;
    start = dot + 1;
  }
  throw std::runtime_error("the version \"" + text + "\" has more than four parts");
}

// A high surrogate is joined with the unit after it only when one remains. Output stops at the
// first NUL, and each code point is written as one to four UTF-8 bytes.
std::string utf8_of_utf16(const std::vector<uint8_t>& b, size_t offset, size_t units) {
  std::string out;
  for (size_t i = 0; i < units; ++i) {
    uint32_t c = stub_u16_at(b, offset + 2 * i);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
      c = 0x10000 + ((c - 0xD800) << 10) + (stub_u16_at(b, offset + 2 * (i + 1)) - 0xDC00);
      ++i;
    }
    if (c == 0) break;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Collects the text values of a version block and of the blocks inside it.
void collect_version_strings(const std::vector<uint8_t>& b, size_t at, size_t end, int depth,
                             std::vector<std::pair<std::string, std::string>>* out) {
  // Deeper than four levels, or where a header or block runs past its parent's end, nothing is
  // collected and no error is raised.
  if (depth > 4 || at + 6 > end) return;
  size_t length = stub_u16_at(b, at), value_length = stub_u16_at(b, at + 2), type = stub_u16_at(b, at + 4);
  if (length < 6 || at + length > end) return;
  size_t key = at + 6, key_units = 0;
  while (key + 2 * key_units + 2 <= at + length && stub_u16_at(b, key + 2 * key_units) != 0) ++key_units;
  size_t value = align_up(static_cast<uint32_t>(key + 2 * key_units + 2), 4);
  // For text (type 1) the value length counts 16-bit units, so its byte size is double.
  size_t value_bytes = type == 1 ? 2 * value_length : value_length;
  if (type == 1 && value_length > 0 && value + value_bytes <= at + length)
    out->emplace_back(utf8_of_utf16(b, key, key_units), utf8_of_utf16(b, value, value_length));
  // A child shorter than six bytes ends the scan, since stepping by it would not pass a whole
  // header.
  for (size_t child = align_up(static_cast<uint32_t>(value + value_bytes), 4); child + 6 <= at + length;) {
    size_t child_length = stub_u16_at(b, child);
    if (child_length < 6) break;
    collect_version_strings(b, child, at + length, depth + 1, out);
    child = align_up(static_cast<uint32_t>(child + child_length), 4);
  }
}

}  // namespace

std::vector<std::pair<std::string, std::string>> version_strings(const std::vector<uint8_t>& data) {
  std::vector<std::pair<std::string, std::string>> strings;
  // Data too short for one header yields an empty list.
  if (data.size() >= 6) collect_version_strings(data, 0, data.size(), 0, &strings);
  return strings;
}

Resource version_resource(const VersionInfo& info, uint16_t language) {
  uint16_t v[4];
  parse_version(info.product_version, v);
  std::vector<uint8_t> fixed;
  append_le32(fixed, 0xFEEF04BD);  // VS_FIXEDFILEINFO signature
  append_le32(fixed, 0x00010000);  // structure version 1.0
  // One parsed version serves as both the file version and the product version.
  for (int twice = 0; twice < 2; ++twice) {  // file version, then product version
    append_le32(fixed, static_cast<uint32_t>(v[0]) << 16 | v[1]);
    append_le32(fixed, static_cast<uint32_t>(v[2]) << 16 | v[3]);
  }
  append_le32(fixed, 0x3F);      // flags mask
  append_le32(fixed, 0);         // flags
  append_le32(fixed, 0x40004);   // VOS_NT_WINDOWS32
  append_le32(fixed, 1);         // VFT_APP
  append_le32(fixed, 0);         // subtype
  append_le32(fixed, 0);         // date
  append_le32(fixed, 0);

  char table_key[9];
  // Language 0x0409 gives the key "040904b0"; the buffer holds those eight characters and the NUL.
  std::snprintf(table_key, sizeof table_key, "%04x04b0", language);  // language, code page 1200 (UTF-16)
  std::string version_text = info.product_version.empty() ? "0.0.0.0" : info.product_version;
  // An empty description falls back to the product name.
  std::vector<std::vector<uint8_t>> strings = {
      version_string(u"CompanyName", info.publisher),
      version_string(u"FileDescription", info.description.empty() ? info.product_name : info.description),
      version_string(u"FileVersion", version_text),
      version_string(u"ProductName", info.product_name),
      version_string(u"ProductVersion", version_text),
  };
  std::vector<uint8_t> table = version_block(utf16_of(table_key), {}, 0, true, strings);
  std::vector<uint8_t> string_info = version_block(u"StringFileInfo", {}, 0, true, {table});
  std::vector<uint8_t> translation;
  append_le16(translation, language);
  append_le16(translation, 1200);
  // The translation value holds the same language and code-page pair as the table key: four bytes
  // of binary data.
  std::vector<uint8_t> var = version_block(u"Translation", translation, 4, false, {});
  std::vector<uint8_t> var_info = version_block(u"VarFileInfo", {}, 0, true, {var});

  Resource r;
  r.type.id = kResourceVersion;
  r.name.id = 1;
  r.language = language;
  r.data = version_block(u"VS_VERSION_INFO", fixed, static_cast<uint32_t>(fixed.size()), false, {string_info, var_info});
  return r;
}
