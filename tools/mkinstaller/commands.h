// The tool's commands. Each throws std::runtime_error with a message for the publisher;
// main prints it and exits with status 1.
#pragma once

#include <cstdio>
#include <string>

#include "tools/mkinstaller/build_settings.h"

// Builds an installer from `settings` (already merged from project file and options).
void run_build(const BuildSettings& settings);
// Embeds `raw_package` as it is, unchecked.
void run_build_raw(const std::string& raw_package, const std::string& output, const std::string& stub);

// Prints what the installer holds to `out`; with `list_files`, every archive entry too.
void run_inspect(const std::string& installer, std::FILE* out, bool list_files);

// Prints each check to `out`; true when the installer would accept its package.
bool run_verify(const std::string& installer, std::FILE* out);

// Writes the package's sections, its archive and a project file that rebuilds it into
// `folder`, which must not exist yet or be empty.
void run_unpack(const std::string& installer, const std::string& folder, std::FILE* out);
