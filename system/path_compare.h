// Paths compared the way the file system compares names: character by character, each
// in upper case, with no linguistic rule. A linguistic comparison (CompareString) may take
// two different names for one (ignorable characters, expansions), and the uninstaller
// decides by these comparisons what is its own.
#pragma once

#include "win/wide_path.h"

bool same_path(const WidePath& a, const WidePath& b);

// `path` is `folder` (which ends in "\") or lies inside it.
bool lies_inside(const WidePath& path, const WidePath& folder);

// True when both paths name one existing file (the same volume and file index): a short
// (8.3) name, another letter case or a link to it all name the same file. Where either
// cannot be opened, the paths themselves are compared.
bool same_file(const WidePath& a, const WidePath& b);
