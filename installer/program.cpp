/*
 * Keeps process-wide state in a static created on first use, one registered exit hook and a flag
 * for OLE. exit_program clears and runs the hook, undoes OLE only after a successful start, then
 * ends the process with ExitProcess.
 */
#include "installer/program.h"

#include <ole2.h>

namespace {

ExitHook g_exit_hook = nullptr;
bool g_ole_initialized = false;

}  // namespace

ProgramState& program_state() {
  static ProgramState state;
  return state;
}

void register_exit_hook(ExitHook hook) { g_exit_hook = hook; }

void release_settings() {
  ProgramState& state = program_state();
  state.settings = InstallerSettings();
  state.install_folder = Text();
}

// The flag is set only on success, so OleUninitialize is paired with a successful OleInitialize.
void initialize_ole() { g_ole_initialized = SUCCEEDED(OleInitialize(nullptr)); }

void exit_program(int32_t code) {
  // The hook runs at most once, however many ways out are taken.
  ExitHook hook = g_exit_hook;
  g_exit_hook = nullptr;
  if (hook) hook();
  if (g_ole_initialized) {
    g_ole_initialized = false;
    OleUninitialize();
  }
  ExitProcess(static_cast<UINT>(code));
}

Text own_executable_path() {
  char path[MAX_PATH + 1];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // When the path is cut short, the result is n == MAX_PATH. Returning an empty text avoids
  // handing back a cut path.
  if (n == 0 || n >= MAX_PATH) return Text();
  path[n] = '\0';
  return Text(path);
}

Text own_executable_file_name() {
  Text path = own_executable_path();
  int32_t slash = text_find_last(path, "\\");
  return slash == -1 ? path : text_slice(path, slash + 1, text_len(path) - slash);
}
