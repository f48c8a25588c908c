// The status log as a file, for administrators (/LOG=): every entry is appended as it is
// written into the content box, GBK bytes followed by "\r\n\r\n". A log that cannot be
// written is left out silently: it never stops an installation.
#pragma once

#include "text/text.h"
#include "win/wide_path.h"

class StatusLogFile {
 public:
  // An empty path keeps no log. The path is wide, as the command line gave it.
  void open(const WidePath& path) { path_ = path; }
  bool kept() const { return !path_.empty(); }
  const WidePath& path() const { return path_; }
  // Appends `entry` and "\r\n\r\n".
  void append_entry(const Text& entry) const;

 private:
  WidePath path_;
};
