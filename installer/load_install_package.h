// The install package embedded in the running executable: read, checked and turned into
// the settings; or refused, with the text that says why.
#pragma once

#include "installer/own_image.h"
#include "package/install_package.h"
#include "text/text.h"

struct LoadedPackage {
  bool sound = false;
  InstallerSettings settings;  // when sound
  Text refusal;                // when not: the text of the damaged-package message
};

// Reads the package from the running executable, which `image` opens and keeps open.
LoadedPackage load_install_package(OwnImage& image);

// Shows `refusal` in the message box of a damaged package (no owner, stop icon,
// task-modal) and ends the program.
[[noreturn]] void report_damaged_package(const Text& refusal);
