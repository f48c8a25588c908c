// The product's entry in Windows' list of installed programs: the key
// "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\" + software name, under
// HKEY_LOCAL_MACHINE in the native view (the view the proposal of an earlier install folder
// reads, so that it finds our own entries), or under HKEY_CURRENT_USER where the
// machine-wide key cannot be written.
#pragma once

#include <stdint.h>

#include "text/text.h"

inline constexpr char kUninstallKeyPath[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

struct UninstallEntry {
  Text display_name;
  Text display_version;  // each of these three left out when empty
  Text publisher;
  Text url_info_about;
  Text display_icon;
  Text uninstall_string;  // the uninstaller's full path in double quotes
  Text quiet_uninstall_string;
  Text install_location;
  uint32_t estimated_size_kib = 0;
};

struct EntryWriting {
  int32_t error = 0;            // 0, or the Windows error code of the machine-wide and then the user's key
  bool machine_wide = false;    // written under HKEY_LOCAL_MACHINE
};

EntryWriting write_uninstall_entry(const Text& software_name, const UninstallEntry& entry);

// Deletes the entry, machine-wide and the user's; true when none is left.
bool delete_uninstall_entry(const Text& software_name);
