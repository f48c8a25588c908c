// libFuzzer target over the names of archive entries, on both sides: the names that
// mkinstaller makes from a publisher's files or ZIP entries, and the installer's rules
// that turn an entry name into a path (refusals, separators, GBK trail bytes, with the
// lead bytes of code page 936). mkinstaller's answer is held to a plain reading made
// with iconv over the whole name; every name it accepts must be one that the installer
// extracts into the install folder, at the same place, under that very name (no device,
// no trailing dot or blank). The case folding is held to Unicode's capitals.
//
// Input: a first byte of flags (bit 0: the ZIP's UTF-8 flag, bit 1: the DOS folder
// bit), then the stored name; the same bytes cut at NUL are also the components of a
// file's path in the publisher's folder.
#include <stddef.h>
#include <stdint.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "text/gbk_path.h"
#include "zip_rules/entry_paths.h"
#include "zip_rules/windows_names.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/gbk_reference.h"
#include "tools/mkinstaller/archive/entry_names.h"

namespace {

// IsDBCSLeadByte under code page 936.
bool gbk_lead_byte(uint8_t byte) { return byte >= 0x81 && byte <= 0xFE; }

// The installer's view of one accepted entry name, compared with its UTF-8 form.
void check_installer_takes(const std::string& gbk_name, const std::string& utf8_name) {
  const Text name = Text::of_bytes(gbk_name.data(), static_cast<int32_t>(gbk_name.size()));
  FUZZ_CHECK(name.len() == static_cast<int32_t>(gbk_name.size()));  // no NUL
  FUZZ_CHECK(!entry_name_leaves_folder(name));
  FUZZ_CHECK(!entry_name_changed_by_windows(name));
  // The target path, read back as characters, is the folder, "\" and the UTF-8 name
  // with "/" as "\": no trail byte was taken for a separator or turned into one.
  for (const char* folder : {"C:\\Program Files\\\xB2\xE2\xCA\xD4", "D:\\\x95\\", "relative"}) {
    const Text target = entry_target_path(folder, name);
    const std::optional<std::string> shown = reference_gbk_to_utf8(target.c_str());
    const std::optional<std::string> shown_folder = reference_gbk_to_utf8(folder);
    if (!shown_folder) {
      // "\x95\" is one character, not a folder ending in "\": a separator is added.
      FUZZ_CHECK(std::string(target.c_str()).rfind(std::string(folder) + "\\", 0) == 0);
      continue;
    }
    std::string expected = *shown_folder;
    if (expected.back() != '\\') expected += '\\';
    for (char c : utf8_name) expected += c == '/' ? '\\' : c;
    FUZZ_CHECK(shown && *shown == expected);
    const Text folder_part = folder_part_of(target);
    FUZZ_CHECK(folder_part.len() < target.len());
  }
}

// The plain reading of a stored ZIP name: decoded to UTF-8 as a whole, "\" and "/"
// both separators between characters, separators at either end dropped.
struct PlainName {
  bool decodable = false;
  std::string utf8;  // "/"-separated
  bool folder = false;
};

bool valid_utf8(const std::string& s) { return iconv_whole("UTF-32LE", "UTF-8", s).has_value(); }

// A part that Windows reads as a device or changes: it ends in a dot or a blank, or
// what comes before its first dot, without the blanks in front of that dot, is one of
// the reserved device names in any case. Only ASCII bytes decide, in GBK as in UTF-8.
bool plain_part_changed(const std::string& part) {
  if (part.empty() || part == ".") return false;
  if (part.back() == '.' || part.back() == ' ') return true;
  std::string base = part.substr(0, part.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  if (base == "NUL" || base == "CON" || base == "AUX" || base == "PRN") return true;
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) && base[3] >= '1' &&
         base[3] <= '9';
}

PlainName plain_source_name(const std::string& stored, bool utf8_flag) {
  PlainName p;
  std::optional<std::string> utf8;
  const bool bom = stored.rfind("\xEF\xBB\xBF", 0) == 0;
  if (utf8_flag) {
    if (valid_utf8(stored)) utf8 = stored;
  } else if (bom) {
    if (valid_utf8(stored.substr(3))) utf8 = stored.substr(3);
  } else if (valid_utf8(stored)) {
    utf8 = stored;
  } else {
    utf8 = reference_gbk_to_utf8(stored);
  }
  if (!utf8) return p;
  p.decodable = true;
  for (char& c : *utf8)
    if (c == '\\') c = '/';
  p.folder = !utf8->empty() && utf8->back() == '/';
  size_t first = utf8->find_first_not_of('/'), last = utf8->find_last_not_of('/');
  p.utf8 = first == std::string::npos ? "" : utf8->substr(first, last - first + 1);
  return p;
}

// mkinstaller's rules for one UTF-8 path, read plainly: every part non-empty, not "."
// or "..", free of control characters and of \ : * ? " < > |, and the GBK name shorter
// than the Windows path limit, with no ".." part where the installer cuts parts.
bool plain_acceptable(const std::string& utf8_path, bool folder, std::string* gbk) {
  size_t start = 0;
  for (;;) {
    const size_t slash = utf8_path.find('/', start);
    const std::string part = utf8_path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == "." || part == ".." || plain_part_changed(part)) return false;
    for (unsigned char c : part)
      if (c < 0x20 || std::string("\\:*?\"<>|").find(static_cast<char>(c)) != std::string::npos) return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  const std::optional<std::string> converted = reference_utf8_to_gbk(utf8_path);
  if (!converted) return false;
  // The installer's reading cuts at every "/" and "\" byte, second bytes included.
  std::string part;
  for (char c : *converted + "/") {
    if (c != '/' && c != '\\') {
      part += c;
    } else if (part == "..") {
      return false;
    } else {
      part.clear();
    }
  }
  *gbk = *converted + (folder ? "/" : "");
  return gbk->size() <= 259;
}

void check_source_zip_name(const std::string& stored, bool utf8_flag, bool folder_bit) {
  std::string name;
  bool folder = false, accepted = true;
  try {
    SourceEntryName entry = source_entry_name(stored, utf8_flag, folder_bit, "source.zip");
    name = entry.name;
    folder = entry.folder;
  } catch (const std::runtime_error&) {
    accepted = false;
  }
  const PlainName plain = plain_source_name(stored, utf8_flag);
  std::string plain_gbk;
  const bool plain_folder = plain.folder || folder_bit;
  const bool plain_accepts = plain.decodable && plain_acceptable(plain.utf8, plain_folder, &plain_gbk);
  FUZZ_CHECK(accepted == plain_accepts);
  if (!accepted) return;
  FUZZ_CHECK(folder == plain_folder);
  FUZZ_CHECK(name == plain_gbk);
  check_installer_takes(name, plain.utf8 + (folder ? "/" : ""));
}

void check_folder_file_name(const std::vector<std::string>& components) {
  std::string name, joined;
  bool accepted = true;
  try {
    name = archive_entry_name(components, false, "shown");
  } catch (const std::runtime_error&) {
    accepted = false;
  }
  bool plain_accepts = !components.empty();
  for (size_t i = 0; i < components.size(); ++i) {
    // A "/" inside a component is no separator in a file name: refuse what holds one.
    plain_accepts = plain_accepts && components[i].find('/') == std::string::npos;
    joined += (i ? "/" : "") + components[i];
  }
  std::string plain_gbk;
  plain_accepts = plain_accepts && plain_acceptable(joined, false, &plain_gbk);
  if (components.empty()) {
    FUZZ_CHECK(!accepted || name.empty());
    return;
  }
  if (accepted && !plain_accepts) {
    // Only a "/" inside one component can make the two differ; the name then has an
    // extra level, which the installer still extracts inside its folder.
    FUZZ_CHECK(joined.find('/') != std::string::npos);
  } else {
    FUZZ_CHECK(accepted == plain_accepts);
    if (accepted) FUZZ_CHECK(name == plain_gbk);
  }
  if (accepted) check_installer_takes(name, joined);
}

// Unicode's capital of the letters that the folding covers: ASCII, the full-width Latin
// letters, the Greek small letters (no final sigma in GBK) and the Cyrillic ones.
char32_t plain_capital(char32_t c) {
  if ((c >= U'a' && c <= U'z') || (c >= 0xFF41 && c <= 0xFF5A) || (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) ||
      (c >= 0x430 && c <= 0x44F))
    return c - 0x20;
  if (c == 0x451) return 0x401;  // ё
  return c;
}

// The folding keeps the length and every byte that is no letter; on a name that GBK
// decodes, it is the name with each character put in its Unicode capital.
void check_case_folding(const Text& name) {
  const Text folded = windows_case_folded(name);
  FUZZ_CHECK(folded.len() == name.len());
  FUZZ_CHECK(windows_case_folded(folded) == folded);
  const std::string gbk(name.c_str(), static_cast<size_t>(name.len()));
  const std::optional<std::string> utf32 = iconv_whole("UTF-32LE", "GBK", gbk);
  if (!utf32) return;
  // GBK gives a few characters two codes: compare only names that come back as they were.
  if (iconv_whole("GBK", "UTF-32LE", *utf32) != gbk) return;
  std::string capitals;
  for (size_t i = 0; i + 4 <= utf32->size(); i += 4) {
    char32_t c = 0;
    for (int b = 3; b >= 0; --b) c = c << 8 | static_cast<uint8_t>((*utf32)[i + static_cast<size_t>(b)]);
    c = plain_capital(c);
    for (int b = 0; b < 4; ++b) capitals += static_cast<char>((c >> (8 * b)) & 0xFF);
  }
  const std::optional<std::string> expected = iconv_whole("GBK", "UTF-32LE", capitals);
  FUZZ_CHECK(expected && *expected == std::string(folded.c_str(), static_cast<size_t>(folded.len())));
}

// The installer's rules on any bytes, against plain readings of their descriptions.
void check_installer_rules(const std::string& bytes) {
  const Text name = Text::of_bytes(bytes.data(), static_cast<int32_t>(bytes.size()));
  const std::string text(name.c_str(), static_cast<size_t>(name.len()));
  bool leaves = text.find(':') != std::string::npos;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '/' && text[i] != '\\') continue;
    leaves = leaves || text.substr(start, i - start) == "..";
    start = i + 1;
  }
  FUZZ_CHECK(entry_name_leaves_folder(name) == leaves);

  // Parts cut where a "/" or "\\" starts a GBK character (a lead byte takes the next byte
  // along), each part read plainly.
  bool changed = false;
  std::string part;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '/' || text[i] == '\\') {
      changed = changed || plain_part_changed(part);
      part.clear();
      continue;
    }
    part += text[i];
    if (gbk_lead_byte(static_cast<uint8_t>(text[i])) && i + 1 < text.size()) part += text[++i];
  }
  FUZZ_CHECK(entry_name_changed_by_windows(name) == changed);
  check_case_folding(name);

  // The last character, walked from the start the way the system walks it.
  size_t last = std::string::npos;
  for (size_t i = 0; i < text.size(); i += gbk_lead_byte(static_cast<uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1)
    last = i;
  const bool ends_in_backslash = last != std::string::npos && last == text.size() - 1 && text[last] == '\\';
  FUZZ_CHECK(gbk_ends_with_backslash(name) == ends_in_backslash);

  const Text target = entry_target_path(name, "a/b");
  FUZZ_CHECK(std::string(target.c_str()) == text + (ends_in_backslash ? "" : "\\") + "a\\b");

  const size_t separator = text.find_last_of("/\\");
  const std::string folder = separator == std::string::npos ? "" : text.substr(0, separator);
  FUZZ_CHECK(std::string(folder_part_of(name).c_str()) == folder);
  // Text searches step over double-byte characters, GBK's lead bytes 0x81 to 0xFE leading one.
  bool climbs = false;
  for (size_t i = 0; i < folder.size(); i += gbk_lead_byte(static_cast<uint8_t>(folder[i])) ? 2 : 1)
    climbs = climbs || folder.compare(i, 3, "../") == 0 || folder.compare(i, 3, "..\\") == 0;
  const bool relative = !folder.empty() && folder[0] != '/' && folder[0] != '\\' &&
                        !(folder.size() >= 2 && folder[1] == ':') && !climbs;
  FUZZ_CHECK(is_relative_folder(Text::of_bytes(folder.data(), static_cast<int32_t>(folder.size()))) == relative);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const bool utf8_flag = data[0] & 1, folder_bit = data[0] & 2;
  const std::string stored(reinterpret_cast<const char*>(data) + 1, size - 1);
  check_installer_rules(stored);
  check_source_zip_name(stored, utf8_flag, folder_bit);
  std::vector<std::string> components;
  for (size_t start = 0;;) {
    const size_t cut = stored.find('\0', start);
    components.push_back(stored.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
    if (cut == std::string::npos) break;
    start = cut + 1;
  }
  check_folder_file_name(components);
  return 0;
}
