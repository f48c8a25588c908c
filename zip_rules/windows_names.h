// The names that Windows stores as they are written, and how it compares them. An entry
// whose part Windows would read as a device (NUL, CON, ...) or change (a trailing dot or
// blank is dropped) would be written somewhere else than its name says, with its CRC
// still matching: the installer stops at such an entry and mkinstaller never writes one.
// Windows compares file names without regard to case, so two entries whose names differ
// only in case are one file there: mkinstaller refuses such a pair.
// Entry names are GBK: a byte 0x81 to 0xFE leads a character of two bytes.
#pragma once

#include "text/text.h"

// True when a part of `entry_name` (cut at "/" and "\" where a character starts) is a
// device name, NUL, CON, AUX, PRN, COM1 to COM9 or LPT1 to LPT9, in any case and with
// any extension ("aux.txt", "Nul.tar.gz", "con .log"), or ends in "." or " ". The part
// "." (this folder) and empty parts (a leading or doubled "/") are not names and pass;
// ".." is refused as leaving the folder (entry_paths.h).
bool entry_name_changed_by_windows(const Text& entry_name);

// `name` with each letter that Windows folds for its name comparison put in upper case:
// the ASCII letters, and GBK's full-width Latin, Greek and Cyrillic letters. Two names
// with the same folding name one file or folder on Windows.
Text windows_case_folded(const Text& name);
