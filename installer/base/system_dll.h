// Loading DLLs of the system folder only. Installers run from download folders, where a
// web page can leave a DLL named like a system one beside them.
#pragma once

#include <windows.h>

// Makes the system folder the only place DLLs are loaded from by name, where Windows
// allows it; to be called before anything loads a DLL.
void load_dlls_from_system_folder_only();

// Loads `name` (a file name such as "uxtheme.dll") from the system folder by its full
// path; null when it is not there. A DLL already loaded this way is the one the loader
// hands out when a system DLL later asks for the same name, whatever search path it uses.
HMODULE load_system_dll(const wchar_t* name);

// GDI+ from the system folder, or where Windows XP keeps it, side by side: through an
// activation context made from the manifest resource GDIPLUS_MANIFEST_RESOURCE_ID of
// this program. Null when neither is there.
HMODULE load_gdiplus();
// The side-by-side way alone, with the manifest resource of `manifest_holder`.
HMODULE load_side_by_side_gdiplus(HMODULE manifest_holder);
