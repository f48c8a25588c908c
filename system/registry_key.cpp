/*
 * Keeps one registry key handle open at a time and sends every open, make, query, write,
 * enumeration and delete through the registry_calls table; the handle is also closed through that
 * table. open and create first drop any key already held, then map the root code to a predefined
 * HKEY. Text names and values are converted from GBK to UTF-16 on the way in, and string data from
 * UTF-16 back to GBK on the way out. The wide-name methods skip that conversion.
 */
#include "system/registry_key.h"

#include "system/native_architecture.h"
#include "system/registry_calls.h"
#include "win/gbk_wide.h"

namespace {

// The trailing backslash lets uninstall_key_path append the name directly, so "Foo" gives
// "...\Uninstall\Foo".
const char kUninstallKeyPath[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

HKEY root_key(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::classes_root: return HKEY_CLASSES_ROOT;
    case RegistryRoot::current_config: return HKEY_CURRENT_CONFIG;
    case RegistryRoot::current_user: return HKEY_CURRENT_USER;
    case RegistryRoot::local_machine: return HKEY_LOCAL_MACHINE;
    case RegistryRoot::users: return HKEY_USERS;
  }
  // Only a value outside the five enumerators gets here, and callers turn the null into
  // ERROR_INVALID_HANDLE.
  return nullptr;  // an unknown code opens nothing
}

// An empty value name asks for the key's default value.
const wchar_t* value_name_or_null(const WidePath& value_name) {
  return value_name.empty() ? nullptr : value_name.c_str();
}

// REG_MULTI_SZ counts as a string, so read_value converts its whole buffer to GBK, inner NULs
// included.
bool is_string_type(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

}  // namespace

void RegistryKeyTraits::close(HKEY key) { registry_calls.close_key(key); }
template class ScopedResource<RegistryKeyTraits>;

REGSAM native_view_access() { return is_native_64bit() ? KEY_WOW64_64KEY : 0; }

LONG RegistryKey::open(RegistryRoot root, const WidePath& path, REGSAM access) {
  // The held key is dropped first, so a failed open leaves the object invalid rather than still
  // holding the old key.
  key_.reset();
  const HKEY parent = root_key(root);
  if (!parent) return ERROR_INVALID_HANDLE;
  HKEY opened = nullptr;
  const LONG error = registry_calls.open_key(parent, path.c_str(), 0, access, &opened);
  if (error == ERROR_SUCCESS) key_.reset(opened);
  return error;
}

LONG RegistryKey::create(RegistryRoot root, const WidePath& path, REGSAM access, bool* made) {
  key_.reset();
  *made = false;
  const HKEY parent = root_key(root);
  if (!parent) return ERROR_INVALID_HANDLE;
  HKEY opened = nullptr;
  DWORD disposition = 0;
  // The disposition tells REG_CREATED_NEW_KEY from an existing key, so *made is true only when
  // this call made the key.
  const LONG error = registry_calls.create_key(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                               nullptr, &opened, &disposition);
  if (error != ERROR_SUCCESS) return error;
  key_.reset(opened);
  *made = disposition == REG_CREATED_NEW_KEY;
  return ERROR_SUCCESS;
}

int32_t RegistryKey::value_size(const Text& name) const {
  DWORD size = 0;
  const WidePath wide_name = wide_of_gbk(name);
  if (registry_calls.query_value(key_.get(), value_name_or_null(wide_name), nullptr, nullptr, nullptr, &size) !=
      ERROR_SUCCESS) {
    // Every failure, including a missing key or value, becomes 0, the same result as a value of
    // empty data.
    return 0;
  }
  return static_cast<int32_t>(size);
}

// Should the second query fail (the value grew in between), the zero-filled buffer of the
// first size is the answer.
ByteString RegistryKey::read_value(const Text& name) const {
  DWORD size = 0;
  DWORD type = REG_NONE;
  const WidePath wide_name = wide_of_gbk(name);
  const wchar_t* value = value_name_or_null(wide_name);
  if (registry_calls.query_value(key_.get(), value, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
    return ByteString();
  }
  // The buffer is zero-filled, so any bytes the second query leaves unwritten read as zero.
  ByteString data = zero_bytes(static_cast<int32_t>(size));
  registry_calls.query_value(key_.get(), value, nullptr, &type, data.writable_data(), &size);
  if (!is_string_type(type)) return data;
  // Halving the byte count gives wchar_t units: 10 bytes of REG_SZ become 5 wide characters, which
  // are then converted to GBK.
  return gbk_bytes_of_wide(reinterpret_cast<const wchar_t*>(data.data()), data.size() / 2);
}

WidePath RegistryKey::read_wide_string(const wchar_t* name, DWORD* type) const {
  DWORD size = 0;
  *type = REG_NONE;
  if (registry_calls.query_value(key_.get(), name, nullptr, type, nullptr, &size) != ERROR_SUCCESS) return WidePath();
  const DWORD kLongest = 32768;
  // The size is in bytes, so the 32768 limit allows 16384 wide characters.
  if ((*type != REG_SZ && *type != REG_EXPAND_SZ) || size == 0 || size > kLongest) return WidePath();
  // Room for a terminator the stored string may lack.
  ByteString data = zero_bytes(static_cast<int32_t>(size + sizeof(wchar_t)));
  // The call is passed the first query's size, which is one wchar_t less than the buffer, so the
  // last wchar_t stays zero.
  if (registry_calls.query_value(key_.get(), name, nullptr, type, data.writable_data(), &size) != ERROR_SUCCESS)
    return WidePath();
  // wide_of_chars stops at the first NUL, and the zero wchar_t after the data makes sure there is
  // one inside the buffer.
  return wide_of_chars(reinterpret_cast<const wchar_t*>(data.data()));
}

LONG RegistryKey::write_text(const wchar_t* name, const Text& value) {
  const WidePath wide = wide_of_gbk(value);
  // The byte count includes the terminator, so "ab" is stored as (2 + 1) * 2 = 6 bytes.
  return registry_calls.set_value(key_.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                                  static_cast<DWORD>((wide.length() + 1) * sizeof(wchar_t)));
}

LONG RegistryKey::write_number(const wchar_t* name, uint32_t value) {
  const DWORD number = value;
  return registry_calls.set_value(key_.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                                  sizeof number);
}

LONG RegistryKey::value_name_at(uint32_t index, WidePath* name) const {
  wchar_t chars[256];
  // The length goes in as the buffer's 256 characters and comes back as the name's length without
  // the terminator.
  DWORD length = sizeof chars / sizeof chars[0];
  const LONG error = registry_calls.enum_value(key_.get(), index, chars, &length, nullptr, nullptr, nullptr, nullptr);
  *name = error == ERROR_SUCCESS ? WidePath(chars, static_cast<int32_t>(length)) : WidePath();
  return error;
}

LONG RegistryKey::delete_value(const wchar_t* name) { return registry_calls.delete_value(key_.get(), name); }

LONG RegistryKey::delete_every_value() {
  // Value 0 again and again: each deletion moves the next value to the front.
  WidePath name;
  // The loop runs at most 4096 rounds. Any value_name_at failure ends it with ERROR_SUCCESS,
  // including ERROR_NO_MORE_ITEMS on an empty key.
  for (int left = 4096; left > 0 && value_name_at(0, &name) == ERROR_SUCCESS; --left) {
    if (const LONG error = delete_value(name.c_str()); error != ERROR_SUCCESS) return error;
  }
  return ERROR_SUCCESS;
}

// RegDeleteKeyExW (which takes the view) is missing on XP; there, a 32-bit Windows, the
// plain call has only the one view to delete from.
LONG delete_registry_key(RegistryRoot root, const WidePath& path) {
  const HKEY parent = root_key(root);
  if (!parent) return ERROR_INVALID_HANDLE;
  using DeleteKeyEx = LONG(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);
  const HMODULE advapi = registry_calls.get_module_handle(L"advapi32.dll");
  const auto delete_key_ex =
      advapi ? reinterpret_cast<DeleteKeyEx>(
                   reinterpret_cast<void*>(registry_calls.get_proc_address(advapi, "RegDeleteKeyExW")))
             : nullptr;
  // The 64-bit view is named only on native 64-bit Windows. Without the entry point, the plain
  // delete runs.
  if (delete_key_ex && is_native_64bit()) return delete_key_ex(parent, path.c_str(), KEY_WOW64_64KEY, 0);
  return registry_calls.delete_key(parent, path.c_str());
}

Text uninstall_key_path(const Text& software_name) { return join_text({kUninstallKeyPath, software_name}); }
