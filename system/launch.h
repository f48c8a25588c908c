// Starting programs: the installed program after a successful installation, a web
// browser, the uninstaller's copy of itself. Every process is started here.
#pragma once

#include "text/text.h"
#include "win/scoped_handle.h"
#include "win/wide_path.h"

// The command line that starts `run_after_install` (a program path relative to the
// install folder, optionally followed by a blank and arguments) inside `install_folder`
// (which ends in a backslash). The program path is quoted: unquoted, a folder with
// blanks such as "C:\Program Files (x86)\..." would make CreateProcess try
// "C:\Program.exe" first. The program is the shortest part of `run_after_install`, cut
// at a blank, that names an existing file in the install folder (".exe" added when it
// has no extension, as CreateProcess does); the rest are the arguments. When no part
// names a file, the program is everything up to the first blank. An empty
// `run_after_install` names no program: the command line is empty, and nothing starts.
Text launch_command_line(const Text& install_folder, const Text& run_after_install);

// Starts `command_line` (GBK, handed over in UTF-16) in the program's own folder, as
// the desktop shortcut does: neither the installer's folder nor its length (a Downloads
// folder deeper than MAX_PATH cannot be inherited) is the program's concern. Shown
// normally; waits at most one second for it to become idle for input. An empty line
// starts nothing and gives false.
bool run_program(const Text& command_line);

// Starts `command_line` shown normally in `folder` (the caller's current folder when
// empty) and waits at most `idle_wait_ms` for it to become idle for input; false when it
// could not be started.
bool start_process(const WidePath& command_line, const WidePath& folder, uint32_t idle_wait_ms);

// The handles of a started process, closed by their owner.
struct StartedProcess {
  ScopedHandle process;
  ScopedHandle thread;
  ~StartedProcess();  // in launch.cpp, so that one library defines it
};

// How a process is started; the defaults are those of a program a person starts.
struct ProcessStart {
  WidePath program;              // the file to run; empty: the command line's first argument names it
  WidePath folder;               // its current folder; empty: the caller's
  bool inherit_handles = false;  // it gets this process's inheritable handles
  bool show_normal = true;       // shown normally, else as the program itself asks
  ~ProcessStart();               // in launch.cpp, so that one library defines it
};

// The one call that starts a process (CreateProcessW, given a copy of `command_line` it
// may write into). False, with the thread's last error set, when it could not be started.
bool create_process(const WidePath& command_line, const ProcessStart& how, StartedProcess* started);
