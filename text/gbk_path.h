// GBK's own character rule, for texts and paths alike, whatever the system's code page:
// a byte 0x81..0xFE leads a double-byte character, and the byte after it belongs to that
// character even when it is 0x5C, the backslash ("運" is DF 5C). 0x80 and 0xFF lead
// nothing: code page 936 reads each as one character. A path is cut into folders only at
// a backslash that is a character of its own; Windows, given the path through code page
// 936, cuts it there too and nowhere else. This is the only place the rule is written.
#pragma once

#include <stdint.h>

#include "text/text.h"

bool is_gbk_lead_byte(uint8_t byte);

// Offset of the character after the one at `offset` in `path`.
int32_t next_gbk_character(const Text& path, int32_t offset);

// "/" and "\" as bytes. Neither is a GBK lead byte; "\" can be a trail byte, so a walk
// that must not cut a character steps with next_gbk_character first.
inline bool is_path_separator(uint8_t byte) { return byte == '\\' || byte == '/'; }

// True when the last character of `path` is "\" (a trail byte 0x5C does not count).
bool gbk_ends_with_backslash(const Text& path);
