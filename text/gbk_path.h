// Paths by GBK's character rule (text/gbk_bytes.h): a path is cut into folders only at a
// backslash that is a character of its own; Windows, given the path through code page
// 936, cuts it there too and nowhere else.
#pragma once

#include <stdint.h>

#include "text/gbk_bytes.h"
#include "text/text.h"

// Offset of the character after the one at `offset` in `path`.
int32_t next_gbk_character(const Text& path, int32_t offset);

// True when the last character of `path` is "\" (a trail byte 0x5C does not count).
bool gbk_ends_with_backslash(const Text& path);
