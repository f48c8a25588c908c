// The pure rules for turning an archive entry's name into a path: refusals and separators.
// Names are GBK and are stepped through by GBK's own character rule (text/gbk_path.h):
// a trail byte can be 0x5C, the backslash, and such a byte is never a separator. No
// Windows header, so mkinstaller names entries by the same rules and they run natively
// under the fuzzer.
#pragma once

#include <stdint.h>

#include "text/text.h"

// Entry names longer than this do not fit a Windows path: the installer stops at such
// an entry, and mkinstaller never writes one.
const int32_t kMaxEntryNameBytes = 259;

// `folder`, a "\" unless it ends in one, then `entry_name` with every "/" turned "\".
Text entry_target_path(const Text& folder, const Text& entry_name);

// True for an entry name that would be written outside the destination: one with a
// ".." component (between "/" or "\" bytes) or a ":" (a drive, or an NTFS stream).
bool entry_name_leaves_folder(const Text& entry_name);

// The folder part of a target path: everything before its last "/" or "\" byte;
// empty when it has none.
Text folder_part_of(const Text& target_path);

// True when a folder part is relative to the current folder: it does not begin with a
// separator or a drive, and holds no "../" or "..\".
bool is_relative_folder(const Text& folder_part);
