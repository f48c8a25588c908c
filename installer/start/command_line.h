// The installer's command line. Without switches it is the interactive installer; the
// switches are for administrators who install without a person at the screen:
//   /S          unattended: no window, no message box, no web page; the exit code tells
//   /D=FOLDER   the target folder; the last switch, it takes the rest of the line,
//               blanks included, without quotes
//   /LOG=FILE   appends the status log to FILE (a path with blanks in double quotes)
//   /RUN        with /S, starts the installed program at the end
//   /?          shows the switches; with /S, writes them to the log instead
//   /ELEVATED   the uninstaller's own, on its elevated restart: the person has confirmed
//               already, and no second restart is asked for (not in the help)
// Switches are case-insensitive and separated by blanks, in any order before /D=.
#pragma once

#include "text/text.h"

struct CommandLine {
  bool unattended = false;  // /S
  bool run_program = false; // /RUN
  bool show_help = false;   // /?
  bool restarted_elevated = false;  // /ELEVATED
  bool has_folder = false;  // /D= with a folder after it
  Text folder;
  Text log_file;            // /LOG=, empty when not given
  // Where the folder and the log file's name begin in the arguments (0-based), so that
  // the program can take them from the wide command line (see main.cpp).
  int32_t folder_offset = 0;
  int32_t log_file_offset = 0;
  // The first part that is not understood (an unknown switch, /D= or /LOG= with
  // nothing after it); empty when everything is.
  Text not_understood;
};

// `arguments` is the command line after the program's own name.
CommandLine parse_command_line(const Text& arguments);

// The part of a whole command line (in GBK) after the program's
// name, which is quoted or ends at the first blank.
Text arguments_of(const Text& whole_command_line);

// Exit codes of an unattended run; the interactive installer always ends with 0.
enum UnattendedExitCode {
  kInstalled = 0,
  kPackageDamaged = 1,
  kInstallationFailed = 2,
  kCommandLineNotUnderstood = 3,
  kInstalledNotUninstallable = 4,  // installed and runs, but its uninstaller or entry could not be written
};
