// The uninstaller: the installer stub, written without its package into the product
// folder as uninstall.exe, beside the install record (package/install_record.h). Started
// there, it takes off what the record lists and nothing else:
//   the listed processes ended; every recorded file deleted; every recorded folder that is
//   now empty removed, deepest first; the desktop shortcut, only while it still points into
//   the product folder; the uninstall entry; the record; and last the uninstaller itself.
// A running program cannot delete its own file: it leaves a copy of itself in the
// temporary folder that waits for it to end, deletes it and the folders that held only it,
// and goes itself when it ends (or, where that cannot be, at the next restart).
//
// Interactive: a confirmation first, a final message box. /S: nothing shown; /LOG=FILE
// appends what was done and what could not be. Exit codes below.
#pragma once

#include <windows.h>

#include "installer/command_line.h"
#include "installer/status_log_file.h"

enum UninstallExitCode {
  kRemoved = 0,          // also when the person answers "no": nothing changed
  kNoUsableRecord = 1,   // missing, or failing its check or its path rules: nothing deleted
  kRemovedExceptListed = 2,
  kUninstallCommandLineNotUnderstood = 3,
};

// True when this program is an uninstaller: no package in its file, a record beside it.
bool started_as_uninstaller();

int run_uninstaller(const CommandLine& command_line, const StatusLogFile& log);

// The temporary copy's part, when the command line is the one it is started with.
bool is_cleanup_command_line(const wchar_t* command_line);
int run_cleanup(const wchar_t* command_line);
