// Paths for extraction on this system. Entry names are GBK whatever the system's code
// page: a GBK lead byte forms one character with the byte after it (on an English
// Windows the system's own test would take the second byte 0x5C of "錦" for a "\").
// Names reach the file system in UTF-16, converted with code page 936. The rules that
// need no file system are in zip_rules/entry_paths.h.
#pragma once

#include <stdint.h>

#include "system/path_exists.h"
#include "text/text.h"
#include "zip_rules/entry_paths.h"

// Makes every missing level of `path`, from the top down; each "\" character ends a
// level ("/" does not). False when a level cannot be made; the levels made stay.
bool make_folder_chain(const Text& path);

// Makes each level (cut at every "/" or "\" byte) of a relative folder part under the
// current folder, ignoring failures: a level that is still missing makes the file
// creation fail later.
void ensure_relative_folders(const Text& folder_part);
