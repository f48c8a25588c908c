#pragma once

#include "text/text.h"

// True when a file or folder matches `path`, handed to FindFirstFileA unchanged: "*" and
// "?" act as wildcards.
bool path_exists(const Text& path);
