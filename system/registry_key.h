// The one owner of an open registry key, and the one place where a key is opened, made,
// read, written, enumerated or deleted: every call goes through the registry's call table
// (system/registry_calls.h), so that a test that swaps the table sees, and can make fail,
// whatever any room does to the registry. Key and value names are GBK turned into UTF-16
// with code page 936 named (win/gbk_wide.h), or wide names the program itself spells.
//
// It also owns where Windows' list of installed programs lies: the Uninstall key's path
// and the choice between the machine's hive and the user's.
#pragma once

#include <stdint.h>
#include <windows.h>

#include "text/byte_string.h"
#include "text/text.h"
#include "win/scoped_handle.h"
#include "win/wide_path.h"

// The predefined root keys by their fixed codes.
enum class RegistryRoot : int32_t {
  classes_root = 1,
  current_config = 2,
  current_user = 3,
  local_machine = 4,
  users = 5,
};

// KEY_WOW64_64KEY on 64-bit Windows (the architecture asked afresh), nothing on 32-bit:
// a 32-bit program otherwise sees and writes the 32-bit view (Wow6432Node), where the
// entries of 64-bit programs are missing and our own would be hidden from our reads.
REGSAM native_view_access();

// Closes through the call table, as every other registry call goes.
struct RegistryKeyTraits {
  using Value = HKEY;
  static Value invalid() { return nullptr; }
  static void close(Value key);
};
extern template class ScopedResource<RegistryKeyTraits>;

class RegistryKey {
 public:
  RegistryKey() = default;
  RegistryKey(RegistryKey&&) = default;
  RegistryKey& operator=(RegistryKey&&) = default;

  // Opens `path` below `root` with `access`; ERROR_SUCCESS or the Windows error code (an
  // unknown root opens nothing and gives ERROR_INVALID_HANDLE).
  LONG open(RegistryRoot root, const WidePath& path, REGSAM access);
  // Opens `path`, making it (and the keys above it) when missing; `*made` tells which.
  LONG create(RegistryRoot root, const WidePath& path, REGSAM access, bool* made);
  void close() { key_.reset(); }
  bool valid() const { return key_.valid(); }
  // For the WOW64 reflection switches, which take the open key.
  HKEY handle() const { return key_.get(); }

  // The value's data size in bytes (of its wide form); 0 when it cannot be queried. An
  // empty name asks for the key's default value. One query.
  int32_t value_size(const Text& name) const;
  // The value's data, sized by a first query and filled by a second: strings handed on in
  // GBK, terminators and inner NULs kept, as a Chinese system's narrow interface gives
  // them; other types as stored. Empty when the value cannot be queried.
  ByteString read_value(const Text& name) const;
  // A string value as stored, up to its first NUL, kept wide (it may name a file GBK cannot
  // spell), with its type; empty for a value that cannot be queried, for one longer than
  // any command line (32 KiB) and for one of another type than REG_SZ or REG_EXPAND_SZ.
  // A null name asks for the default value.
  WidePath read_wide_string(const wchar_t* name, DWORD* type) const;

  LONG write_text(const wchar_t* name, const Text& value);  // a REG_SZ, from GBK
  LONG write_number(const wchar_t* name, uint32_t value);    // a REG_DWORD

  // The name of the value at `index` (names of up to 255 characters); ERROR_NO_MORE_ITEMS
  // past the last one.
  LONG value_name_at(uint32_t index, WidePath* name) const;
  LONG delete_value(const wchar_t* name);
  // Every value the key holds deleted (at most 4096); the first failed deletion's code.
  LONG delete_every_value();

 private:
  ScopedResource<RegistryKeyTraits> key_;
};

// Deletes the key `path` below `root`, in the native view where Windows has two.
LONG delete_registry_key(RegistryRoot root, const WidePath& path);

// Windows' list of installed programs: the key of `software_name` below
// "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall", without a trailing backslash.
Text uninstall_key_path(const Text& software_name);

// The hives an uninstall entry may lie under, in the order they are tried and read: the
// machine's, which every user's list shows, then the user's own, where the machine's
// cannot be written.
inline constexpr RegistryRoot kUninstallRoots[] = {RegistryRoot::local_machine, RegistryRoot::current_user};
inline RegistryRoot uninstall_root(bool machine_wide) {
  return machine_wide ? RegistryRoot::local_machine : RegistryRoot::current_user;
}
