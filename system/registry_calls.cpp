#include "system/registry_calls.h"

RegistryCalls registry_calls = {
    RegOpenKeyExA, RegQueryValueExA, RegCloseKey, GetNativeSystemInfo, GetModuleHandleA, GetProcAddress,
};
