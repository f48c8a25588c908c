// Builds install packages for tests: sections in any order, any content, with the check
// text computed the way the package format fixes it, or replaced to damage it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "package/check_text.h"
#include "package/names.h"
#include "package/settings.h"
#include "text/byte_string.h"

inline std::string tagged(const std::string& name, const std::string& content) {
  return "<" + name + ">" + content + "</" + name + ">";
}

inline ByteString bytes_of(const std::string& s) {
  return ByteString::copy_of(s.data(), static_cast<int32_t>(s.size()));
}

inline std::string string_of(const ByteString& b) {
  return std::string(reinterpret_cast<const char*>(b.data()), static_cast<size_t>(b.size()));
}

inline std::string string_of(const Text& t) { return std::string(t.c_str(), static_cast<size_t>(t.len())); }

struct PackageBuilder {
  // Inner sections as (name, content), written in this order.
  std::vector<std::pair<std::string, std::string>> sections;

  PackageBuilder& add(const char* name, const std::string& content) {
    sections.emplace_back(name, content);
    return *this;
  }

  std::string install_data() const {
    std::string data;
    for (const auto& s : sections) data += tagged(s.first, s.second);
    return data;
  }

  std::string check_text() const { return string_of(compute_check_text(bytes_of(install_data()))); }

  // The whole package, with the correct check text.
  std::string build() const { return build_with_check(check_text()); }

  std::string build_with_check(const std::string& check) const {
    return tagged(package_names::kInstallDataName, install_data()) + tagged(package_names::kCheckName, check);
  }
};

// A package with every section filled, in the format's own order: each setting with the
// sample below, or its label when it has none.
inline PackageBuilder full_package(const std::string& archive) {
  namespace n = package_names;
  const std::pair<const char*, std::string> samples[] = {
      {n::kArchiveName, archive},
      {n::kLicenseTitleName, "License title"},
      {n::kLicenseTextName, "License text"},
      {n::kInstallTitleName, "Install title"},
      {n::kInstallTextName, "Install text"},
      {n::kIconName, std::string("ICON\0bytes", 10)},
      {n::kCoverName, std::string("BM\0\1cover", 9)},
      {n::kRunAfterInstallName, "app\\run.exe -x"},
      {n::kKillBeforeInstallName, "a.exe,b.exe"},
      {n::kDesktopShortcutName, "app\\run.exe|Name|Description"},
      {n::kSoftwareNameName, "Software"},
      {n::kErrorPageUrlName, "http://example.com/error"},
  };
  PackageBuilder b;
  for (const SettingRow& row : kSettings) {
    std::string content = row.label;
    for (const auto& [tag, sample] : samples)
      if (std::string(tag) == row.tag) content = sample;
    b.add(row.tag, content);
  }
  return b;
}
