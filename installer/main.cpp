// Program start of the installer.
#include <windows.h>

#include "installer/installer_window.h"
#include "installer/program.h"
#include "installer/system_dll.h"
#include "installer/test_probe.h"
#include "installer/wide_path.h"
#include "installer/window_services.h"

namespace {

// The installed program inherits the current folder, and relative paths resolve
// against it: make it the folder of the installer itself, through the wide path, which
// names any folder. Windows may refuse a current folder of MAX_PATH characters or more
// in the plain form and accept it in the long one.
void enter_own_folder() {
  const WidePath folder = folder_of(own_module_path());
  if (folder.empty()) return;
  if (!SetCurrentDirectoryW(folder.c_str())) SetCurrentDirectoryW(long_path_form(folder).c_str());
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // Before anything loads a DLL: DLLs come from the system folder only, where Windows allows it.
  load_dlls_from_system_folder_only();
  initialize_ole();
  enter_own_folder();
  probe_install_file_faults();
  register_exit_hook(release_settings);
  HWND window = create_installer_window(instance);
  if (!window) exit_program(0);
  on_window_created(window);
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  // The window's destruction ends the program (exit_on_window_destroyed), so the loop
  // ends only if something else posts WM_QUIT.
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) process_message(&message);
  exit_program(0);
}
