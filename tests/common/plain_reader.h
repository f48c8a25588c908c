// The package format read the plain way, one search per tag, exactly as the format
// states it. The reader searches all sections in one pass and may verify beside the
// search; tests and the fuzz target hold it to this.
#pragma once

#include "package/check_text.h"
#include "package/install_package.h"
#include "package/names.h"
#include "package/sections.h"

inline ByteString plain_section(const ByteString& haystack, const char* name) {
  return extract_between(haystack, start_tag(name), end_tag(name));
}

// Where the content of the first section `name` lies in `haystack`, the plain way.
inline PackagePart plain_part(const ByteString& haystack, const char* name) {
  const Text start = start_tag(name);
  const int32_t s = bytes_find(haystack, text_as_bytes(start));
  if (s == -1) return PackagePart();
  const int32_t p = s + start.len();
  const int32_t e = bytes_find(haystack, text_as_bytes(end_tag(name)), p);
  return e == -1 ? PackagePart() : PackagePart{p - 1, e - p};
}

inline PackageReading plain_reading(const ByteString& package) {
  namespace n = package_names;
  namespace d = package_defaults;
  PackageReading r;
  const ByteString data = plain_section(package, n::kInstallDataName);
  r.stored_check_text = bytes_as_text(plain_section(package, n::kCheckName));
  r.computed_check_text = compute_check_text(data);
  if (text_compare(r.computed_check_text, r.stored_check_text) != 0) return r;
  r.status = PackageStatus::kEmptyArchive;
  InstallerSettings& s = r.settings;
  const PackagePart data_part = plain_part(package, n::kInstallDataName);
  const PackagePart archive = plain_part(data, n::kArchiveName);
  if (archive.empty()) return r;
  s.archive = PackagePart{data_part.offset + archive.offset, archive.size};
  auto text = [&](const char* name, const char* fallback) {
    Text t = bytes_as_text(plain_section(data, name));
    return t.empty() && fallback ? Text(fallback) : t;
  };
  s.license_title = text(n::kLicenseTitleName, d::kDefaultLicenseTitle);
  s.license_text = text(n::kLicenseTextName, d::kDefaultLicenseText);
  s.install_title = text(n::kInstallTitleName, d::kDefaultInstallTitle);
  s.install_text = text(n::kInstallTextName, d::kDefaultInstallText);
  s.icon = plain_section(data, n::kIconName);
  s.cover = plain_section(data, n::kCoverName);
  s.run_after_install = text(n::kRunAfterInstallName, nullptr);
  s.kill_before_install = text(n::kKillBeforeInstallName, nullptr);
  s.desktop_shortcut = text(n::kDesktopShortcutName, nullptr);
  s.software_name = text(n::kSoftwareNameName, nullptr);
  s.error_page_url = text(n::kErrorPageUrlName, nullptr);
  r.status = PackageStatus::kSound;
  return r;
}

inline bool same_reading(const PackageReading& a, const PackageReading& b) {
  const InstallerSettings& x = a.settings;
  const InstallerSettings& y = b.settings;
  auto same = [](const Text& p, const Text& q) { return text_compare(p, q) == 0; };
  return a.status == b.status && same(a.computed_check_text, b.computed_check_text) &&
         same(a.stored_check_text, b.stored_check_text) && x.archive.offset == y.archive.offset && x.archive.size == y.archive.size &&
         same(x.license_title, y.license_title) && same(x.license_text, y.license_text) &&
         same(x.install_title, y.install_title) && same(x.install_text, y.install_text) &&
         bytes_equal(x.icon, y.icon) && bytes_equal(x.cover, y.cover) &&
         same(x.run_after_install, y.run_after_install) && same(x.kill_before_install, y.kill_before_install) &&
         same(x.desktop_shortcut, y.desktop_shortcut) && same(x.software_name, y.software_name) &&
         same(x.error_page_url, y.error_page_url);
}
