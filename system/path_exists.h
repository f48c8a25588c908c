#pragma once

#include "text/text.h"

// True when a file or folder matches `path`, handed to FindFirstFileW (in UTF-16, from code page 936): "*" and
// "?" act as wildcards.
bool path_exists(const Text& path);
