#include "installer/base/system_dll.h"

#include "installer/base/resource_ids.h"
#include "win/scoped_handle.h"
#include "win/wide_path.h"

void load_dlls_from_system_folder_only() {
  // SetDefaultDllDirectories (Windows 8, Vista/7 with the 2011 loader update) also covers
  // the DLLs that system DLLs load later; where it is missing, SetDllDirectoryW(L"") (XP
  // SP1) at least takes the current folder out of the search, and the helpers that matter
  // are loaded beforehand by full path (load_system_dll). Both are looked up by name, so
  // the program still loads where they do not exist.
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (!kernel) return;
  // Vista with the loader update has the function, but the shell's COM objects (the
  // shortcut's ShellLink among them) have been reported to fail to load after it there.
  OSVERSIONINFOW version = {};
  version.dwOSVersionInfoSize = sizeof version;
  bool vista = GetVersionExW(&version) && version.dwMajorVersion == 6 && version.dwMinorVersion == 0;
  using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
  using SetDllDirectoryFunction = BOOL(WINAPI*)(LPCWSTR);
  auto set_default = reinterpret_cast<SetDefaultDllDirectoriesFunction>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  const DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32
  if (!vista && set_default && set_default(kSearchSystem32)) return;
  auto set_directory = reinterpret_cast<SetDllDirectoryFunction>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDllDirectoryW")));
  if (set_directory) set_directory(L"");
}

HMODULE load_system_dll(const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  return LoadLibraryW(with_suffix(with_suffix(WidePath(folder, static_cast<int32_t>(n)), L"\\"), name).c_str());
}

HMODULE load_gdiplus() {
  HMODULE gdiplus = load_system_dll(L"gdiplus.dll");
  return gdiplus ? gdiplus : load_side_by_side_gdiplus(GetModuleHandleW(nullptr));
}

HMODULE load_side_by_side_gdiplus(HMODULE manifest_holder) {
  // Within a context that names the assembly, the loader takes "gdiplus.dll" from the
  // side-by-side store rather than from the search path: a copy beside the installer
  // is not the one loaded.
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(manifest_holder, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  ACTCTXW description = {};
  description.cbSize = sizeof description;
  description.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
  description.lpSource = path;
  description.hModule = manifest_holder;
  description.lpResourceName = MAKEINTRESOURCEW(GDIPLUS_MANIFEST_RESOURCE_ID);
  ScopedActivationContext context(CreateActCtxW(&description));
  if (!context.valid()) return nullptr;
  ULONG_PTR cookie = 0;
  if (!ActivateActCtx(context.get(), &cookie)) return nullptr;
  HMODULE gdiplus = LoadLibraryW(L"gdiplus.dll");
  DeactivateActCtx(0, cookie);
  return gdiplus;
}
