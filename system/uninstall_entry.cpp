/*
 * Writes and removes the product's entry in the Windows list of installed programs.
 * UninstallEntryKey::open opens or makes the key in the first writable hive of kUninstallRoots,
 * and records the root, the path and whether it made the key. write_fresh replaces every value,
 * and remove_if_made deletes a key that open made. delete_uninstall_entry_if_ours stands apart: it
 * opens the key read-only and deletes it only when UninstallString names the given uninstaller.
 */
#include "system/uninstall_entry.h"

#include "system/path_compare.h"
#include "win/gbk_wide.h"

namespace {

WidePath key_path(const Text& software_name) { return wide_of_gbk(uninstall_key_path(software_name)); }

}  // namespace

int32_t UninstallEntryKey::open(const Text& software_name) {
  path_ = key_path(software_name);
  LONG error = ERROR_SUCCESS;
  // A failure in the machine hive falls through to the user's hive, and the last hive's error is
  // returned.
  for (RegistryRoot root : kUninstallRoots) {
    bool made = false;
    // native_view_access makes a 32-bit build write the 64-bit view on 64-bit Windows.
    error = key_.create(root, path_, KEY_SET_VALUE | KEY_QUERY_VALUE | native_view_access(), &made);
    if (error == ERROR_SUCCESS) {
      root_ = root;
      machine_wide_ = root == uninstall_root(true);
      made_ = made;
      return 0;
    }
  }
  return static_cast<int32_t>(error);
}

int32_t UninstallEntryKey::write_fresh(const UninstallEntry& e) {
  // A failure while clearing stops here, before any new value is written.
  if (const LONG error = key_.delete_every_value(); error != ERROR_SUCCESS) return error;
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
    // Only the three optional fields are skipped when empty; the required ones are written even
    // when empty.
    if (t.optional && t.value->empty()) continue;
    if ((error = key_.write_text(t.name, *t.value)) != ERROR_SUCCESS) return error;
  }
  if ((error = key_.write_number(L"EstimatedSize", e.estimated_size_kib)) != ERROR_SUCCESS) return error;
  if ((error = key_.write_number(L"NoModify", 1)) != ERROR_SUCCESS) return error;
  return key_.write_number(L"NoRepair", 1);
}

void UninstallEntryKey::remove_if_made() {
  if (!made_) return;
  key_.close();
  delete_registry_key(root_, path_);
  // The flag is cleared whatever the deletion returned, so a second call does nothing.
  made_ = false;
}

EntryRemoval delete_uninstall_entry_if_ours(const Text& software_name, bool machine_wide, const WidePath& uninstaller) {
  const RegistryRoot root = uninstall_root(machine_wide);
  const WidePath path = key_path(software_name);
  RegistryKey key;
  const LONG error = key.open(root, path, KEY_QUERY_VALUE | native_view_access());
  // A missing key counts as absent, not failed, so uninstalling twice reports no error.
  if (error == ERROR_FILE_NOT_FOUND) return EntryRemoval::absent;
  if (error != ERROR_SUCCESS) return EntryRemoval::failed;
  // Our own entries hold the path in double quotes; one without them is compared as it is.
  DWORD type = REG_NONE;
  WidePath command = key.read_wide_string(L"UninstallString", &type);
  // A REG_EXPAND_SZ command is dropped and compared as empty, so such an entry counts as not ours.
  if (type != REG_SZ) command = WidePath();
  if (command.length() >= 2 && command.c_str()[0] == L'"' && command.c_str()[command.length() - 1] == L'"')
    command = WidePath(command.c_str() + 1, command.length() - 2);
  if (!same_file(command, uninstaller)) return EntryRemoval::not_ours;
  key.close();
  const LONG deleted = delete_registry_key(root, path);
  // A key that is already gone when the delete runs counts as removed.
  if (deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND) return EntryRemoval::removed;
  return EntryRemoval::failed;
}
