// Writing an install package: the settings in their tagged sections, the check
// text over the install data, and the two outer sections. Sections carry no length, so
// a section whose content holds the bytes of any tag would be read wrongly by the
// installer; the writer refuses such content instead.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "package/settings.h"
#include "tools/mkinstaller/archive/archive_options.h"

// The content of every section, by row of the settings table: GBK text, or the bytes of
// the archive or a picture. An empty text lets the installer use its default.
struct PackageContents {
  std::string sections[kSettingCount];
  // False: the no-shortcut section follows the desktop shortcut's, which is then empty.
  bool desktop_shortcut_wanted = true;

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

struct WrittenInstaller {
  uint64_t package_size = 0;
  uint64_t archive_size = 0;  // the ZIP archive
  uint64_t solid_size = 0;    // the solid archive's section, when there is one
};

// The archive as one compressed stream (tools/mkinstaller/archive/solid_writer.h) at this level,
// on this many threads (0: one per processor).
struct SolidCompression {
  int level = 6;
  unsigned threads = 0;
};

// Writes the installer to `output` as its package is made: `stub_image` (the stub
// without overlay), the frame, and the package, whose archive section `write_archive`
// streams into the sink it is given (the archive section of `contents` is not used).
// With `solid`, the archive section stays empty and the archive is compressed into the
// solid archive section after it instead.
// The check text is computed as the bytes go by, the archive is searched for tag bytes
// as it goes, and the finished file is read back by the installer's own reader through
// bounded views before it takes its name. Memory stays flat in the archive's size.
// Throws std::runtime_error as build_package does, and when the file cannot be written.
WrittenInstaller write_installer_package(const std::filesystem::path& output, const std::vector<uint8_t>& stub_image,
                                         const PackageContents& contents,
                                         const std::function<uint64_t(ArchiveSink&)>& write_archive,
                                         const SolidCompression* solid = nullptr);

// The first tag of the package format found in `content`: returns false when there is
// none, else sets `tag_name` (GBK section name), `is_end_tag` and `offset`.
bool find_tag_bytes(const uint8_t* content, size_t size, std::string* tag_name, bool* is_end_tag, size_t* offset);

// The bytes of a value read from a package.
inline std::string string_of_bytes(const ByteString& b) {
  return std::string(reinterpret_cast<const char*>(b.data()), static_cast<size_t>(b.size()));
}
