// Writing an install package: the settings in their tagged sections, the check
// text over the install data, and the two outer sections. Sections carry no length, so
// a section whose content holds the bytes of any tag would be read wrongly by the
// installer; the writer refuses such content instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/settings.h"

// The content of every section, by row of the settings table: GBK text, or the bytes of
// the archive or a picture. An empty text lets the installer use its default.
struct PackageContents {
  std::string sections[kSettingCount];

  std::string& operator[](PackagePart InstallerSettings::*field) { return sections[setting_row(field)]; }
  std::string& operator[](ByteString InstallerSettings::*field) { return sections[setting_row(field)]; }
  std::string& operator[](Text InstallerSettings::*field) { return sections[setting_row(field)]; }
  const std::string& operator[](PackagePart InstallerSettings::*field) const { return sections[setting_row(field)]; }
  const std::string& operator[](ByteString InstallerSettings::*field) const { return sections[setting_row(field)]; }
  const std::string& operator[](Text InstallerSettings::*field) const { return sections[setting_row(field)]; }
};

// The package bytes. Throws std::runtime_error when a section's content holds a tag's
// bytes (naming the section, the tag and the offset in the content), when a text holds
// a NUL byte, when the archive is empty, or when the package would not fit in 2 GiB.
std::vector<uint8_t> build_package(const PackageContents& contents);

// The first tag of the package format found in `content`: returns false when there is
// none, else sets `tag_name` (GBK section name), `is_end_tag` and `offset`.
bool find_tag_bytes(const uint8_t* content, size_t size, std::string* tag_name, bool* is_end_tag, size_t* offset);

// The bytes of a value read from a package.
inline std::string string_of_bytes(const ByteString& b) {
  return std::string(reinterpret_cast<const char*>(b.data()), static_cast<size_t>(b.size()));
}
