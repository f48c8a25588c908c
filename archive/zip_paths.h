// Paths for extraction. Characters are those of the system's ANSI code page: a byte
// that IsDBCSLeadByte reports as a lead byte forms one character with the byte after
// it. Under GBK a trail byte can be 0x5C, the backslash, and such a byte is never a
// separator.
#pragma once

#include <stdint.h>

#include "text/text.h"

// Offset of the character after the one at `offset` in `path`.
int32_t next_path_character(const Text& path, int32_t offset);

// True when the last character of `path` is "\" (a trail byte 0x5C does not count).
bool ends_with_backslash(const Text& path);

// `folder`, a "\" unless it ends in one, then `entry_name` with every "/" turned "\".
Text entry_target_path(const Text& folder, const Text& entry_name);

// True for an entry name that would be written outside the destination: one with a
// ".." component (between "/" or "\" bytes) or a ":" (a drive, or an NTFS stream).
bool entry_name_leaves_folder(const Text& entry_name);

// A file or folder exists at `path`, its name taken literally ("*" and "?" match nothing).
// Not the proposal's wildcard test of system/path_exists.h: the two answer differently.
bool file_or_folder_exists(const Text& path);

// Makes every missing level of `path`, from the top down; each "\" character ends a
// level ("/" does not). False when a level cannot be made; the levels made stay.
bool make_folder_chain(const Text& path);

// The folder part of a target path: everything before its last "/" or "\" byte;
// empty when it has none.
Text folder_part_of(const Text& target_path);

// True when a folder part is relative to the current folder: it does not begin with a
// separator or a drive, and holds no "../" or "..\".
bool is_relative_folder(const Text& folder_part);

// Makes each level (cut at every "/" or "\" byte) of a relative folder part under the
// current folder, ignoring failures: a level that is still missing makes the file
// creation fail later.
void ensure_relative_folders(const Text& folder_part);
