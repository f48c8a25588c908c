// The one way in which the installer ends itself, and what it must undo on the way.
#pragma once

#include <stdint.h>
#include <windows.h>

#include "text/text.h"

using ExitHook = void (*)(void* context);
// Registers the hook that exit_program runs once, with `context`: the installer's
// releases its settings and the install folder.
void register_exit_hook(ExitHook hook, void* context);

// OLE for the user-interface thread; exit_program undoes it.
void initialize_ole();
// COM alone, for a run without a window, whose only COM object is the shortcut's: OLE's
// clipboard and drag and drop serve a window. exit_program undoes it.
void initialize_com();

// The installer window, once created; exit_program releases it.
void set_main_window(HWND window);
HWND main_window();

// Runs the exit hook (once), releases the window and OLE, and ends the process.
[[noreturn]] void exit_program(int32_t code);

// What ends the program when the window is destroyed (close button, Alt+F4, Esc): the
// same as exit_program (0), from inside the window's destruction.
[[noreturn]] void exit_on_window_destroyed();

// The running executable's full path in GBK (empty when it is MAX_PATH bytes or longer;
// "?" for a character GBK lacks) and the part of it after the last backslash: for texts
// shown to the user, never for opening the file (own_module_path does that).
Text own_executable_path();
Text own_executable_file_name();
