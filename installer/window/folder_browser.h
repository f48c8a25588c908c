// The system's folder browser, as the browse button shows it.
#pragma once

#include "text/text.h"
#include "win/wide_path.h"

// Shows the folder browser with `title`, owned by the active window, and gives the
// file-system path of the chosen folder ("C:\" for a drive root, no trailing backslash
// otherwise); empty when the user cancels or chooses something without a path. The
// installer window is disabled while the browser is open, and the windows that were
// active and in the foreground before are activated again afterwards. The path is
// wide, as Windows gives it: it goes into the folder box unchanged.
WidePath browse_for_folder(const Text& title);
