// Everything a build needs, as the publisher gave it: texts in UTF-8 or GBK, paths in
// UTF-8. Options on the command line and settings in a project file fill the same
// record; the command line wins.
#pragma once

#include <string>
#include <vector>

#include "package/settings.h"

struct BuildSettings {
  std::string output;  // the installer to write
  std::string stub;    // another installer stub, instead of the built-in one
  // The package's settings as given, by row of the settings table: the text, or the path
  // of the file that holds the value (a picture; for the archive, the folder or .zip
  // file to install).
  std::string given[kSettingCount];
  std::string given_file[kSettingCount];                // a multi-line text from a file instead
  std::vector<std::string> given_items[kSettingCount];  // a list's items
  // Version information of the installer file itself.
  std::string product_version;
  std::string publisher;
  std::string description;
  // The uninstaller section: an uninstaller and an entry in Windows' list of installed
  // programs, which shows product_version, publisher and home_page.
  bool uninstaller = true;
  // False: the installation makes no desktop shortcut (the shortcut's text is then unused).
  bool desktop_shortcut = true;
  std::string home_page;
  int compression_level = 6;
  // "solid": the archive's entries stored, the whole compressed as one stream (LZMA2);
  // "zip": each entry deflated on its own, as every ZIP tool reads it.
  std::string compression = "solid";
  // The source's contents at the archive's root instead of in a folder named after the
  // software; --run and --shortcut then name paths from the install folder itself.
  bool flat = false;
  // What a source folder's walk leaves out: these patterns, and unless turned off the
  // version-control folders.
  std::vector<std::string> excludes;
  bool default_excludes = true;

  std::string& operator[](PackagePart InstallerSettings::*field) { return given[setting_row(field)]; }
  std::string& operator[](ByteString InstallerSettings::*field) { return given[setting_row(field)]; }
  std::string& operator[](Text InstallerSettings::*field) { return given[setting_row(field)]; }
  const std::string& operator[](PackagePart InstallerSettings::*field) const { return given[setting_row(field)]; }
  const std::string& operator[](ByteString InstallerSettings::*field) const { return given[setting_row(field)]; }
  const std::string& operator[](Text InstallerSettings::*field) const { return given[setting_row(field)]; }
};

// The option of a project file key: "--" + key with "_" as "-".
std::string option_name(const std::string& key);
// A multi-line text's key without its "_text": "<stem>_file" is the key of its file form.
std::string text_file_stem(const SettingRow& row);

// The names shared by the command-line options and the project file's keys, for every
// setting given as one text: the build's own, and the package's settings (lists aside).
struct SettingName {
  std::string key;  // project file key; the option is option_name(key)
  std::string help;
  bool is_path;     // resolved against the project file's folder
  std::string BuildSettings::*field = nullptr;  // a setting of the build itself, or
  int row = -1;                                 // the row of a setting of the package
  bool is_file_form = false;                    // the file of a multi-line text

  std::string& in(BuildSettings& settings) const;
  const std::string& in(const BuildSettings& settings) const;
};
const std::vector<SettingName>& string_settings();

// Reads a TOML project file into `settings`. Relative paths in it are taken from the
// project file's folder. Throws std::runtime_error (with file and line for syntax and
// type errors, and for unknown keys, which are most often typing mistakes).
void load_project_file(const std::string& path, BuildSettings* settings);

// The same for a project file's text, read beforehand from `path`.
void load_project_text(const std::string& text, const std::string& path, BuildSettings* settings);
