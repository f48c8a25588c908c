// The installation itself: end the listed processes, write the package's archive into
// the target folder, extract it there with the progress bar moving, delete it again,
// and report each step as an entry of the status log.
#pragma once

#include <windows.h>

#include "installer/engine/install_host.h"
#include "installer/engine/status_line.h"
#include "package/byte_views.h"
#include "package/install_package.h"
#include "text/text.h"

struct InstallOutcome {
  bool succeeded = false;  // the archive was written and extracted whole
  Text install_folder;     // the target folder, ending in a backslash
  // The uninstaller, its record and its entry were written (or the package asks for none).
  bool uninstallable = true;
};


// Runs the installation into `folder`, writing the archive from `package_file` (the
// installer's own file, where the settings say the archive lies) and sparing the process
// `own_process_id` when processes are ended. A failure ends with guidance lines and the
// package's error page opened. A folder that is not there yet is made, with its missing
// levels; one made here is the installation's, and an uninstall may take it away again.
InstallOutcome run_install(const Text& folder, const InstallerSettings& settings, ByteViews& package_file,
                           DWORD own_process_id, InstallHost& host);
