// The Windows functions through which every registry key is opened, read, written and
// deleted (by the one key owner, system/registry_key.h), reached through one table. The
// program never changes it: it holds the real functions. Tests put counting wrappers in
// it (the wide forms: key and value names are GBK turned into UTF-16 with code page 936,
// see win/gbk_wide.h), to see which keys were opened and closed, with which access, and
// which entry points were looked up, to make one function answer differently (another
// native architecture, a failed switch of redirection), and to make a write or a deletion
// fail.
#pragma once

#include <windows.h>

struct RegistryCalls {
  decltype(&RegOpenKeyExW) open_key;
  decltype(&RegQueryValueExW) query_value;
  decltype(&RegCloseKey) close_key;
  decltype(&GetNativeSystemInfo) get_native_system_info;
  decltype(&GetModuleHandleW) get_module_handle;
  decltype(&GetProcAddress) get_proc_address;
  decltype(&RegCreateKeyExW) create_key;
  decltype(&RegSetValueExW) set_value;
  decltype(&RegEnumValueW) enum_value;
  decltype(&RegDeleteValueW) delete_value;
  decltype(&RegDeleteKeyW) delete_key;  // RegDeleteKeyExW, where there is one, is looked up
};

extern RegistryCalls registry_calls;
