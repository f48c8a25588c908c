#include "system/registry.h"

#include <windows.h>

#include "win/gbk_wide.h"
#include "system/native_architecture.h"
#include "system/registry_key.h"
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

// The key below `root`, or an invalid key when it does not open.
RegistryKey opened_key(RegistryRoot root, const Text& key_path, REGSAM access) {
  RegistryKey key;
  key.open(root, wide_of_gbk(key_path), access);
  return key;
}

// Key test, or the value's data size greater than zero.
bool value_exists_in(const RegistryKey& key, const Text& value_name) {
  return value_name.empty() || key.value_size(value_name) > 0;
}

}  // namespace

bool registry_value_exists(RegistryRoot root, const Text& path) {
  RegistryPath split = split_registry_path(path);
  if (!is_native_64bit()) {
    RegistryKey key = opened_key(root, split.key_path, access_plain);
    return key.valid() && value_exists_in(key, split.value_name);
  }
  // Redirection is off for the whole read and restored only after the key is closed.
  FsRedirectionOff redirection_off;
  if (!redirection_off.switched_off()) return false;
  RegistryKey key = opened_key(root, split.key_path, access_native_key_test);
  if (!key.valid()) return false;
  if (split.value_name.empty()) return true;
  KeyReflectionOff reflection_off(key.handle());
  return value_exists_in(key, split.value_name);
}

ByteString registry_read_value(RegistryRoot root, const Text& path) {
  RegistryPath split = split_registry_path(path);
  if (!is_native_64bit()) {
    RegistryKey key = opened_key(root, split.key_path, access_plain);
    return key.valid() ? key.read_value(split.value_name) : ByteString();
  }
  FsRedirectionOff redirection_off;
  if (!redirection_off.switched_off()) return ByteString();
  RegistryKey key = opened_key(root, split.key_path, access_native_read);
  if (!key.valid()) return ByteString();
  KeyReflectionOff reflection_off(key.handle());
  return key.read_value(split.value_name);
}

Text registry_read_text(RegistryRoot root, const Text& path) {
  return bytes_as_text(registry_read_value(root, path));
}
