// A running program cannot delete its own file. The uninstaller leaves a copy of itself
// in a folder of the temporary folder, made for it under a name nobody can predict; the
// copy waits for the uninstaller to end, however long its final message stays open (it
// holds a handle to the uninstaller's process), deletes the uninstaller and the folders
// that held only it, and goes itself as it ends (or, where that cannot be, at the next
// restart).
//
// The copy is written into a file that did not exist (CREATE_NEW) and is held open, shared
// with no writer, from its creation until it runs: nobody can plant or swap it, not even
// in C:\Windows\Temp, which every user may write and a deployment tool's quiet uninstall,
// run as SYSTEM, uses.
#pragma once

#include "win/wide_path.h"

// `own` is the uninstaller's file; `postponed` the folders to remove after it, each
// quoted after a blank. False when no copy could be started: then the uninstaller and its
// folder are left to the next restart, where Windows allows that.
bool start_self_removal(const WidePath& own, const WidePath& postponed);

// The copy's part: true for a command line whose first argument is the copy's switch.
bool is_cleanup_command_line(const wchar_t* command_line);
int run_cleanup(const wchar_t* command_line);
