#include "package/install_package.h"

#include "package/check_text.h"
#include "package/names.h"
#include "package/sections.h"

namespace {

namespace names = package_names;
namespace defaults = package_defaults;

struct OuterSections {
  SectionQuery install_data{start_tag(names::kInstallDataName), end_tag(names::kInstallDataName), {}};
  SectionQuery check{start_tag(names::kCheckName), end_tag(names::kCheckName), {}};
};

Text text_or_default(const ByteString& content, const char* fallback) {
  Text t = bytes_as_text(content);
  return t.empty() ? Text(fallback) : t;
}

}  // namespace

ByteString install_data_of(const ByteString& package) {
  OuterSections outer;
  find_sections(package, &outer.install_data, 1);
  return section_content(package, outer.install_data.span);
}

PackageReading read_install_package(const ByteString& package, const ByteString& salt) {
  PackageReading reading;
  OuterSections outer;
  SectionQuery both[2] = {outer.install_data, outer.check};
  find_sections(package, both, 2);
  ByteString install_data = section_content(package, both[0].span);
  reading.stored_check_text = bytes_as_text(section_content(package, both[1].span));
  reading.computed_check_text = compute_check_text(install_data, salt);
  if (text_compare(reading.computed_check_text, reading.stored_check_text) != 0) {
    reading.status = PackageStatus::kCheckMismatch;
    return reading;
  }

  enum {
    kArchive, kLicenseTitle, kLicenseText, kInstallTitle, kInstallText, kIcon, kCover,
    kRunAfterInstall, kKillBeforeInstall, kDesktopShortcut, kSoftwareName, kErrorPageUrl, kCount
  };
  static const char* const kNames[kCount] = {
      names::kArchiveName,         names::kLicenseTitleName,       names::kLicenseTextName,
      names::kInstallTitleName,    names::kInstallTextName,        names::kIconName,
      names::kCoverName,           names::kRunAfterInstallName,    names::kKillBeforeInstallName,
      names::kDesktopShortcutName, names::kSoftwareNameName,       names::kErrorPageUrlName};
  // One pass finds all twelve: each is looked for from the front of the install data,
  // as if searched alone, without reading the archive twelve times.
  SectionQuery inner[kCount];
  for (int i = 0; i < kCount; ++i) {
    inner[i].start = start_tag(kNames[i]);
    inner[i].end = end_tag(kNames[i]);
  }
  find_sections(install_data, inner, kCount);
  auto content = [&](int i) { return section_content(install_data, inner[i].span); };

  // Without an archive there is nothing to install; no other field is filled.
  ByteString archive_bytes = content(kArchive);
  if (archive_bytes.empty()) {
    reading.status = PackageStatus::kEmptyArchive;
    return reading;
  }

  InstallerSettings& s = reading.settings;
  s.archive = static_cast<ByteString&&>(archive_bytes);
  s.license_title = text_or_default(content(kLicenseTitle), defaults::kDefaultLicenseTitle);
  s.license_text = text_or_default(content(kLicenseText), defaults::kDefaultLicenseText);
  s.install_title = text_or_default(content(kInstallTitle), defaults::kDefaultInstallTitle);
  s.install_text = text_or_default(content(kInstallText), defaults::kDefaultInstallText);
  s.icon = content(kIcon);
  s.cover = content(kCover);
  s.run_after_install = bytes_as_text(content(kRunAfterInstall));
  s.kill_before_install = bytes_as_text(content(kKillBeforeInstall));
  s.desktop_shortcut = bytes_as_text(content(kDesktopShortcut));
  s.software_name = bytes_as_text(content(kSoftwareName));
  s.error_page_url = bytes_as_text(content(kErrorPageUrl));
  reading.status = PackageStatus::kSound;
  return reading;
}

PackageReading read_install_package(const ByteString& package) {
  return read_install_package(package, check_salt());
}
