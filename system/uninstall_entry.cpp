#include "system/uninstall_entry.h"

#include "system/native_architecture.h"
#include "system/path_compare.h"
#include "system/registry_calls.h"
#include "win/gbk_wide.h"

namespace {

// The native view: a 32-bit program on 64-bit Windows otherwise writes below
// Wow6432Node, where the 64-bit list shows it but our own proposal does not look.
REGSAM view() { return is_native_64bit() ? KEY_WOW64_64KEY : 0; }

LONG set_text(HKEY key, const wchar_t* name, const Text& value) {
  const WidePath wide = wide_of_gbk(value);
  return registry_calls.set_value(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                                  static_cast<DWORD>((wide.length() + 1) * sizeof(wchar_t)));
}

LONG set_number(HKEY key, const wchar_t* name, DWORD value) {
  return registry_calls.set_value(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

WidePath key_path(const Text& software_name) { return wide_of_gbk(join_text({kUninstallKeyPath, software_name})); }

// RegDeleteKeyExW (which takes the view) is missing on XP; there, a 32-bit Windows, the
// plain call has only the one view to delete from.
LONG delete_key(HKEY root, const WidePath& path) {
  using DeleteKeyEx = LONG(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);
  const HMODULE advapi = registry_calls.get_module_handle(L"advapi32.dll");
  const auto delete_key_ex =
      advapi ? reinterpret_cast<DeleteKeyEx>(
                   reinterpret_cast<void*>(registry_calls.get_proc_address(advapi, "RegDeleteKeyExW")))
             : nullptr;
  if (delete_key_ex && is_native_64bit()) return delete_key_ex(root, path.c_str(), KEY_WOW64_64KEY, 0);
  return registry_calls.delete_key(root, path.c_str());
}

// The UninstallString of an open key, as written (a REG_SZ); empty when there is none.
WidePath uninstall_string_of(HKEY key) {
  wchar_t data[1024];
  DWORD size = sizeof data - sizeof(wchar_t), type = 0;
  if (registry_calls.query_value(key, L"UninstallString", nullptr, &type, reinterpret_cast<BYTE*>(data), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ)
    return WidePath();
  data[size / sizeof(wchar_t)] = L'\0';
  return wide_of_chars(data);
}

}  // namespace

int32_t UninstallEntryKey::open(const Text& software_name) {
  path_ = key_path(software_name);
  LONG error = ERROR_SUCCESS;
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    HKEY opened = nullptr;
    DWORD disposition = 0;
    error = registry_calls.create_key(root, path_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      KEY_SET_VALUE | KEY_QUERY_VALUE | view(), nullptr, &opened, &disposition);
    if (error == ERROR_SUCCESS) {
      key_.reset(opened);
      root_ = root;
      machine_wide_ = root == HKEY_LOCAL_MACHINE;
      made_ = disposition == REG_CREATED_NEW_KEY;
      return 0;
    }
  }
  return static_cast<int32_t>(error);
}

int32_t UninstallEntryKey::write_fresh(const UninstallEntry& e) {
  HKEY key = key_.get();
  // Value 0 again and again: each deletion moves the next value to the front.
  wchar_t name[256];
  for (int left = 4096; left > 0; --left) {
    DWORD length = sizeof name / sizeof name[0];
    if (registry_calls.enum_value(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    if (LONG error = registry_calls.delete_value(key, name); error != ERROR_SUCCESS) return error;
  }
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
  LONG error = ERROR_SUCCESS;
  for (const Named& t : texts) {
    if (t.optional && t.value->empty()) continue;
    if ((error = set_text(key, t.name, *t.value)) != ERROR_SUCCESS) return error;
  }
  if ((error = set_number(key, L"EstimatedSize", e.estimated_size_kib)) != ERROR_SUCCESS) return error;
  if ((error = set_number(key, L"NoModify", 1)) != ERROR_SUCCESS) return error;
  return set_number(key, L"NoRepair", 1);
}

void UninstallEntryKey::remove_if_made() {
  if (!made_ || !root_) return;
  key_.reset();
  delete_key(root_, path_);
  made_ = false;
}

EntryRemoval delete_uninstall_entry_if_ours(const Text& software_name, bool machine_wide, const WidePath& uninstaller) {
  const HKEY root = machine_wide ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  const WidePath path = key_path(software_name);
  HKEY opened = nullptr;
  const LONG error = registry_calls.open_key(root, path.c_str(), 0, KEY_QUERY_VALUE | view(), &opened);
  if (error == ERROR_FILE_NOT_FOUND) return EntryRemoval::absent;
  if (error != ERROR_SUCCESS) return EntryRemoval::failed;
  ScopedRegKey key(opened);
  // Our own entries hold the path in double quotes; one without them is compared as it is.
  WidePath command = uninstall_string_of(key.get());
  if (command.length() >= 2 && command.c_str()[0] == L'"' && command.c_str()[command.length() - 1] == L'"')
    command = WidePath(command.c_str() + 1, command.length() - 2);
  if (!same_file(command, uninstaller)) return EntryRemoval::not_ours;
  key.reset();
  const LONG deleted = delete_key(root, path);
  if (deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND) return EntryRemoval::removed;
  return EntryRemoval::failed;
}
