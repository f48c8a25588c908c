// The installation without a person at the screen (/S): the same package check, the
// same folder proposal and the same install sequence as after a click on "安 装", with
// no window, message box or web page. The exit code tells the outcome.
#pragma once

#include "installer/command_line.h"
#include "installer/status_log_file.h"

// Runs the installation the command line asks for and gives its exit code.
int run_unattended(const CommandLine& command_line, const StatusLogFile& log);
