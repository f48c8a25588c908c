// Program-wide state and the one way in which the installer ends itself.
#pragma once

#include <windows.h>

#include "installer/own_image.h"
#include "package/install_package.h"
#include "text/text.h"

struct ProgramState {
  OwnImage own_image;               // the installer's file, where the archive stays
  InstallerSettings settings;       // filled once at start-up, read-only afterwards
  DWORD own_process_id = 0;         // spared when processes are ended
  Text install_folder;              // the target folder, ending in a backslash
  int32_t extract_succeeded = 0;    // outcome of the install sequence
};

ProgramState& program_state();

using ExitHook = void (*)();
// Registers the hook that exit_program (and the end of the message loop) runs once.
void register_exit_hook(ExitHook hook);

// Releases InstallerSettings and install_folder: the installer's exit hook.
void release_settings();

// OLE for the user-interface thread; exit_program undoes it.
void initialize_ole();

// The installer window, once created; exit_program releases it.
void set_main_window(HWND window);
HWND main_window();

// Runs the exit hook (once), releases the window and OLE, and ends the process.
[[noreturn]] void exit_program(int32_t code);

// What ends the program when the window is destroyed (close button, Alt+F4, Esc): the
// same as exit_program (0), from inside the window's destruction.
[[noreturn]] void exit_on_window_destroyed();

// The running executable's full path in the ANSI code page (empty when that cannot name
// it) and the part of it after the last backslash: for texts shown to the user.
Text own_executable_path();
Text own_executable_file_name();
