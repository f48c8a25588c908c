// Whether the uninstaller must restart itself elevated before it removes anything. An
// installation that wrote its uninstall entry under HKLM, or into a folder the current
// user cannot write (Program Files), can only be taken off with administrator's rights;
// on Windows with UAC even an administrator runs without them until asked. Asking is
// Windows' own prompt, which a quiet uninstall (/S) must never show: there it runs with
// the rights of the account that started it (a deployment tool's SYSTEM has them all),
// and what it cannot remove stays, listed in the log.
//
// Portable and pure, so that every combination is tested natively.
#pragma once

struct RightsSituation {
  bool token_elevated;        // or nothing more to ask for (see system/elevation.h)
  bool entry_machine_wide;    // the record's uninstall entry lies under HKLM
  bool folder_writable;       // the current user can create a file in the product folder
  bool unattended;            // /S
  bool restarted_elevated;    // this run is the restart: never a second one
};

enum class RightsStep {
  go_on,             // remove with the rights at hand
  restart_elevated,  // ask once, and let the elevated copy do the work
};

// True when the uninstall needs rights the token does not have.
bool lacks_rights(const RightsSituation& situation);

RightsStep rights_step(const RightsSituation& situation);
