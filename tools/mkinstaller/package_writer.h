// Writing an install package: the twelve settings in their tagged sections, the check
// text over the install data, and the two outer sections. Sections carry no length, so
// a section whose content holds the bytes of any tag would be read wrongly by the
// installer; the writer refuses such content instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Every text is GBK bytes; an empty text lets the installer use its default.
struct PackageContents {
  std::vector<uint8_t> archive;
  std::string license_title;
  std::string license_text;
  std::string install_title;
  std::string install_text;
  std::vector<uint8_t> icon;
  std::vector<uint8_t> cover;
  std::string run_after_install;
  std::string kill_before_install;
  std::string desktop_shortcut;
  std::string software_name;
  std::string error_page_url;
};

// One section of the package, in the order the format lays them out.
struct PackageSection {
  const char* name;         // the GBK section name of the format
  const char* description;  // English, for messages and listings
  bool is_text;
};
inline constexpr int kPackageSectionCount = 12;
const PackageSection* package_sections();  // kPackageSectionCount of them

// The package bytes. Throws std::runtime_error when a section's content holds a tag's
// bytes (naming the section, the tag and the offset in the content), when a text holds
// a NUL byte, when the archive is empty, or when the package would not fit in 2 GiB.
std::vector<uint8_t> build_package(const PackageContents& contents);

// The first tag of the package format found in `content`: returns false when there is
// none, else sets `tag_name` (GBK section name), `is_end_tag` and `offset`.
bool find_tag_bytes(const uint8_t* content, size_t size, std::string* tag_name, bool* is_end_tag, size_t* offset);

// What a package holds, section by section, whether or not its check text matches: the
// settings exactly as stored (no defaults), for inspect and unpack.
struct StoredPackage {
  bool has_install_data = false;
  std::string stored_check_text;
  std::string computed_check_text;
  bool check_matches = false;
  std::vector<std::string> sections;  // raw content of each of the twelve, in format order
  std::vector<bool> present;          // whether each section's tags were found
};
StoredPackage read_stored_package(const uint8_t* package, size_t size);
