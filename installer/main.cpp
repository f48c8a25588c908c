// Program start of the installer.
#include <windows.h>

#include "installer/load_install_package.h"
#include "installer/program.h"

namespace {

// The installed program inherits the current folder, and relative paths resolve
// against it: make it the folder of the installer itself.
void enter_own_folder() {
  Text path = own_executable_path();
  int32_t slash = text_find_last(path, "\\");
  if (slash > 0) SetCurrentDirectoryA(text_head(path, slash - 1).c_str());
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  initialize_ole();
  enter_own_folder();
  register_exit_hook(release_settings);
  program_state().own_process_id = GetCurrentProcessId();
  load_install_package();
  exit_program(0);
}
