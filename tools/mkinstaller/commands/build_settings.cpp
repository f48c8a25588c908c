/*
 * Maps the build's single-text settings to names shared by command-line options and project-file
 * keys, and reads a TOML project file into a BuildSettings record. string_settings builds that
 * name table once. It holds the build's own fields, every package row except lists and the
 * uninstall switch, a "_file" form after each multi-line text, and the version-information fields.
 * load_project_text checks the bytes are UTF-8 and parses them. It then matches each top-level key
 * against the name table, the list rows and a set of fixed keys, throwing on any unmatched key or
 * wrong type. SettingName::in routes each name to the string it fills.
 */
#include "tools/mkinstaller/commands/build_settings.h"

#include <toml.hpp>

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "tools/mkinstaller/base/encoding.h"
#include "tools/mkinstaller/base/file_io.h"

// For example "home_page" gives "--home-page".
std::string option_name(const std::string& key) {
  std::string name = "--" + key;
  for (char& c : name)
    if (c == '_') c = '-';
  return name;
}

std::string text_file_stem(const SettingRow& row) {
  const std::string key = row.key;
  const std::string ending = "_text";
  // The key must be longer than "_text", so "license_text" gives "license", while a key that is
  // exactly "_text" is returned whole.
  const bool has_ending = key.size() > ending.size() && key.compare(key.size() - ending.size(), ending.size(), ending) == 0;
  return has_ending ? key.substr(0, key.size() - ending.size()) : key;
}

// A name with a member pointer fills a build field; otherwise `row` picks the slot in given or
// given_file, so `row` must be a valid row whenever `field` is null.
std::string& SettingName::in(BuildSettings& settings) const {
  if (field) return settings.*field;
  return is_file_form ? settings.given_file[row] : settings.given[row];
}

const std::string& SettingName::in(const BuildSettings& settings) const {
  if (field) return settings.*field;
  return is_file_form ? settings.given_file[row] : settings.given[row];
}

namespace {

// "Text of the license page" gives "Text file (UTF-8 or GBK) with the license page's text".
std::string file_form_help(const std::string& text_help) {
  const std::string lead = "Text of the ";
  // rfind from position 0 tests only for a prefix; help without the lead is used whole.
  const std::string what = text_help.rfind(lead, 0) == 0 ? text_help.substr(lead.size()) : text_help;
  return "Text file (UTF-8 or GBK) with the " + what + "'s text";
}

// Order of the table: the two build fields first, then package rows in table order, each
// multi-line text followed directly by its file form, then the version-information fields.
std::vector<SettingName> all_string_settings() {
  std::vector<SettingName> settings = {
      {"output", "The installer .exe to write", true, &BuildSettings::output},
      {"stub", "Use this installer stub instead of the built-in one", true, &BuildSettings::stub},
  };
  for (int i = 0; i < kSettingCount; ++i) {
    const SettingRow& row = kSettings[i];
    // Lists take several values; the uninstaller is a switch made of the build's own texts.
    if (row.kind == SettingKind::kList || row.kind == SettingKind::kUninstall) continue;
    // Non-text kinds (pictures, the archive source) are paths and get resolved against the project
    // file's folder.
    const bool is_path = !is_text_kind(row.kind);
    settings.push_back({row.key, row.help, is_path, nullptr, i});
    if (row.kind == SettingKind::kMultiLineText)
      settings.push_back({text_file_stem(row) + "_file", file_form_help(row.help), true, nullptr, i, true});
  }
  settings.push_back({"version", "Product version shown in the installer's file properties (1.2.3.4)", false,
                      &BuildSettings::product_version});
  settings.push_back(
      {"publisher", "Publisher (company) shown in the installer's file properties", false, &BuildSettings::publisher});
  settings.push_back({"description", "File description shown in the installer's file properties", false,
                      &BuildSettings::description});
  settings.push_back({"home_page",
                      "Publisher's home page: shown in Windows' list of installed programs, and opened by a click on "
                      "the cover",
                      false, &BuildSettings::home_page});
  return settings;
}

}  // namespace

// Built on the first call and kept in a function-local static, so every caller gets the same
// vector.
const std::vector<SettingName>& string_settings() {
  static const std::vector<SettingName> settings = all_string_settings();
  return settings;
}

namespace {

using Value = toml::value;

// A non-string value throws with the value's position in the file.
std::string string_or_error(const Value& v, const std::string& key) {
  if (!v.is_string()) throw std::runtime_error(toml::format_error("\"" + key + "\" must be a text", v, "here"));
  return v.as_string().str;
}

}  // namespace

void load_project_file(const std::string& path, BuildSettings* settings) {
  load_project_text(read_file_text(path_of_utf8(path)), path, settings);
}

void load_project_text(const std::string& text, const std::string& path, BuildSettings* settings) {
  const std::filesystem::path project_path = path_of_utf8(path);
  // TOML is UTF-8; the parser reads other bytes beyond the end of its buffer, so they
  // never reach it.
  const size_t bad = first_non_utf8_byte(text);
  if (bad != std::string::npos) {
    const long line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(bad), '\n');
    throw std::runtime_error("the project file cannot be read:\n" + path + ", line " + std::to_string(line) +
                             ": the file is not UTF-8 (a TOML file must be)");
  }
  std::istringstream stream(text);
  Value data;
  try {
    // Syntax errors are rethrown under a common heading, keeping the parser's message with file
    // and line.
    data = toml::parse(stream, path);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("the project file cannot be read:\n") + e.what());
  }
  const std::filesystem::path base = project_path.parent_path();
  // Relative values are joined onto the project file's folder; when the path has no folder part
  // (just "proj.toml"), values stay as written.
  auto resolve = [&](const std::string& value) {
    std::filesystem::path p = path_of_utf8(value);
    return p.is_absolute() || base.empty() ? value : utf8_of(base / p);
  };

  // This key alone also accepts a table or a boolean besides a text.
  const int shortcut_row = setting_row(&InstallerSettings::desktop_shortcut);
  // One key may be checked against several tables; `known` records any match, and a key nothing
  // matches throws at the end.
  for (const auto& [key, value] : data.as_table()) {
    bool known = false;
    for (const SettingName& s : string_settings()) {
      if (key != s.key) continue;
      known = true;
      if (s.row == shortcut_row && !s.is_file_form && value.is_table()) {
        // shortcut = { target = "...", name = "...", description = "..." }
        std::string members[3];
        const char* names[3] = {"target", "name", "description"};
        for (const auto& [member, member_value] : value.as_table()) {
          int i = 0;
          while (i < 3 && member != names[i]) ++i;
          if (i == 3) throw std::runtime_error(toml::format_error("unknown shortcut member \"" + member + "\" (target, name, description)", member_value, "here"));
          members[i] = string_or_error(member_value, member);
        }
        std::string& shortcut = s.in(*settings);
        // Members are joined with "|" and only trailing separators are cut: target "a.exe" alone
        // gives "a.exe", while only a name "x" gives "|x".
        shortcut = members[0] + "|" + members[1] + "|" + members[2];
        while (!shortcut.empty() && shortcut.back() == '|') shortcut.pop_back();
        settings->desktop_shortcut = true;
      } else if (s.row == shortcut_row && !s.is_file_form && value.is_boolean()) {
        // shortcut = false: none at all; shortcut = true: the default one.
        s.in(*settings).clear();
        // Either boolean empties the text, so the default shortcut is used; false also turns the
        // shortcut off.
        settings->desktop_shortcut = value.as_boolean();
      } else if (s.row == shortcut_row && !s.is_file_form && !value.is_string()) {
        throw std::runtime_error(toml::format_error(
            "\"" + key + "\" must be a text, a table of target, name and description, or false", value, "here"));
      } else {
        // The shortcut's file form and every other name land here and must be texts.
        std::string text = string_or_error(value, key);
        s.in(*settings) = s.is_path ? resolve(text) : text;
      }
    }
    for (int row = 0; row < kSettingCount; ++row) {
      if (kSettings[row].kind != SettingKind::kList || key != kSettings[row].key) continue;
      known = true;
      std::vector<std::string>& items = settings->given_items[row];
      // A repeated or later list replaces the earlier items; a single text becomes a one-item
      // list, and items are not resolved as paths.
      items.clear();
      if (value.is_string()) {
        items.push_back(value.as_string().str);
      } else if (value.is_array()) {
        for (const Value& item : value.as_array()) items.push_back(string_or_error(item, key));
      } else {
        throw std::runtime_error(toml::format_error("\"" + key + "\" must be a text or a list of texts", value, "here"));
      }
    }
    // The uninstall key's name comes from its table row rather than a fixed string.
    if (key == kSettings[setting_row(&InstallerSettings::uninstall)].key) {
      known = true;
      if (!value.is_boolean())
        throw std::runtime_error(toml::format_error("\"" + key + "\" must be true or false", value, "here"));
      settings->uninstaller = value.as_boolean();
    } else if (key == "flat") {
      known = true;
      if (!value.is_boolean()) throw std::runtime_error(toml::format_error("\"flat\" must be true or false", value, "here"));
      settings->flat = value.as_boolean();
    } else if (key == "exclude") {
      known = true;
      // Like lists, exclude patterns replace earlier ones, and a single pattern becomes a one-item
      // list.
      settings->excludes.clear();
      if (value.is_string()) {
        settings->excludes.push_back(value.as_string().str);
      } else if (value.is_array()) {
        for (const Value& item : value.as_array()) settings->excludes.push_back(string_or_error(item, key));
      } else {
        throw std::runtime_error(toml::format_error("\"exclude\" must be a pattern or a list of patterns", value, "here"));
      }
    } else if (key == "default_excludes") {
      known = true;
      if (!value.is_boolean())
        throw std::runtime_error(toml::format_error("\"default_excludes\" must be true or false", value, "here"));
      settings->default_excludes = value.as_boolean();
    } else if (key == "compression") {
      known = true;
      // Only the two forms named in the message are accepted.
      if (!value.is_string() || (value.as_string().str != "solid" && value.as_string().str != "zip"))
        throw std::runtime_error(toml::format_error("\"compression\" must be \"solid\" or \"zip\"", value, "here"));
      settings->compression = value.as_string().str;
    } else if (key == "compression_level") {
      known = true;
      // The range 0 to 9 is checked before narrowing to int, so the cast cannot overflow.
      if (!value.is_integer() || value.as_integer() < 0 || value.as_integer() > 9)
        throw std::runtime_error(toml::format_error("\"compression_level\" must be a whole number from 0 to 9", value, "here"));
      settings->compression_level = static_cast<int>(value.as_integer());
    }
    // The error points at the offending value's position.
    if (!known) throw std::runtime_error(toml::format_error("unknown setting \"" + key + "\"", value, "not a setting of mkinstaller"));
  }
}
