// The package format read the plain way, one search per tag, exactly as the format
// states it. The reader searches all sections in one pass and may verify beside the
// search; tests and the fuzz target hold it to this.
#pragma once

#include "package/check_text.h"
#include "package/install_package.h"
#include "package/names.h"
#include "package/sections.h"
#include "package/settings.h"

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

// Whether `haystack` holds a section `name`, empty or not, the plain way.
inline bool plain_has_section(const ByteString& haystack, const char* name) {
  const Text start = start_tag(name);
  const int32_t s = bytes_find(haystack, text_as_bytes(start));
  return s != -1 && bytes_find(haystack, text_as_bytes(end_tag(name)), s + start.len()) != -1;
}

inline PackageReading plain_reading(const ByteString& package) {
  namespace n = package_names;
  PackageReading r;
  const ByteString data = plain_section(package, n::kInstallDataName);
  r.stored_check_text = bytes_as_text(plain_section(package, n::kCheckName));
  r.computed_check_text = compute_check_text(data);
  if (text_compare(r.computed_check_text, r.stored_check_text) != 0) return r;
  r.status = PackageStatus::kEmptyArchive;
  InstallerSettings& s = r.settings;
  const PackagePart data_part = plain_part(package, n::kInstallDataName);
  // An empty archive section leaves the archive to the solid archive's section.
  PackagePart archive = plain_part(data, n::kArchiveName);
  if (archive.empty()) {
    archive = plain_part(data, n::kSolidArchiveName);
    archive.solid = true;
  }
  if (archive.empty()) return r;
  s.archive = PackagePart{data_part.offset + archive.offset, archive.size, archive.solid};
  for (const SettingRow& row : kSettings) {
    if (row.member.part) continue;
    const ByteString content = plain_section(data, row.tag);
    if (row.member.bytes) {
      s.*row.member.bytes = content;
    } else {
      Text t = bytes_as_text(content);
      s.*row.member.text = t.empty() && has_default(row) ? Text(row.default_text) : t;
    }
  }
  s.desktop_shortcut_wanted = !plain_has_section(data, n::kNoDesktopShortcutName);
  r.status = PackageStatus::kSound;
  return r;
}

inline bool same_reading(const PackageReading& a, const PackageReading& b) {
  auto same = [](const Text& p, const Text& q) { return text_compare(p, q) == 0; };
  bool same_settings = true;
  for (const SettingRow& row : kSettings) {
    if (row.member.part) {
      const PackagePart& x = a.settings.*row.member.part;
      const PackagePart& y = b.settings.*row.member.part;
      same_settings &= x.offset == y.offset && x.size == y.size && x.solid == y.solid;
    } else if (row.member.bytes) {
      same_settings &= bytes_equal(a.settings.*row.member.bytes, b.settings.*row.member.bytes);
    } else {
      same_settings &= same(a.settings.*row.member.text, b.settings.*row.member.text);
    }
  }
  same_settings &= a.settings.desktop_shortcut_wanted == b.settings.desktop_shortcut_wanted;
  return a.status == b.status && same(a.computed_check_text, b.computed_check_text) &&
         same(a.stored_check_text, b.stored_check_text) && same_settings;
}
