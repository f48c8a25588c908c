// The installation without a person at the screen (/S): the same package check, the
// same folder proposal and the same install sequence as after a click on "安 装", with
// no window, message box or web page. The exit code tells the outcome.
#pragma once

#include "installer/start/command_line.h"
#include "installer/base/status_log_file.h"
#include "win/wide_path.h"

// Runs the installation the command line asks for and gives its exit code. `folder` is
// the wide form of the command line's /D= folder (empty without one).
int run_unattended(const CommandLine& command_line, const WidePath& folder, const StatusLogFile& log);
