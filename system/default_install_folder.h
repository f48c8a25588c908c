#pragma once

#include "text/text.h"

// The target folder the install page proposes, never empty: the folder of an earlier
// installation of `software_name`, read from its uninstall entry (native registry view)
// under HKEY_LOCAL_MACHINE, else under HKEY_CURRENT_USER; else "C:\Program Files (x86)"
// or "C:\Program Files" (no trailing backslash), whichever exists, the first preferred;
// else "C:\".
// An entry whose command is our own uninstaller in double quotes gives the folder chosen
// for it, "<chosen>\" of "<chosen>\<name>\uninstall.exe" or of
// "<chosen>\uninstall-<name>.exe", while that uninstaller exists. Any other command gives
// what precedes its first "\<name>", while that folder still holds an entry of that name.
Text default_install_folder(const Text& software_name);
