// The settings an install package carries: the record the installer fills, and the
// one table that says, for each, its section, its field, its default and how people see
// it. The reader, the writer, inspect, unpack, the build options, the project file's keys
// and the tests' package builder all walk this table, so that a new setting is one row
// (and its field) plus its own behaviour.
//
// The table is constexpr and the installer's reader uses it only in constant expressions,
// row by row (see kSettingTags): the labels and the publisher's help texts never reach the
// installer stub.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <utility>

#include "package/names.h"
#include "text/byte_string.h"
#include "text/text.h"

// Where a piece of the package lies in the bytes it was read from. The archive stays
// there: it is the bulk of the package, and is written out from there window by window.
struct PackagePart {
  int64_t offset = 0;
  int64_t size = 0;
  // The archive only: it lies in the solid archive section, as one compressed stream
  // behind its header (package/solid_stream.h), not as a ZIP archive.
  bool solid = false;
  bool empty() const { return size == 0; }
};

struct InstallerSettings {
  // The copy, move and destroy members are made once, in install_package.cpp, not in
  // every library that holds settings; the window, built before start-up, needs the
  // constructor here.
  InstallerSettings() = default;
  InstallerSettings(const InstallerSettings& other);
  InstallerSettings(InstallerSettings&& other) noexcept;
  InstallerSettings& operator=(const InstallerSettings& other);
  InstallerSettings& operator=(InstallerSettings&& other) noexcept;
  ~InstallerSettings();

  PackagePart archive;
  Text license_title;
  Text license_text;
  Text install_title;
  Text install_text;
  ByteString icon;
  ByteString cover;
  Text run_after_install;
  Text kill_before_install;
  Text desktop_shortcut;
  Text software_name;
  Text error_page_url;
  Text uninstall;  // the uninstaller section as stored; see package/uninstall_info.h
  // Not a row of the table: false when the package carries the no-shortcut section
  // (package/names.h), which only says so by being there.
  bool desktop_shortcut_wanted = true;
};

enum class SettingKind : uint8_t {
  kArchive,        // the ZIP archive, left where it lies in the package; the package needs one
  kText,           // one line of text
  kMultiLineText,  // a page text, line breaks allowed; may come from a file
  kIcon,           // an icon file (.ico), bytes
  kPicture,        // a picture file (BMP, JPEG, PNG, GIF, ICO or PCX), bytes
  kList,           // texts joined by ","
  // The uninstaller's wish and what Windows shows of the product, lines of text
  // (package/uninstall_info.h). Optional: left out of the package when empty, so that a
  // package without it is the same bytes as one from before it existed.
  kUninstall,
};

// The field of InstallerSettings a setting fills: the place of a part of the package,
// bytes kept as they are, or a text.
struct SettingMember {
  constexpr SettingMember(PackagePart InstallerSettings::*field) : part(field) {}
  constexpr SettingMember(ByteString InstallerSettings::*field) : bytes(field) {}
  constexpr SettingMember(Text InstallerSettings::*field) : text(field) {}
  PackagePart InstallerSettings::*part = nullptr;
  ByteString InstallerSettings::*bytes = nullptr;
  Text InstallerSettings::*text = nullptr;
};

struct SettingRow {
  const char* tag;           // the GBK section name
  SettingMember member;
  const char* default_text;  // what an empty text becomes; "" when it stays empty
  const char* label;         // English, for messages and listings
  SettingKind kind;
  // The project file's key; the build option is "--" + key with "-" for "_". A multi-line
  // text's key ends in "_text": its file form replaces that by "_file".
  const char* key;
  const char* help;  // the build option's help
};

// In the order the format lays the sections out.
inline constexpr SettingRow kSettings[] = {
    {package_names::kArchiveName, &InstallerSettings::archive, "", "archive", SettingKind::kArchive, "source",
     "Folder or .zip file whose contents are installed"},
    {package_names::kLicenseTitleName, &InstallerSettings::license_title, package_defaults::kDefaultLicenseTitle,
     "license title", SettingKind::kText, "license_title", "Caption of the license page"},
    {package_names::kLicenseTextName, &InstallerSettings::license_text, package_defaults::kDefaultLicenseText,
     "license text", SettingKind::kMultiLineText, "license_text", "Text of the license page"},
    {package_names::kInstallTitleName, &InstallerSettings::install_title, package_defaults::kDefaultInstallTitle,
     "install title", SettingKind::kText, "install_title", "Caption of the install page"},
    {package_names::kInstallTextName, &InstallerSettings::install_text, package_defaults::kDefaultInstallText,
     "install text", SettingKind::kMultiLineText, "install_text", "Text of the install page"},
    {package_names::kIconName, &InstallerSettings::icon, "", "icon", SettingKind::kIcon, "icon",
     "Icon (.ico) of the installer file and its window"},
    {package_names::kCoverName, &InstallerSettings::cover, "", "cover", SettingKind::kPicture, "cover",
     "Cover picture beside the license (BMP, JPEG, PNG, GIF, ICO or PCX)"},
    {package_names::kRunAfterInstallName, &InstallerSettings::run_after_install, "", "run after install",
     SettingKind::kText, "run",
     "Program to start after installing, relative to the product folder (the install folder with --flat), "
     "optionally with arguments"},
    {package_names::kKillBeforeInstallName, &InstallerSettings::kill_before_install, "", "processes to end",
     SettingKind::kList, "kill", "Image name of a process to end before installing (repeat for several)"},
    {package_names::kDesktopShortcutName, &InstallerSettings::desktop_shortcut, "", "desktop shortcut",
     SettingKind::kText, "shortcut",
     "Desktop shortcut: TARGET[|NAME[|DESCRIPTION]], target relative to the product folder (the install folder "
     "with --flat); without a target it points at NAME.exe in the product folder"},
    {package_names::kSoftwareNameName, &InstallerSettings::software_name, "", "software name",
     SettingKind::kText, "name", "Software name (uninstall entry, archive file, shortcut defaults)"},
    {package_names::kErrorPageUrlName, &InstallerSettings::error_page_url, "", "error page", SettingKind::kText,
     "error_page", "Web page opened when installation fails"},
    {package_names::kUninstallName, &InstallerSettings::uninstall, "", "uninstaller", SettingKind::kUninstall,
     "uninstaller",
     "Give the product an uninstaller and an entry in Windows' list of installed programs (true by default)"},
};
inline constexpr int kSettingCount = static_cast<int>(sizeof kSettings / sizeof kSettings[0]);

// Tested by its first byte, not against null: a build with sanitizers cannot compare an
// object's address with null in a constant expression.
constexpr bool has_default(const SettingRow& row) { return row.default_text[0] != '\0'; }

constexpr bool is_text_kind(SettingKind kind) {
  return kind == SettingKind::kText || kind == SettingKind::kMultiLineText || kind == SettingKind::kList ||
         kind == SettingKind::kUninstall;
}

// A section written only when it has content: a newer, optional one, which an installer
// built before it ignores and which a package without it does not carry at all.
constexpr bool is_optional_section(const SettingRow& row) { return row.kind == SettingKind::kUninstall; }

// The row of a field; -1 for none.
constexpr int setting_row(PackagePart InstallerSettings::*field) {
  for (int i = 0; i < kSettingCount; ++i)
    if (kSettings[i].member.part == field) return i;
  return -1;
}
constexpr int setting_row(ByteString InstallerSettings::*field) {
  for (int i = 0; i < kSettingCount; ++i)
    if (kSettings[i].member.bytes == field) return i;
  return -1;
}
constexpr int setting_row(Text InstallerSettings::*field) {
  for (int i = 0; i < kSettingCount; ++i)
    if (kSettings[i].member.text == field) return i;
  return -1;
}

namespace settings_detail {

template <size_t... Row>
constexpr std::array<const char*, sizeof...(Row)> tags_of(std::index_sequence<Row...>) {
  return {{kSettings[Row].tag...}};
}

constexpr bool rows_are_sound() {
  size_t parts = 0;
  size_t bytes = 0;
  size_t texts = 0;
  for (const SettingRow& row : kSettings) {
    const int here = static_cast<int>(&row - kSettings);
    const int fields = (row.member.part != nullptr) + (row.member.bytes != nullptr) + (row.member.text != nullptr);
    if (fields != 1) return false;
    // Only the archive stays in the package; texts are texts.
    if ((row.member.part != nullptr) != (row.kind == SettingKind::kArchive)) return false;
    if ((row.member.text != nullptr) != is_text_kind(row.kind)) return false;
    if (has_default(row) && !row.member.text) return false;
    if (row.member.part) {
      parts += 1;
      if (setting_row(row.member.part) != here) return false;  // a field named twice
    } else if (row.member.bytes) {
      bytes += 1;
      if (setting_row(row.member.bytes) != here) return false;
    } else {
      texts += 1;
      if (setting_row(row.member.text) != here) return false;
    }
  }
  // Every field of the record has its row, but for the one switch after them.
  const size_t fields_of_rows = parts * sizeof(PackagePart) + bytes * sizeof(ByteString) + texts * sizeof(Text);
  const size_t align = alignof(InstallerSettings);
  return (fields_of_rows + sizeof(bool) + align - 1) / align * align == sizeof(InstallerSettings);
}

}  // namespace settings_detail

static_assert(settings_detail::rows_are_sound(),
              "each field of InstallerSettings has exactly one row, of a kind that fits its type");

// The section names alone, in table order: what the installer's reader keeps of the table.
inline constexpr std::array<const char*, kSettingCount> kSettingTags =
    settings_detail::tags_of(std::make_index_sequence<kSettingCount>());

// Calls visit(std::integral_constant<int, Row>()) for every row, so that the row's
// values are constant expressions where `visit` uses them.
template <typename Visit, size_t... Row>
void for_each_setting_row(Visit&& visit, std::index_sequence<Row...>) {
  (visit(std::integral_constant<int, static_cast<int>(Row)>()), ...);
}
template <typename Visit>
void for_each_setting_row(Visit&& visit) {
  for_each_setting_row(visit, std::make_index_sequence<kSettingCount>());
}
