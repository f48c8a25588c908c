// The files an installation points at: the desktop shortcut's target and the program
// started after installing, found among the archive's files the way the installer finds
// them, so that build, inspect and verify agree with it.
#pragma once

#include <string>
#include <vector>

// Whether `path` (GBK, from the install folder, "\" or "/" separated) names one of
// `files` (archive names, "/"-separated); Windows compares without regard to the case
// of Latin letters.
bool names_a_file(const std::vector<std::string>& files, const std::string& path);

// The shortcut's target as the installer takes it from the setting (GBK,
// TARGET|NAME|DESCRIPTION, as stored): NAME\NAME.exe when the target is empty.
std::string shortcut_target(const std::string& desktop_shortcut, const std::string& software_name);

// The file CreateProcess starts for a program path: ".exe" added when its last name (after
// the last backslash, GBK-stepped) has no extension, by the installer's own rule.
std::string as_program(const std::string& path);

// The program the installer starts for the stored run setting (GBK, from the install
// folder): the shortest part cut at a blank that names a file (".exe" added when it has
// no extension); empty when no part names one of `files`.
std::string program_started(const std::vector<std::string>& files, const std::string& run);

// A --run value as the publisher gives it: a program path, relative to the product
// folder, optionally in double quotes (needed when it holds blanks and arguments follow),
// then optional arguments after a blank.
struct RunCommand {
  std::string program;    // without quotes
  std::string arguments;  // from the blank on, or empty
};

// Parses `gbk`; throws std::runtime_error saying what to give instead for an absolute
// path, a path out of the product folder, or an unclosed quote.
RunCommand parse_run(const std::string& gbk);

// Throws std::runtime_error for a target that is absolute or leaves the folder it is
// given from; `what` names the option in the message.
void check_relative_path(const std::string& gbk, const std::string& what);
