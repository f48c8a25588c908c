// Text encodings at the tool's edges. The installer reads every text and file name as
// GBK bytes; publishers write UTF-8 (with or without a byte-order mark) or GBK. Inside
// the tool every text is UTF-8 until it is converted for the package.
#pragma once

#include <string>

// Where a text came from, for error messages: a file name, or an option such as
// "--license-title".
struct TextOrigin {
  std::string name;
};

// The GBK bytes of `bytes`, which hold UTF-8 (a leading byte-order mark is dropped) or,
// when they are not valid UTF-8, GBK already. Throws std::runtime_error naming the
// origin, the line and every character that has no GBK form, or the line and the byte
// when the bytes are neither UTF-8 nor GBK.
std::string to_gbk(const std::string& bytes, const TextOrigin& origin);

// The same for a text file, which may also be UTF-16 after its byte-order mark (what
// Notepad saves as "Unicode"). A file that is not UTF-8 is read as GBK only when it
// reads plausibly so, and `read_as_gbk` is set, since that is a guess; one in a Western
// encoding is refused, naming the file, the line and what to do.
std::string text_file_to_gbk(const std::string& bytes, const TextOrigin& origin, bool* read_as_gbk);

// The offset of the first byte of `bytes` that is not part of well-formed UTF-8, or
// std::string::npos when they are UTF-8 throughout.
size_t first_non_utf8_byte(const std::string& bytes);

// The GBK bytes of UTF-8 `utf8` (file names, option values); throws like to_gbk.
std::string utf8_to_gbk(const std::string& utf8, const TextOrigin& origin);

// UTF-8 for display: GBK bytes converted character by character; bytes that are no GBK
// character are shown as \xNN.
std::string gbk_to_utf8_for_display(const std::string& gbk);

// UTF-8 of GBK `gbk`; throws std::runtime_error naming the origin when a byte sequence
// is no GBK character (file names read back from an archive).
std::string gbk_to_utf8(const std::string& gbk, const TextOrigin& origin);

// Line breaks as the Windows edit control shows them: every "\n" not already preceded
// by "\r" becomes "\r\n".
std::string with_crlf_line_breaks(const std::string& text);
