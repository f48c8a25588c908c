// After a successful extraction: the uninstaller (this program's image without its
// package), the install record beside it, and the entry in Windows' list of installed
// programs, each written only after the one before it, so that an entry never names an
// uninstaller or a record that is not there. The record is read back before the
// registration counts as done.
//
// One product, one record: a record of another software name is never merged, overwritten
// or taken over. An earlier installation of the same software into the same folder is:
// what it left and is still there stays listed, so that one uninstall takes off both.
#pragma once

#include <stdint.h>

#include "package/byte_views.h"
#include "package/settings.h"
#include "text/text.h"
#include "uninstall/installed_paths.h"

// Lets the window handle its events between the steps of a long registration.
class KeepResponsive {
 public:
  virtual void handle_events() = 0;

 protected:
  ~KeepResponsive() = default;
};

struct Registration {
  bool wanted = false;        // the package asks for an uninstaller
  int32_t error = 0;          // 0, or the Windows error code of the step that failed
  bool machine_wide = false;  // the entry lies under HKEY_LOCAL_MACHINE
  Text uninstaller;           // its full path
};

// `install_folder` is the folder the archive was extracted into; `shortcut_name` the
// desktop link's name without ".lnk"; the own image is read in views of `view_size`.
Registration register_uninstaller(const Text& install_folder, bool install_folder_made, const InstalledPaths& paths,
                                  const InstallerSettings& settings, const Text& shortcut_name, ByteViews& own_image,
                                  int32_t view_size, KeepResponsive& responsive);
