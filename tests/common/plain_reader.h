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

inline PackageReading plain_reading(const ByteString& package) {
  namespace n = package_names;
  PackageReading r;
  const ByteString data = plain_section(package, n::kInstallDataName);
  r.stored_check_text = bytes_as_text(plain_section(package, n::kCheckName));
  r.computed_check_text = compute_check_text(data);
  if (text_compare(r.computed_check_text, r.stored_check_text) != 0) return r;
  r.status = PackageStatus::kEmptyArchive;
  InstallerSettings& s = r.settings;
  s.archive = plain_section(data, n::kArchiveName);
  if (s.archive.empty()) return r;
  for (const SettingRow& row : kSettings) {
    const ByteString content = plain_section(data, row.tag);
    if (row.member.bytes) {
      s.*row.member.bytes = content;
    } else {
      Text t = bytes_as_text(content);
      s.*row.member.text = t.empty() && has_default(row) ? Text(row.default_text) : t;
    }
  }
  r.status = PackageStatus::kSound;
  return r;
}

inline bool same_reading(const PackageReading& a, const PackageReading& b) {
  auto same = [](const Text& p, const Text& q) { return text_compare(p, q) == 0; };
  bool same_settings = true;
  for (const SettingRow& row : kSettings) {
    if (row.member.bytes) same_settings &= bytes_equal(a.settings.*row.member.bytes, b.settings.*row.member.bytes);
    else same_settings &= same(a.settings.*row.member.text, b.settings.*row.member.text);
  }
  return a.status == b.status && same(a.computed_check_text, b.computed_check_text) &&
         same(a.stored_check_text, b.stored_check_text) && same_settings;
}
