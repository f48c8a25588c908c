// The Windows functions that the registry reads call, reached through one table. The
// program never changes it: it holds the real functions. Tests put counting wrappers in
// it (the wide forms: key and value names are GBK turned into UTF-16 with code page
// 936, see win/gbk_wide.h), to see which keys were opened and closed, with which access, and which entry
// points were looked up, and to make one function answer differently (another native
// architecture, a failed switch of redirection).
#pragma once

#include <windows.h>

struct RegistryCalls {
  decltype(&RegOpenKeyExW) open_key;
  decltype(&RegQueryValueExW) query_value;
  decltype(&RegCloseKey) close_key;
  decltype(&GetNativeSystemInfo) get_native_system_info;
  decltype(&GetModuleHandleW) get_module_handle;
  decltype(&GetProcAddress) get_proc_address;
};

extern RegistryCalls registry_calls;
