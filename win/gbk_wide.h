// The one place where the package's GBK texts meet the wide (UTF-16) Windows interfaces.
// The package's texts stay GBK inside; they are turned into UTF-16 only as they are handed
// to a W-function, and a text that comes back from Windows is turned into GBK only where the
// installer must work on it as GBK (a folder typed into the folder box, a command line).
// Code page 936 is always named: the system's own code page (1252 on an English Windows)
// never decides what a GBK byte means.
#pragma once

#include <stdint.h>

#include "text/byte_string.h"
#include "text/gbk_path.h"
#include "text/text.h"
#include "win/wide_path.h"

// The code page of every text in the package.
constexpr unsigned int kGbkCodePage = 936;

// The UTF-16 form of GBK bytes. A byte sequence that is no GBK character (an unpaired lead
// byte at the end, say) becomes U+FFFD or the character Windows' table gives it; it never
// ends the text early.
WidePath wide_of_gbk(const Text& text);
WidePath wide_of_gbk(const char* bytes, int32_t length);

// The GBK form of UTF-16 characters. A character that GBK cannot hold (Hangul, most of
// Japanese kana is fine, emoji are not) becomes "?", and `*lossless`, when given, is set to
// false, so that a caller that must not work on a changed text (a target folder) can refuse
// it. `length` < 0 means up to the terminating NUL.
Text gbk_of_wide(const wchar_t* chars, int32_t length = -1, bool* lossless = nullptr);
Text gbk_of_wide(const WidePath& text, bool* lossless = nullptr);

// The same for data that may hold NUL characters (a registry value of several strings):
// every unit is converted, NULs included, into bytes.
ByteString gbk_bytes_of_wide(const wchar_t* chars, int32_t length);
