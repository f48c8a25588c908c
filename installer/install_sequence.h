// The installation itself: end the listed processes, write the package's archive into
// the target folder, extract it there with the progress bar moving, delete it again,
// and report each step as an entry of the status log (the content box).
#pragma once

#include "text/text.h"

// Appends `line` and an empty line to the status log and lets the window catch up.
void append_status(const Text& line);

// Runs the installation into `folder`; the outcome is program_state().extract_succeeded
// and the log. A failure ends with guidance lines and the package's error page opened.
void run_install(const Text& folder);
