#include "installer/base/program.h"

#include <ole2.h>

#include "win/gbk_wide.h"
#include "win/wide_path.h"

namespace {

ExitHook g_exit_hook = nullptr;
void* g_exit_hook_context = nullptr;
bool g_ole_initialized = false;
bool g_com_initialized = false;
HWND g_main_window = nullptr;

}  // namespace

void register_exit_hook(ExitHook hook, void* context) {
  g_exit_hook = hook;
  g_exit_hook_context = context;
}

void initialize_ole() { g_ole_initialized = SUCCEEDED(OleInitialize(nullptr)); }

void initialize_com() { g_com_initialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }

void exit_program(int32_t code) {
  // The hook runs at most once, however many ways out are taken.
  ExitHook hook = g_exit_hook;
  g_exit_hook = nullptr;
  if (hook) hook(g_exit_hook_context);
  // Forgotten before it is destroyed, so that its destruction does not end the program
  // a second time from inside this call.
  HWND window = g_main_window;
  g_main_window = nullptr;
  if (window) DestroyWindow(window);
  if (g_ole_initialized) {
    g_ole_initialized = false;
    OleUninitialize();
  }
  if (g_com_initialized) {
    g_com_initialized = false;
    CoUninitialize();
  }
  ExitProcess(static_cast<UINT>(code));
}

void set_main_window(HWND window) { g_main_window = window; }

HWND main_window() { return g_main_window; }

void exit_on_window_destroyed() {
  g_main_window = nullptr;  // already on its way out
  exit_program(0);
}

Text own_executable_path() {
  // A GBK path of MAX_PATH bytes or more is left out, as the narrow interface of a
  // Chinese system leaves it out.
  const Text path = gbk_of_wide(own_module_path());
  return path.len() < MAX_PATH ? path : Text();
}

Text own_executable_file_name() {
  Text path = own_executable_path();
  int32_t slash = text_find_last(path, "\\");
  return slash == -1 ? path : text_slice(path, slash + 1, text_len(path) - slash);
}
