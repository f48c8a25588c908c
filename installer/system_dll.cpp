#include "installer/system_dll.h"

#include "installer/resource_ids.h"
#include "win/scoped_handle.h"
#include "text/text.h"

void load_dlls_from_system_folder_only() {
  // SetDefaultDllDirectories (Windows 8, Vista/7 with the 2011 loader update) also covers
  // the DLLs that system DLLs load later; where it is missing, SetDllDirectoryA("") (XP
  // SP1) at least takes the current folder out of the search, and the helpers that matter
  // are loaded beforehand by full path (load_system_dll). Both are looked up by name, so
  // the program still loads where they do not exist.
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (!kernel) return;
  // Vista with the loader update has the function, but the shell's COM objects (the
  // shortcut's ShellLink among them) have been reported to fail to load after it there.
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  bool vista = GetVersionExA(&version) && version.dwMajorVersion == 6 && version.dwMinorVersion == 0;
  using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
  using SetDllDirectoryFunction = BOOL(WINAPI*)(LPCSTR);
  auto set_default = reinterpret_cast<SetDefaultDllDirectoriesFunction>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  const DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32
  if (!vista && set_default && set_default(kSearchSystem32)) return;
  auto set_directory = reinterpret_cast<SetDllDirectoryFunction>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDllDirectoryA")));
  if (set_directory) set_directory("");
}

HMODULE load_system_dll(const char* name) {
  char folder[MAX_PATH];
  UINT n = GetSystemDirectoryA(folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  return LoadLibraryA(join_text({Text::of_bytes(folder, static_cast<int32_t>(n)), "\\", name}).c_str());
}

HMODULE load_gdiplus() {
  HMODULE gdiplus = load_system_dll("gdiplus.dll");
  return gdiplus ? gdiplus : load_side_by_side_gdiplus(GetModuleHandleA(nullptr));
}

HMODULE load_side_by_side_gdiplus(HMODULE manifest_holder) {
  // Within a context that names the assembly, the loader takes "gdiplus.dll" from the
  // side-by-side store rather than from the search path: a copy beside the installer
  // is not the one loaded.
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(manifest_holder, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  ACTCTXA description = {};
  description.cbSize = sizeof description;
  description.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
  description.lpSource = path;
  description.hModule = manifest_holder;
  description.lpResourceName = MAKEINTRESOURCEA(GDIPLUS_MANIFEST_RESOURCE_ID);
  ScopedActivationContext context(CreateActCtxA(&description));
  if (!context.valid()) return nullptr;
  ULONG_PTR cookie = 0;
  if (!ActivateActCtx(context.get(), &cookie)) return nullptr;
  HMODULE gdiplus = LoadLibraryA("gdiplus.dll");
  DeactivateActCtx(0, cookie);
  return gdiplus;
}
