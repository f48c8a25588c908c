// The product's entry in Windows' list of installed programs: its key (where it lies, and
// which hives are tried, is system/registry_key.h's to say) in the native view, the view
// the proposal of an earlier install folder reads, so that it finds our own entries.
#pragma once

#include <stdint.h>

#include "system/registry_key.h"
#include "text/text.h"
#include "win/wide_path.h"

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

// The entry's key, open for writing. It is chosen (and made, when missing) before the
// install record is written, so that the record can say where it lies.
class UninstallEntryKey {
 public:
  UninstallEntryKey() = default;
  UninstallEntryKey(const UninstallEntryKey&) = delete;
  UninstallEntryKey& operator=(const UninstallEntryKey&) = delete;

  // Opens or makes the key in the first hive of kUninstallRoots that lets it be written;
  // 0 or the Windows error code of the last hive tried.
  int32_t open(const Text& software_name);
  bool machine_wide() const { return machine_wide_; }

  // Takes away every value the key holds (what an earlier product of that name left,
  // SystemComponent or WindowsInstaller among them), then writes the entry's.
  int32_t write_fresh(const UninstallEntry& entry);

  // Deletes the key again when open() made it: the registration stopped before the entry
  // was written, and an empty key is nobody's.
  void remove_if_made();

 private:
  RegistryKey key_;
  RegistryRoot root_ = RegistryRoot::local_machine;
  WidePath path_;
  bool machine_wide_ = false;
  bool made_ = false;
};

enum class EntryRemoval { removed, absent, not_ours, failed };

// Deletes the entry under the root the record names, and only while its UninstallString
// names the file `uninstaller`: an entry that a later installation elsewhere took over is
// that installation's.
EntryRemoval delete_uninstall_entry_if_ours(const Text& software_name, bool machine_wide, const WidePath& uninstaller);
