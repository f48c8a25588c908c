// Observation points for the end-to-end tests. The shipped installer is built without
// INSTALLER_TEST_PROBES: then these do nothing and it records nothing anywhere. The
// probe build of the same sources appends one line per event to the file
// "<its own path>.probe", and takes the folder browser's answer from "<its own path>.browse"
// when that file exists, so that tests can drive what a modal system dialog would do.
#pragma once

#include "text/text.h"

#ifdef INSTALLER_TEST_PROBES
void probe_record(const Text& line);
// The folder the browser would have given: true with the file's content (empty means
// cancelled) when "<own path>.browse" exists; false to show the real dialog.
bool probe_chosen_folder(Text* folder);
#else
inline void probe_record(const Text&) {}
inline bool probe_chosen_folder(Text*) { return false; }
#endif
