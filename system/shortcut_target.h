// Where an existing shell link points, so that the uninstaller removes a desktop shortcut
// only while it still leads into the product it installed.
#pragma once

#include "win/wide_path.h"

// The link's target path; empty when the link cannot be read. OLE must be initialised.
WidePath shortcut_target(const WidePath& link_file);
