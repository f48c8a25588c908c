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

const PackageSection kSections[kPackageSectionCount] = {
    {names::kArchiveName, "archive", false},
    {names::kLicenseTitleName, "license title", true},
    {names::kLicenseTextName, "license text", true},
    {names::kInstallTitleName, "install title", true},
    {names::kInstallTextName, "install text", true},
    {names::kIconName, "icon", false},
    {names::kCoverName, "cover", false},
    {names::kRunAfterInstallName, "run after install", true},
    {names::kKillBeforeInstallName, "processes to end", true},
    {names::kDesktopShortcutName, "desktop shortcut", true},
    {names::kSoftwareNameName, "software name", true},
    {names::kErrorPageUrlName, "error page", true},
};

// Every name whose tags the reader looks for: the twelve inner and the two outer ones.
std::vector<const char*> all_tag_names() {
  std::vector<const char*> all{names::kInstallDataName, names::kCheckName};
  for (const PackageSection& s : kSections) all.push_back(s.name);
  return all;
}

std::string as_string(const ByteString& b) { return std::string(reinterpret_cast<const char*>(b.data()), static_cast<size_t>(b.size())); }

std::string tagged(const char* name, const std::string& content) {
  return std::string("<") + name + ">" + content + "</" + name + ">";
}

}  // namespace

const PackageSection* package_sections() { return kSections; }

bool find_tag_bytes(const uint8_t* content, size_t size, std::string* tag_name, bool* is_end_tag, size_t* offset) {
  static const std::vector<const char*> tag_names = all_tag_names();
  const uint8_t* const end = content + size;
  for (const uint8_t* at = content; at < end; ++at) {
    at = static_cast<const uint8_t*>(std::memchr(at, '<', static_cast<size_t>(end - at)));
    if (!at) return false;
    const bool closing = at + 1 < end && at[1] == '/';
    const uint8_t* name_start = at + (closing ? 2 : 1);
    for (const char* name : tag_names) {
      size_t length = std::strlen(name);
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
  Piece(const std::string& s) : data(s.data()), size(s.size()) {}
  Piece(const std::vector<uint8_t>& v) : data(reinterpret_cast<const char*>(v.data())), size(v.size()) {}
  bool operator==(const ByteString& b) const {
    return static_cast<size_t>(b.size()) == size && (size == 0 || std::memcmp(b.data(), data, size) == 0);
  }
};

void check_section_content(const PackageSection& section, const Piece& content) {
  const std::string where =
      std::string("the ") + section.description + " (section " + gbk_to_utf8_for_display(section.name) + ")";
  if (section.is_text) {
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
                             (section.is_text ? "" : " (for the archive, another compression level avoids it)"));
}

}  // namespace

std::vector<uint8_t> build_package(const PackageContents& c) {
  if (c.archive.empty()) throw std::runtime_error("the package needs a non-empty archive");
  const Piece contents[kPackageSectionCount] = {
      c.archive,          c.license_title,       c.license_text,     c.install_title,
      c.install_text,     c.icon,                c.cover,            c.run_after_install,
      c.kill_before_install, c.desktop_shortcut, c.software_name,    c.error_page_url};

  size_t data_size = 0;
  for (int i = 0; i < kPackageSectionCount; ++i) {
    check_section_content(kSections[i], contents[i]);
    data_size += contents[i].size + 2 * std::strlen(kSections[i].name) + 5;
  }
  // The frame's length and the installer's ByteString are 32-bit signed.
  constexpr size_t kLimit = 0x7FFFFFFF - 256;
  if (data_size > kLimit) throw std::runtime_error("the package would be larger than 2 GiB, which the installer cannot hold");

  std::vector<uint8_t> package;
  package.reserve(data_size + 256);
  auto append = [&](const char* data, size_t size) { package.insert(package.end(), data, data + size); };
  auto append_text = [&](const std::string& s) { append(s.data(), s.size()); };
  append_text(std::string("<") + names::kInstallDataName + ">");
  const size_t data_begin = package.size();
  for (int i = 0; i < kPackageSectionCount; ++i) {
    append_text(std::string("<") + kSections[i].name + ">");
    append(contents[i].data, contents[i].size);
    append_text(std::string("</") + kSections[i].name + ">");
  }
  ByteString data_view = ByteString::view_of(package.data() + data_begin, static_cast<int32_t>(package.size() - data_begin));
  std::string check = as_string(text_as_bytes(compute_check_text(data_view)));
  append_text(std::string("</") + names::kInstallDataName + ">");
  append_text(tagged(names::kCheckName, check));

  // Read it back with the installer's own reader: what it finds must be what we wrote.
  const ByteString package_view = ByteString::view_of(package.data(), static_cast<int32_t>(package.size()));
  PackageReading reading = read_install_package(package_view);
  const InstallerSettings& s = reading.settings;
  if (reading.status != PackageStatus::kSound || !(contents[0] == package_part(package_view, s.archive)) || !(contents[5] == s.icon) ||
      !(contents[6] == s.cover) || !(contents[10] == text_as_bytes(s.software_name)) ||
      !(contents[7] == text_as_bytes(s.run_after_install)) || !(contents[11] == text_as_bytes(s.error_page_url)))
    throw std::runtime_error("internal error: the installer's reader does not read the package as written");
  return package;
}

StoredPackage read_stored_package(const uint8_t* package, size_t size) {
  StoredPackage stored;
  if (size > 0x7FFFFFFF) return stored;
  ByteString whole = ByteString::view_of(package, static_cast<int32_t>(size));
  SectionQuery outer[2] = {{start_tag(names::kInstallDataName), end_tag(names::kInstallDataName), {}},
                           {start_tag(names::kCheckName), end_tag(names::kCheckName), {}}};
  find_sections(whole, outer, 2);
  ByteString install_data = section_content(whole, outer[0].span);
  stored.has_install_data = outer[0].span.found;
  stored.stored_check_text = as_string(text_as_bytes(bytes_as_text(section_content(whole, outer[1].span))));
  stored.computed_check_text = as_string(text_as_bytes(compute_check_text(install_data)));
  stored.check_matches = stored.stored_check_text == stored.computed_check_text;

  SectionQuery inner[kPackageSectionCount];
  for (int i = 0; i < kPackageSectionCount; ++i) {
    inner[i].start = start_tag(kSections[i].name);
    inner[i].end = end_tag(kSections[i].name);
  }
  find_sections(install_data, inner, kPackageSectionCount);
  for (int i = 0; i < kPackageSectionCount; ++i) {
    stored.sections.push_back(as_string(section_content(install_data, inner[i].span)));
    stored.present.push_back(inner[i].span.found);
  }
  return stored;
}
