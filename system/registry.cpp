#include "system/registry.h"

#include <windows.h>

#include "win/gbk_wide.h"
#include "win/scoped_handle.h"
#include "system/native_architecture.h"
#include "system/registry_calls.h"
#include "system/registry_path.h"
#include "system/wow64_switches.h"

namespace {

// KEY_QUERY_VALUE | KEY_READ (the same as KEY_READ) on 32-bit Windows; on 64-bit the
// key test adds KEY_WOW64_64KEY to that, the value read asks for KEY_QUERY_VALUE alone
// in the native view.
constexpr REGSAM access_plain = KEY_QUERY_VALUE | KEY_READ;
constexpr REGSAM access_native_key_test = KEY_QUERY_VALUE | KEY_WOW64_64KEY | KEY_READ;
constexpr REGSAM access_native_read = KEY_QUERY_VALUE | KEY_WOW64_64KEY;
static_assert(access_plain == 0x20019 && access_native_key_test == 0x20119 && access_native_read == 0x101,
              "access masks");

struct RegistryKeyTraits {
  using Value = HKEY;
  static Value invalid() { return nullptr; }
  static void close(Value key) { registry_calls.close_key(key); }
};
using ScopedRegistryKey = ScopedResource<RegistryKeyTraits>;

HKEY root_key(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::classes_root: return HKEY_CLASSES_ROOT;
    case RegistryRoot::current_config: return HKEY_CURRENT_CONFIG;
    case RegistryRoot::current_user: return HKEY_CURRENT_USER;
    case RegistryRoot::local_machine: return HKEY_LOCAL_MACHINE;
    case RegistryRoot::users: return HKEY_USERS;
  }
  return nullptr;  // an unknown code opens nothing
}

ScopedRegistryKey open_key(RegistryRoot root, const Text& key_path, REGSAM access) {
  HKEY key = nullptr;
  HKEY parent = root_key(root);
  if (!parent || registry_calls.open_key(parent, wide_of_gbk(key_path).c_str(), 0, access, &key) != ERROR_SUCCESS) {
    return ScopedRegistryKey();
  }
  return ScopedRegistryKey(key);
}

// An empty value name asks for the key's default value.
const wchar_t* value_name_or_null(const WidePath& value_name) {
  return value_name.empty() ? nullptr : value_name.c_str();
}

// The value's data size in bytes (of its wide form); 0 when it cannot be queried.
int32_t value_size(HKEY key, const Text& value_name) {
  DWORD size = 0;
  const WidePath name = wide_of_gbk(value_name);
  if (registry_calls.query_value(key, value_name_or_null(name), nullptr, nullptr, nullptr, &size) !=
      ERROR_SUCCESS) {
    return 0;
  }
  return static_cast<int32_t>(size);
}

// Key test, or the value's data size greater than zero.
bool value_exists_in(HKEY key, const Text& value_name) {
  return value_name.empty() || value_size(key, value_name) > 0;
}

bool is_string_type(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// The value's data: sized by a first query, filled by a second. Should the second fail
// (the value grew in between), the zero-filled buffer of the first size is the answer.
// The wide interface gives strings in UTF-16; they are handed on in GBK (code page 936,
// terminators and inner NULs kept), as the package's texts are, so the bytes are those
// a Chinese system's narrow interface gives. Other types come as they are stored.
ByteString read_value_in(HKEY key, const Text& value_name) {
  DWORD size = 0;
  DWORD type = REG_NONE;
  const WidePath wide_name = wide_of_gbk(value_name);
  const wchar_t* name = value_name_or_null(wide_name);
  if (registry_calls.query_value(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
    return ByteString();
  }
  ByteString data = zero_bytes(static_cast<int32_t>(size));
  registry_calls.query_value(key, name, nullptr, &type, data.writable_data(), &size);
  if (!is_string_type(type)) return data;
  return gbk_bytes_of_wide(reinterpret_cast<const wchar_t*>(data.data()), data.size() / 2);
}

}  // namespace

bool registry_value_exists(RegistryRoot root, const Text& path) {
  RegistryPath split = split_registry_path(path);
  if (!is_native_64bit()) {
    ScopedRegistryKey key = open_key(root, split.key_path, access_plain);
    return key.valid() && value_exists_in(key.get(), split.value_name);
  }
  // Redirection is off for the whole read and restored only after the key is closed.
  FsRedirectionOff redirection_off;
  if (!redirection_off.switched_off()) return false;
  ScopedRegistryKey key = open_key(root, split.key_path, access_native_key_test);
  if (!key.valid()) return false;
  if (split.value_name.empty()) return true;
  KeyReflectionOff reflection_off(key.get());
  return value_exists_in(key.get(), split.value_name);
}

ByteString registry_read_value(RegistryRoot root, const Text& path) {
  RegistryPath split = split_registry_path(path);
  if (!is_native_64bit()) {
    ScopedRegistryKey key = open_key(root, split.key_path, access_plain);
    return key.valid() ? read_value_in(key.get(), split.value_name) : ByteString();
  }
  FsRedirectionOff redirection_off;
  if (!redirection_off.switched_off()) return ByteString();
  ScopedRegistryKey key = open_key(root, split.key_path, access_native_read);
  if (!key.valid()) return ByteString();
  KeyReflectionOff reflection_off(key.get());
  return read_value_in(key.get(), split.value_name);
}

Text registry_read_text(RegistryRoot root, const Text& path) {
  return bytes_as_text(registry_read_value(root, path));
}
