// The desktop shortcut to the installed program.
#pragma once

#include "text/text.h"

// Code 3: the current user's desktop folder, ending in a backslash; empty when unknown.
Text special_folder_path(int32_t code);

// Writes a shell link `link_file` pointing at `target` with `description` (both GBK, as
// stored). Needs OLE initialised on the calling thread.
bool create_shortcut(const Text& link_file, const Text& target, const Text& description);
