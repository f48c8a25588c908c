// One entry of the installation's status log, as every step of an installation adds it.
#pragma once

#include "installer/engine/install_host.h"
#include "text/text.h"

// Appends `line` to the host's status log and lets the window catch up (10 ms); with no
// window (an unattended run) there is nothing to catch up.
void append_status(InstallHost& host, const Text& line);
