#include "system/uninstall_entry.h"

#include <windows.h>

#include "system/native_architecture.h"
#include "win/gbk_wide.h"
#include "win/scoped_handle.h"

namespace {

// The native view: a 32-bit program on 64-bit Windows otherwise writes below
// Wow6432Node, where the 64-bit list shows it but our own proposal does not look.
REGSAM view() { return is_native_64bit() ? KEY_WOW64_64KEY : 0; }

LONG set_text(HKEY key, const wchar_t* name, const Text& value) {
  const WidePath wide = wide_of_gbk(value);
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                        static_cast<DWORD>((wide.length() + 1) * sizeof(wchar_t)));
}

LONG set_number(HKEY key, const wchar_t* name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

LONG write_under(HKEY root, const WidePath& path, const UninstallEntry& e) {
  HKEY opened = nullptr;
  LONG error = RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE | view(),
                               nullptr, &opened, nullptr);
  if (error != ERROR_SUCCESS) return error;
  ScopedRegKey key(opened);
  struct Named {
    const wchar_t* name;
    const Text* value;
    bool optional;
  };
  const Named texts[] = {
      {L"DisplayName", &e.display_name, false},       {L"DisplayVersion", &e.display_version, true},
      {L"Publisher", &e.publisher, true},             {L"URLInfoAbout", &e.url_info_about, true},
      {L"DisplayIcon", &e.display_icon, false},       {L"UninstallString", &e.uninstall_string, false},
      {L"QuietUninstallString", &e.quiet_uninstall_string, false},
      {L"InstallLocation", &e.install_location, false},
  };
  for (const Named& t : texts) {
    if (t.optional && t.value->empty()) continue;
    if ((error = set_text(key.get(), t.name, *t.value)) != ERROR_SUCCESS) return error;
  }
  if ((error = set_number(key.get(), L"EstimatedSize", e.estimated_size_kib)) != ERROR_SUCCESS) return error;
  if ((error = set_number(key.get(), L"NoModify", 1)) != ERROR_SUCCESS) return error;
  return set_number(key.get(), L"NoRepair", 1);
}

WidePath key_path(const Text& software_name) { return wide_of_gbk(join_text({kUninstallKeyPath, software_name})); }

// RegDeleteKeyExW (which takes the view) is missing on XP; there, a 32-bit Windows, the
// plain call has only the one view to delete from.
LONG delete_key(HKEY root, const WidePath& path) {
  using DeleteKeyEx = LONG(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);
  const HMODULE advapi = GetModuleHandleW(L"advapi32.dll");
  const auto delete_key_ex =
      advapi ? reinterpret_cast<DeleteKeyEx>(reinterpret_cast<void*>(GetProcAddress(advapi, "RegDeleteKeyExW")))
             : nullptr;
  if (delete_key_ex && is_native_64bit()) return delete_key_ex(root, path.c_str(), KEY_WOW64_64KEY, 0);
  return RegDeleteKeyW(root, path.c_str());
}

}  // namespace

EntryWriting write_uninstall_entry(const Text& software_name, const UninstallEntry& entry) {
  const WidePath path = key_path(software_name);
  EntryWriting writing;
  LONG error = write_under(HKEY_LOCAL_MACHINE, path, entry);
  if (error == ERROR_SUCCESS) {
    writing.machine_wide = true;
    return writing;
  }
  error = write_under(HKEY_CURRENT_USER, path, entry);
  writing.error = static_cast<int32_t>(error);
  return writing;
}

bool delete_uninstall_entry(const Text& software_name) {
  const WidePath path = key_path(software_name);
  bool gone = true;
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    const LONG error = delete_key(root, path);
    if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) gone = false;
  }
  return gone;
}
