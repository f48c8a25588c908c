/*
 * Reads a TOML project file into BuildSettings. string_settings is the one table of text settings;
 * each entry pairs a key with a pointer to the field it fills, whether it is a path, and help
 * text. load_project_text walks the parsed top-level table and matches each key against that
 * table, then against kill, flat and compression_level. The text is checked for UTF-8 before
 * parsing, relative paths are resolved from the project file's folder, and an unknown key or a
 * wrongly typed value throws std::runtime_error with the parser's file-and-line context.
 */
#include "tools/mkinstaller/build_settings.h"

#include <toml.hpp>

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "tools/mkinstaller/encoding.h"
#include "tools/mkinstaller/file_io.h"

const std::vector<SettingName>& string_settings() {
  // A function-local static, built once on first call, so every caller shares the same vector.
  static const std::vector<SettingName> settings = {
      {"source", &BuildSettings::source, true, "Folder or .zip file whose contents are installed"},
      {"output", &BuildSettings::output, true, "The installer .exe to write"},
      {"stub", &BuildSettings::stub, true, "Use this installer stub instead of the built-in one"},
      {"name", &BuildSettings::software_name, false, "Software name (uninstall entry, archive file, shortcut defaults)"},
      {"license_title", &BuildSettings::license_title, false, "Caption of the license page"},
      {"license_text", &BuildSettings::license_text, false, "Text of the license page"},
      {"license_file", &BuildSettings::license_file, true, "Text file (UTF-8 or GBK) with the license page's text"},
      {"install_title", &BuildSettings::install_title, false, "Caption of the install page"},
      {"install_text", &BuildSettings::install_text, false, "Text of the install page"},
      {"install_file", &BuildSettings::install_file, true, "Text file (UTF-8 or GBK) with the install page's text"},
      {"icon", &BuildSettings::icon, true, "Icon (.ico) of the installer file and its window"},
      {"cover", &BuildSettings::cover, true, "Cover picture beside the license (BMP, JPEG, PNG, GIF, ICO or PCX)"},
      {"run", &BuildSettings::run_after_install, false,
       "Program to start after installing, relative to the product folder (the install folder with --flat), "
       "optionally with arguments"},
      {"shortcut", &BuildSettings::desktop_shortcut, false,
       "Desktop shortcut: TARGET[|NAME[|DESCRIPTION]], target relative to the product folder (the install folder "
       "with --flat); without a target it points at NAME.exe in the product folder"},
      {"error_page", &BuildSettings::error_page_url, false, "Web page opened when installation fails"},
      {"version", &BuildSettings::product_version, false, "Product version shown in the installer's file properties (1.2.3.4)"},
      {"publisher", &BuildSettings::publisher, false, "Publisher (company) shown in the installer's file properties"},
      {"description", &BuildSettings::description, false, "File description shown in the installer's file properties"},
  };
  return settings;
}

namespace {

using Value = toml::value;

std::string string_or_error(const Value& v, const std::string& key) {
  // format_error marks the offending value in the file, so the message shows where it is.
  if (!v.is_string()) throw std::runtime_error(toml::format_error("\"" + key + "\" must be a text", v, "here"));
  return v.as_string().str;
}

}  // namespace

void load_project_file(const std::string& path, BuildSettings* settings) {
  // The same path string names the file to read and the file in messages.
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
    // The path is passed as the stream's name, so parse errors carry it along with their line.
    data = toml::parse(stream, path);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("the project file cannot be read:\n") + e.what());
  }
  // A project given as a bare file name has an empty parent. Relative values are then kept as
  // given, relative to the current folder.
  const std::filesystem::path base = project_path.parent_path();
  auto resolve = [&](const std::string& value) {
    std::filesystem::path p = path_of_utf8(value);
    // With the project at dist/app.toml, "icon.ico" becomes dist/icon.ico; an absolute value stays
    // as it is.
    return p.is_absolute() || base.empty() ? value : utf8_of(base / p);
  };

  for (const auto& [key, value] : data.as_table()) {
    bool known = false;
    for (const SettingName& s : string_settings()) {
      if (key != s.key) continue;
      known = true;
      // The table form is folded into the same TARGET|NAME|DESCRIPTION text that the string form
      // uses; members left out stay empty.
      if (key == "shortcut" && value.is_table()) {
        // shortcut = { target = "...", name = "...", description = "..." }
        std::string members[3];
        const char* names[3] = {"target", "name", "description"};
        for (const auto& [member, member_value] : value.as_table()) {
          int i = 0;
          while (i < 3 && member != names[i]) ++i;
          if (i == 3) throw std::runtime_error(toml::format_error("unknown shortcut member \"" + member + "\" (target, name, description)", member_value, "here"));
          members[i] = string_or_error(member_value, member);
        }
        // Trailing bars are dropped. Target "app.exe" alone gives "app.exe||" and then "app.exe",
        // while a name alone gives "|App".
        settings->desktop_shortcut = members[0] + "|" + members[1] + "|" + members[2];
        while (!settings->desktop_shortcut.empty() && settings->desktop_shortcut.back() == '|') settings->desktop_shortcut.pop_back();
      } else {
        std::string text = string_or_error(value, key);
        // Assigns through the pointer to member, resolving only the settings marked as paths.
        settings->*s.field = s.is_path ? resolve(text) : text;
      }
    }
    if (key == "kill") {
      known = true;
      // Cleared first, so the project's list replaces whatever the record held.
      settings->kill_before_install.clear();
      if (value.is_string()) {
        settings->kill_before_install.push_back(value.as_string().str);
      } else if (value.is_array()) {
        for (const Value& item : value.as_array()) settings->kill_before_install.push_back(string_or_error(item, key));
      } else {
        throw std::runtime_error(toml::format_error("\"kill\" must be a text or a list of texts", value, "here"));
      }
    } else if (key == "flat") {
      known = true;
      if (!value.is_boolean()) throw std::runtime_error(toml::format_error("\"flat\" must be true or false", value, "here"));
      settings->flat = value.as_boolean();
    } else if (key == "compression_level") {
      known = true;
      // The range is checked before the cast to int, so a large TOML integer cannot wrap.
      if (!value.is_integer() || value.as_integer() < 0 || value.as_integer() > 9)
        throw std::runtime_error(toml::format_error("\"compression_level\" must be a whole number from 0 to 9", value, "here"));
      settings->compression_level = static_cast<int>(value.as_integer());
    }
    // Reached only when neither a text setting nor any of the three other keys matched.
    if (!known) throw std::runtime_error(toml::format_error("unknown setting \"" + key + "\"", value, "not a setting of mkinstaller"));
  }
}
