// After a successful extraction, for a package that asks for it: the uninstaller (the
// installer's own image without its package), the install record beside it, and the
// entry in Windows' list of installed programs. A failure is logged with its error code;
// it never undoes the installation.
#pragma once

#include "installer/install_host.h"
#include "installer/installed_paths.h"
#include "package/byte_views.h"
#include "package/settings.h"
#include "text/text.h"

// True when everything was written (or the package asks for no uninstaller).
bool register_uninstaller(const Text& install_folder, bool install_folder_made, const InstalledPaths& paths,
                          const InstallerSettings& settings, ByteViews& own_image, InstallHost& host);
