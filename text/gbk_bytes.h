// GBK's own byte rule, whatever the system's code page: a byte 0x81..0xFE leads a
// double-byte character, and the byte after it belongs to that character even when it is
// 0x5C, the backslash ("運" is DF 5C). 0x80 and 0xFF lead nothing: code page 936 reads
// each as one character. This is the only place the rule is written; Text's searches and
// the path rules (text/gbk_path.h) both step by it.
#pragma once

#include <stdint.h>

inline bool is_gbk_lead_byte(uint8_t byte) { return byte >= 0x81 && byte <= 0xFE; }

// "/" and "\" as bytes. Neither is a GBK lead byte; "\" can be a trail byte, so a walk
// that must not cut a character steps by characters first.
inline bool is_path_separator(uint8_t byte) { return byte == '\\' || byte == '/'; }
