// The desktop shortcut to the installed program.
#pragma once

#include "text/text.h"
#include "win/wide_path.h"

// Code 3: the current user's desktop folder, ending in a backslash; empty when unknown.
// Held wide: a user folder named in Korean or Japanese is no GBK text, and the
// shortcut must still land there.
WidePath special_folder_path(int32_t code);

// The desktop link named `link_name` (GBK, without ".lnk"): where the installation makes
// it and the install record remembers it. Empty without a desktop.
WidePath desktop_link_path(const Text& link_name);

// Writes a shell link `link_file` pointing at `target` with `description` (both GBK, as
// stored, handed to IShellLinkW in UTF-16). Needs OLE initialised on the calling thread.
bool create_shortcut(const WidePath& link_file, const Text& target, const Text& description);
