// What the process may do with administrator's rights, and the one way it asks for more:
// a restart of the same program through the "runas" verb, which shows Windows' own
// prompt (UAC) once. Every call goes through system/elevation_calls.h.
#pragma once

#include "win/wide_path.h"

// True when there is nothing more to ask Windows for: the token is elevated, or Windows
// has no elevation at all (XP; an administrator with UAC turned off has an elevated
// token). False for a standard user and for an administrator's filtered token.
bool token_is_elevated();

// True when the current user can create a file in `folder` (a probe file, deleted as it is
// closed, through system/file_calls.h). Program Files refuses a token that is not elevated.
bool folder_is_writable(const WidePath& folder);

enum class ElevatedRestart {
  started,   // the elevated copy runs; it does the work and reports
  declined,  // the person answered the prompt with "no" (ERROR_CANCELLED)
  failed,    // no copy could be started for another reason
};

// Starts `program` again with `parameters` through the "runas" verb and does not wait
// for it.
ElevatedRestart restart_elevated(const WidePath& program, const WidePath& parameters);
