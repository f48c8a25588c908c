#include "system/wow64_switches.h"

#include "system/registry_calls.h"

namespace {

using Wow64DisableWow64FsRedirectionFn = BOOL(WINAPI*)(PVOID*);
using Wow64RevertWow64FsRedirectionFn = BOOL(WINAPI*)(PVOID);
using ReflectionKeyFn = LONG(WINAPI*)(HKEY);

// The entry point `name` of the loaded `module`, as a pointer of its own type; null when
// either is missing. Nothing is cached: the lookup is made at each use.
template <typename Function>
Function look_up(const wchar_t* module, const char* name) {
  HMODULE handle = registry_calls.get_module_handle(module);
  if (!handle) return nullptr;
  FARPROC address = registry_calls.get_proc_address(handle, name);
  // Through the generic function pointer type, which converts to any other without a
  // cast-function-type warning.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

}  // namespace

bool disable_fs_redirection(void** saved_state) {
  auto disable = look_up<Wow64DisableWow64FsRedirectionFn>(L"kernel32.dll", "Wow64DisableWow64FsRedirection");
  return disable && disable(saved_state) != 0;
}

bool revert_fs_redirection(void* saved_state) {
  auto revert = look_up<Wow64RevertWow64FsRedirectionFn>(L"kernel32.dll", "Wow64RevertWow64FsRedirection");
  return revert && revert(saved_state) != 0;
}

void disable_key_reflection(HKEY key) {
  auto disable = look_up<ReflectionKeyFn>(L"advapi32.dll", "RegDisableReflectionKey");
  if (disable) disable(key);
}

void enable_key_reflection(HKEY key) {
  auto enable = look_up<ReflectionKeyFn>(L"advapi32.dll", "RegEnableReflectionKey");
  if (enable) enable(key);
}
