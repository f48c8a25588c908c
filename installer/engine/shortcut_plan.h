// What the desktop shortcut is made of: the package's "target|name|description"
// setting, with a default for every member that is missing or empty.
#pragma once

#include "text/text.h"

struct ShortcutPlan {
  Text target;       // relative to the install folder
  Text name;         // the link's file name without ".lnk"
  Text description;  // the comment stored in the link
};

ShortcutPlan shortcut_plan(const Text& desktop_shortcut, const Text& software_name);
