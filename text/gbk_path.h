// GBK's own character rule for paths, whatever the system's code page: a byte 0x81..0xFE
// leads a double-byte character, and the byte after it belongs to that character even
// when it is 0x5C, the backslash ("運" is DF 5C). A path is cut into folders only at a
// backslash that is a character of its own; Windows, given the path through code page
// 936, cuts it there too and nowhere else.
#pragma once

#include <stdint.h>

#include "text/text.h"

bool is_gbk_lead_byte(uint8_t byte);

// Offset of the character after the one at `offset` in `path`.
int32_t next_gbk_character(const Text& path, int32_t offset);

// True when the last character of `path` is "\" (a trail byte 0x5C does not count).
bool gbk_ends_with_backslash(const Text& path);
