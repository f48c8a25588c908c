/*
 * Builds an install package as tagged sections inside an install-data section followed by a check
 * section, then proves it by reading it back with the installer's own reader. Because sections
 * carry no lengths, find_tag_bytes searches content for any known tag, and check_section_content
 * rejects a section that holds one, or a text that holds a NUL. build_package checks every section
 * and bounds the total size. It writes the sections in table order, skipping empty optional ones,
 * and computes the check text over the install data. Finally it compares what read_install_package
 * finds with what was given, row by row.
 */
#include "tools/mkinstaller/package_writer.h"

#include <cstring>
#include <stdexcept>

#include "package/check_text.h"
#include "package/install_package.h"
#include "package/names.h"
#include "package/sections.h"
#include "tools/mkinstaller/encoding.h"

namespace {

namespace names = package_names;

// Every name whose tags the reader looks for: the inner ones and the two outer ones.
std::vector<const char*> all_tag_names() {
  // The two outer names plus every setting's tag make up all the tags the reader looks for.
  std::vector<const char*> all{names::kInstallDataName, names::kCheckName};
  for (const char* tag : kSettingTags) all.push_back(tag);
  return all;
}

std::string tagged(const char* name, const std::string& content) {
  return std::string("<") + name + ">" + content + "</" + name + ">";
}

}  // namespace

bool find_tag_bytes(const uint8_t* content, size_t size, std::string* tag_name, bool* is_end_tag, size_t* offset) {
  // Built once, on the first call.
  static const std::vector<const char*> tag_names = all_tag_names();
  const uint8_t* const end = content + size;
  // Each '<' is tried as an opening tag, or as a closing tag when '/' follows, and a known name
  // counts only when '>' comes right after it. On no match, the scan resumes one byte past that
  // '<'.
  for (const uint8_t* at = content; at < end; ++at) {
    at = static_cast<const uint8_t*>(std::memchr(at, '<', static_cast<size_t>(end - at)));
    if (!at) return false;
    const bool closing = at + 1 < end && at[1] == '/';
    const uint8_t* name_start = at + (closing ? 2 : 1);
    for (const char* name : tag_names) {
      size_t length = std::strlen(name);
      // Requiring more than length bytes after name_start keeps name_start[length] inside the
      // content before it is read.
      if (static_cast<size_t>(end - name_start) > length && std::memcmp(name_start, name, length) == 0 &&
          name_start[length] == '>') {
        *tag_name = name;
        *is_end_tag = closing;
        *offset = static_cast<size_t>(at - content);
        return true;
      }
    }
  }
  return false;
}

namespace {

// A borrowed run of bytes: the archive is large and is not copied for the checks.
struct Piece {
  const char* data;
  size_t size;
  // Only the string's bytes are borrowed, so the string must outlive the Piece.
  Piece(const std::string& s) : data(s.data()), size(s.size()) {}
  bool operator==(const ByteString& b) const {
    // The sizes are compared first, and two empty runs are equal without calling memcmp.
    return static_cast<size_t>(b.size()) == size && (size == 0 || std::memcmp(b.data(), data, size) == 0);
  }
};

void check_section_content(const SettingRow& section, const Piece& content) {
  const bool is_text = is_text_kind(section.kind);
  const std::string where =
      std::string("the ") + section.label + " (section " + gbk_to_utf8_for_display(section.tag) + ")";
  // The installer cuts a text section at its first NUL, so a NUL anywhere in a text is refused;
  // binary sections may hold NUL bytes.
  if (is_text) {
    const void* nul = content.size ? std::memchr(content.data, '\0', content.size) : nullptr;
    if (nul)
      throw std::runtime_error(where + " holds a NUL byte at offset " +
                               std::to_string(static_cast<const char*>(nul) - content.data) +
                               ", where the installer would cut the text short");
  }
  std::string tag;
  bool closing;
  size_t offset;
  if (find_tag_bytes(reinterpret_cast<const uint8_t*>(content.data), content.size, &tag, &closing, &offset))
    throw std::runtime_error(where + " holds the bytes of the tag " + (closing ? "</" : "<") +
                             gbk_to_utf8_for_display(tag) + "> at offset " + std::to_string(offset) +
                             "; the installer would read the package wrongly" +
                             (is_text ? "" : " (for the archive, another compression level avoids it)"));
}

// What the installer's reader must find for a row written with `content`.
bool reads_as_written(const ByteString& package, const InstallerSettings& settings, const SettingRow& row,
                      const Piece& content) {
  // A row is compared through the first of part, bytes or text that its member sets; a part is
  // sliced out of the package before comparing.
  if (row.member.part) return content == package_part(package, settings.*row.member.part);
  if (row.member.bytes) return content == settings.*row.member.bytes;
  const Text& text = settings.*row.member.text;
  // An empty text stands for the row's default, so it matches when the reader's text equals that
  // default.
  if (content.size == 0 && has_default(row)) return text_compare(text, Text(row.default_text)) == 0;
  return content == text_as_bytes(text);
}

}  // namespace

std::vector<uint8_t> build_package(const PackageContents& c) {
  if (c[&InstallerSettings::archive].empty()) throw std::runtime_error("the package needs a non-empty archive");

  size_t data_size = 0;
  for (int i = 0; i < kSettingCount; ++i) {
    check_section_content(kSettings[i], c.sections[i]);
    // Each section costs its content, its tag twice, and 5 bytes for '<', '>', '</' and '>'. For
    // example, tag "ab" with 10 bytes of content takes 4 + 10 + 5 = 19.
    data_size += c.sections[i].size() + 2 * std::strlen(kSettings[i].tag) + 5;
  }
  // The frame's length and the installer's ByteString are 32-bit signed.
  constexpr size_t kLimit = 0x7FFFFFFF - 256;
  // The 256 bytes kept below the signed 32-bit maximum are the same 256 reserved beyond data_size
  // for the outer tags and the check section.
  if (data_size > kLimit) throw std::runtime_error("the package would be larger than 2 GiB, which the installer cannot hold");

  std::vector<uint8_t> package;
  package.reserve(data_size + 256);
  auto append = [&](const char* data, size_t size) { package.insert(package.end(), data, data + size); };
  auto append_text = [&](const std::string& s) { append(s.data(), s.size()); };
  append_text(std::string("<") + names::kInstallDataName + ">");
  const size_t data_begin = package.size();
  for (int i = 0; i < kSettingCount; ++i) {
    // An empty optional section is left out entirely, while a required section is written even
    // when it is empty.
    if (is_optional_section(kSettings[i]) && c.sections[i].empty()) continue;
    append_text(std::string("<") + kSettings[i].tag + ">");
    append_text(c.sections[i]);
    append_text(std::string("</") + kSettings[i].tag + ">");
  }
  // The check covers only the bytes between the install-data tags, taken before the closing tag is
  // appended.
  ByteString data_view = ByteString::view_of(package.data() + data_begin, static_cast<int32_t>(package.size() - data_begin));
  std::string check = string_of_bytes(text_as_bytes(compute_check_text(data_view)));
  append_text(std::string("</") + names::kInstallDataName + ">");
  append_text(tagged(names::kCheckName, check));

  // Read it back with the installer's own reader: what it finds must be what we wrote.
  const ByteString package_view = ByteString::view_of(package.data(), static_cast<int32_t>(package.size()));
  PackageReading reading = read_install_package(package_view);
  // The reader must report the package as sound, and every row must read back as exactly the
  // content that was given.
  bool as_written = reading.status == PackageStatus::kSound;
  for (int i = 0; as_written && i < kSettingCount; ++i)
    as_written = reads_as_written(package_view, reading.settings, kSettings[i], c.sections[i]);
  if (!as_written) throw std::runtime_error("internal error: the installer's reader does not read the package as written");
  return package;
}
