/*
 * Reads a package leniently in two one-pass searches: first the install data and check sections
 * over the whole package, then each settings row plus the solid archive and no-shortcut sections
 * inside the install data only. Sections are views into the caller's bytes, so the result must not
 * outlive them. Without install data no inner section is found, and the check is compared with
 * that of empty data.
 */
#include "package/stored_package.h"

#include "package/check_text.h"
#include "package/names.h"
#include "package/sections.h"

StoredPackage read_stored_package(const uint8_t* package, size_t size) {
  namespace names = package_names;
  StoredPackage stored;
  // Views hold a 32-bit length; a larger package returns with nothing found.
  if (size > 0x7FFFFFFF) return stored;
  const ByteString whole = ByteString::view_of(package, static_cast<int32_t>(size));
  SectionQuery outer[2] = {{start_tag(names::kInstallDataName), end_tag(names::kInstallDataName), {}},
                           {start_tag(names::kCheckName), end_tag(names::kCheckName), {}}};
  find_sections(whole, outer, 2);
  const ByteString install_data = section_content(whole, outer[0].span);
  stored.has_install_data = outer[0].span.found;
  stored.stored_check_text = bytes_as_text(section_content(whole, outer[1].span));
  stored.computed_check_text = compute_check_text(install_data);
  stored.check_matches = text_compare(stored.stored_check_text, stored.computed_check_text) == 0;

  // The two slots after the table's rows hold the solid archive and the no-shortcut section, which
  // are not settings rows.
  SectionQuery inner[kSettingCount + 2];
  for (int i = 0; i < kSettingCount; ++i) {
    inner[i].start = start_tag(kSettingTags[i]);
    inner[i].end = end_tag(kSettingTags[i]);
  }
  inner[kSettingCount].start = start_tag(names::kSolidArchiveName);
  inner[kSettingCount].end = end_tag(names::kSolidArchiveName);
  inner[kSettingCount + 1].start = start_tag(names::kNoDesktopShortcutName);
  inner[kSettingCount + 1].end = end_tag(names::kNoDesktopShortcutName);
  find_sections(install_data, inner, kSettingCount + 2);
  for (int i = 0; i < kSettingCount; ++i) {
    stored.sections[i] = section_content(install_data, inner[i].span);
    stored.present[i] = inner[i].span.found;
  }
  stored.solid_archive = section_content(install_data, inner[kSettingCount].span);
  stored.solid_present = inner[kSettingCount].span.found;
  stored.no_shortcut_present = inner[kSettingCount + 1].span.found;
  return stored;
}
