// A target folder as a full path. A relative folder (typed into the folder box, or given
// by /D=) would be resolved anew by every call that uses it, against whatever the
// current folder is then; the desktop shortcut and the started program would get it
// relative. It is made absolute once, before the installation starts.
#pragma once

#include "text/text.h"

// `folder` (GBK) resolved against the current folder into a full path, with "." and
// ".." parts worked out. `folder` as it is when it is empty, when the system cannot
// resolve it, or when the full path holds a character GBK cannot hold (a current folder
// named in Hangul): the installation then works on the folder as it was given.
Text absolute_folder(const Text& folder);
