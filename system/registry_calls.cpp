/*
 * Holds the real Windows functions, in the order of the struct's members.
 */
#include "system/registry_calls.h"

RegistryCalls registry_calls = {
    RegOpenKeyExW,  RegQueryValueExW, RegCloseKey,     GetNativeSystemInfo, GetModuleHandleW, GetProcAddress,
    RegCreateKeyExW, RegSetValueExW,  RegEnumValueW,   RegDeleteValueW,     RegDeleteKeyW,
};
