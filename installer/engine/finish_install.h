// After a successful installation: the desktop shortcut, the success line, the window
// hidden, the installed program started, and one second's wait once it has started.
// Ending the program is the caller's business.
#pragma once

#include "installer/engine/install_host.h"
#include "package/install_package.h"
#include "text/text.h"

// `install_folder` ends in a backslash. The program is started only when
// `start_program` is true (an unattended run starts it only on request).
void finish_install(const Text& install_folder, const InstallerSettings& settings, InstallHost& host,
                    bool start_program);
