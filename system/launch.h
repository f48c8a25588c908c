// Starting the installed program after a successful installation.
#pragma once

#include "text/text.h"

// The command line that starts `run_after_install` (a program path relative to the
// install folder, optionally followed by a blank and arguments) inside `install_folder`
// (which ends in a backslash). The program path is quoted: unquoted, a folder with
// blanks such as "C:\Program Files (x86)\..." would make CreateProcessA try
// "C:\Program.exe" first. The program is the shortest part of `run_after_install`, cut
// at a blank, that names an existing file in the install folder (".exe" added when it
// has no extension, as CreateProcessA does); the rest are the arguments. When no part
// names a file, the program is everything up to the first blank.
Text launch_command_line(const Text& install_folder, const Text& run_after_install);

// Starts `command_line` in the installer's own current folder, shown normally, and waits
// at most one second for it to become idle for input.
bool run_program(const Text& command_line);
