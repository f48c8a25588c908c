// Whether something is at a path: the two questions the installer asks, which answer
// differently and so are both here, side by side.
#pragma once

#include "text/text.h"

// True when a file or folder matches `path`, handed to FindFirstFileW (in UTF-16, from code page 936): "*" and
// "?" act as wildcards.
bool path_exists(const Text& path);

// A file or folder exists at `path`, its name taken literally ("*" and "?" match nothing).
bool file_or_folder_exists(const Text& path);
