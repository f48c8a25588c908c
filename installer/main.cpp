// Program start of the installer.
#include <windows.h>

#include "installer/installer_window.h"
#include "installer/program.h"
#include "installer/system_dll.h"
#include "installer/test_probe.h"
#include "installer/window_services.h"

namespace {

// The installed program inherits the current folder, and relative paths resolve
// against it: make it the folder of the installer itself.
void enter_own_folder() {
  Text path = own_executable_path();
  int32_t slash = text_find_last(path, "\\");
  if (slash > 0) SetCurrentDirectoryA(text_head(path, slash - 1).c_str());
}

void release_window_settings(void* window) { static_cast<InstallerWindow*>(window)->release_settings(); }

// The window lives until the process ends, in ExitProcess, never by returning from
// WinMain: a destructor would never run. Held in a union whose destructor does nothing,
// it has none, and it is built at compile time, which spares both pieces of code in
// every download.
union WindowStorage {
  constexpr WindowStorage() : window() {}
  ~WindowStorage() {}
  InstallerWindow window;
};
WindowStorage g_window_storage;

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // Before anything loads a DLL: DLLs come from the system folder only, where Windows allows it.
  load_dlls_from_system_folder_only();
  initialize_ole();
  enter_own_folder();
  probe_install_file_faults();
  InstallerWindow& window = g_window_storage.window;
  register_exit_hook(release_window_settings, &window);
  if (!window.create(instance)) exit_program(0);
  window.fill(Text());
  ShowWindow(window.handle(), SW_SHOW);
  UpdateWindow(window.handle());
  // The window's destruction ends the program (exit_on_window_destroyed), so the loop
  // ends only if something else posts WM_QUIT.
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) process_message(&message);
  exit_program(0);
}
