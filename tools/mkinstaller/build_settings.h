// Everything a build needs, as the publisher gave it: texts in UTF-8 or GBK, paths in
// UTF-8. Options on the command line and settings in a project file fill the same
// record; the command line wins.
#pragma once

#include <string>
#include <vector>

struct BuildSettings {
  std::string source;       // a folder, or a .zip file, to install
  std::string output;       // the installer to write
  std::string stub;         // another installer stub, instead of the built-in one
  std::string software_name;
  std::string license_title;
  std::string license_text;
  std::string license_file;  // the license text from a file instead
  std::string install_title;
  std::string install_text;
  std::string install_file;
  std::string icon;
  std::string cover;
  std::string run_after_install;
  std::vector<std::string> kill_before_install;
  std::string desktop_shortcut;  // TARGET|NAME|DESCRIPTION, members optional
  std::string error_page_url;
  // Version information of the installer file itself.
  std::string product_version;
  std::string publisher;
  std::string description;
  int compression_level = 6;
  // The source's contents at the archive's root instead of in a folder named after the
  // software; --run and --shortcut then name paths from the install folder itself.
  bool flat = false;
};

// The names shared by the command-line options and the project file's keys.
struct SettingName {
  const char* key;     // project file key; the option is "--" + key with "_" as "-"
  std::string BuildSettings::*field;
  bool is_path;        // resolved against the project file's folder
  const char* help;
};
const std::vector<SettingName>& string_settings();

// Reads a TOML project file into `settings`. Relative paths in it are taken from the
// project file's folder. Throws std::runtime_error (with file and line for syntax and
// type errors, and for unknown keys, which are most often typing mistakes).
void load_project_file(const std::string& path, BuildSettings* settings);

// The same for a project file's text, read beforehand from `path`.
void load_project_text(const std::string& text, const std::string& path, BuildSettings* settings);
