#include "uninstall/rights_decision.h"

bool lacks_rights(const RightsSituation& s) {
  return !s.token_elevated && (s.entry_machine_wide || !s.folder_writable);
}

RightsStep rights_step(const RightsSituation& s) {
  // A restart that came back without elevation (a standard user with UAC turned off) goes
  // on as it is: asking again would only ask forever.
  if (s.unattended || s.restarted_elevated) return RightsStep::go_on;
  return lacks_rights(s) ? RightsStep::restart_elevated : RightsStep::go_on;
}
