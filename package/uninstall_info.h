// The uninstaller section of a package: whether the product wants an uninstaller, and what
// Windows' list of installed programs shows of it. The section is lines of GBK text:
//
//   1            the wish (any other first line: no uninstaller)
//   VERSION      DisplayVersion, may be empty
//   PUBLISHER    Publisher, may be empty
//   HOME_PAGE    URLInfoAbout and the page a click on the cover opens, may be empty
//
// Lines end in "\n"; a value never holds a line break. Missing lines read as empty, lines
// beyond the fourth are ignored, so that a later line can be added without breaking an
// installer that does not know it.
#pragma once

#include "text/text.h"

struct UninstallInfo {
  // Made once, in uninstall_info.cpp, not in every library that holds one.
  UninstallInfo();
  UninstallInfo(const UninstallInfo& other);
  UninstallInfo& operator=(const UninstallInfo& other);
  ~UninstallInfo();

  bool wanted = false;
  Text version;
  Text publisher;
  Text home_page;
};

UninstallInfo uninstall_info_of(const Text& section);

// The section's content for `info`; empty (no section) when no uninstaller is wanted.
Text uninstall_section_of(const UninstallInfo& info);
