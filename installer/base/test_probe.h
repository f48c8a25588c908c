// Observation points for the end-to-end tests. The shipped installer is built without
// INSTALLER_TEST_PROBES: then PROBE_RECORD expands to nothing (its arguments are not
// even evaluated) and the installer records nothing anywhere. The probe build of the
// same sources appends one line per event to the file "<its own path>.probe", and takes
// the folder browser's answer from "<its own path>.browse" when that file exists, so
// that tests can drive what a modal system dialog would do. It also reads
// "<its own path>.faults" at start-up, when that file exists, and makes the file calls
// fail as that file says (see test_file_faults.cpp): a full disk on demand. Its files are
// named through the wide path, so that it works from any folder the installer works from.
#pragma once

#include "package/byte_views.h"
#include "text/text.h"

#ifdef INSTALLER_TEST_PROBES
void probe_record(const Text& line);
// The folder the browser would have given: true with the file's content (empty means
// cancelled) when "<own path>.browse" exists; false to show the real dialog.
bool probe_chosen_folder(Text* folder);
// The size of the views the package is read and written through: the number in
// "<own path>.views" when that file exists (so that every window boundary is met on a
// small package), else the default.
int32_t view_size_for_reading();
// Puts failing wrappers into the file calls as "<own path>.faults" asks.
void probe_install_file_faults();
// Records the pieces, joined, as one line.
#define PROBE_RECORD(...) probe_record(join_text({__VA_ARGS__}))
#else
inline bool probe_chosen_folder(Text*) { return false; }
inline int32_t view_size_for_reading() { return kDefaultViewSize; }
inline void probe_install_file_faults() {}
#define PROBE_RECORD(...) ((void)0)
#endif
