// Paths in UTF-16, for the installer's own file and folder. The ANSI interfaces cannot
// name a folder whose name lies outside the system's code page (a user name in Hangul
// on a Chinese system), nor a path of MAX_PATH bytes or more; the wide ones, with the
// "\\?\" form for long paths (system/windows_path.h gives it), can, and both exist on
// every Windows the installer runs on.
#pragma once

#include <stdint.h>
#include <wchar.h>

class WidePath {
 public:
  WidePath() = default;
  WidePath(const wchar_t* chars, int32_t length);
  WidePath(const WidePath& other) : WidePath(other.c_str(), other.length_) {}
  WidePath& operator=(const WidePath& other);
  ~WidePath();

  const wchar_t* c_str() const { return chars_ ? chars_ : L""; }
  int32_t length() const { return length_; }
  bool empty() const { return length_ == 0; }

 private:
  wchar_t* chars_ = nullptr;
  int32_t length_ = 0;
};

// The characters of `chars` up to its terminating NUL (a buffer a wide interface filled).
WidePath wide_of_chars(const wchar_t* chars);

// The running executable's full path, however long; empty when it cannot be had.
WidePath own_module_path();

// The part of `path` before its last backslash; empty when it has none.
WidePath folder_of(const WidePath& path);

// `path` followed by `suffix`.
WidePath with_suffix(const WidePath& path, const wchar_t* suffix);

// `path` with every short (8.3) name in it replaced by the long one, as Windows stores it;
// `path` itself when that cannot be had. A program started through "C:\PROGRA~1\..." gets
// that form from GetModuleFileName.
WidePath long_names_of(const WidePath& path);

// `argument` in double quotes for a command line, by the one quoting rule of
// text/command_line_quoting.h: each unit is a character of its own here.
WidePath quoted_argument(const WidePath& argument);
