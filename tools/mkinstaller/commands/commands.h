// The tool's commands. Each throws std::runtime_error with a message for the publisher
// (a ToolError when the exit status is not the one for bad input); main prints it.
#pragma once

#include <cstdio>
#include <string>

#include "tools/mkinstaller/archive/source_walk.h"
#include "tools/mkinstaller/base/tool_error.h"
#include "tools/mkinstaller/commands/build_settings.h"
#include "tools/mkinstaller/commands/report.h"

// Builds an installer from `settings` (already merged from project file and options).
void run_build(const BuildSettings& settings, Report& report);
// Embeds `raw_package` as it is, unchecked.
void run_build_raw(const std::string& raw_package, const std::string& output, const std::string& stub,
                   const Report& report);

// Prints what the installer holds to `out`; with `list_files`, every archive entry too.
void run_inspect(const std::string& installer, std::FILE* out, bool list_files);

// Prints what a build would take from a source folder or ZIP to `out`: every file and
// folder with its size, what each link became, and what was left out and why.
void run_inspect_source(const std::string& source, const ExcludeRules& excludes, std::FILE* out);

// Prints each check to `out`, then always its verdict line: kSuccess when the installer
// would accept its package, kNotAnInstaller when not, kInputOutput when it cannot be read.
ExitStatus run_verify(const std::string& installer, std::FILE* out);

// Writes the package's sections, its archive and a project file that rebuilds it into
// `folder`, which must not exist yet or be empty.
void run_unpack(const std::string& installer, const std::string& folder, std::FILE* out);
