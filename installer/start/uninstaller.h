// The uninstaller: the installer stub, written without its package into the product
// folder as uninstall.exe (uninstall-NAME.exe for a flat product), beside the install
// record (uninstall/install_record.h). Started there, it takes off what the record lists
// and nothing else (uninstall/removal.h), then the uninstall entry while it is still its
// own, the record, and last itself (uninstall/self_removal.h).
//
// What the record's own could not be removed (a file in use) leaves the record rewritten
// with what remains, the uninstaller and the entry in place: running it again finishes.
//
// Interactive: a confirmation first, a final message box. /S: nothing shown; /LOG=FILE
// appends what was done and what could not be. Exit codes below.
#pragma once

#include <windows.h>

#include "installer/start/command_line.h"
#include "installer/base/status_log_file.h"

enum UninstallExitCode {
  kRemoved = 0,          // also when the person answers "no": nothing changed
  kNoUsableRecord = 1,   // missing, or failing its check or its path rules: nothing deleted
  kRemovedExceptListed = 2,
  kUninstallCommandLineNotUnderstood = 3,
};

// True when this program is an uninstaller: no package in its file, a record beside it.
bool started_as_uninstaller();

int run_uninstaller(const CommandLine& command_line, const StatusLogFile& log);
