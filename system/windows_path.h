// The form in which every path reaches a Windows file function. A GBK path becomes UTF-16
// through code page 936 (win/gbk_wide.h), never through the system's code page; a full
// path of MAX_PATH characters or more gets the form the wide functions accept at any
// length ("\\?\C:\..." or "\\?\UNC\server\share\..."): without it they refuse the path,
// and a starting folder or an install folder deep enough makes such paths of ordinary
// names.
#pragma once

#include "text/text.h"
#include "win/wide_path.h"

WidePath windows_path(const Text& path);
// For the paths that Windows itself gave in UTF-16 (the own file, the own folder), which
// stay wide: only the long-path form is applied.
WidePath windows_path(const WidePath& path);
