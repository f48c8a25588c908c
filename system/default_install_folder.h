#pragma once

#include "text/text.h"

// The target folder the install page proposes, never empty: the folder of an earlier
// installation of `software_name` when its uninstall entry (native registry view) names
// one that still holds an entry of that name; else "C:\Program Files (x86)" or
// "C:\Program Files" (no trailing backslash), whichever exists, the first preferred;
// else "C:\".
Text default_install_folder(const Text& software_name);
