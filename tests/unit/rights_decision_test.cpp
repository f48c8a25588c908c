#include "uninstall/rights_decision.h"

#include <gtest/gtest.h>

namespace {

const RightsStep kGoOn = RightsStep::go_on;
const RightsStep kRestart = RightsStep::restart_elevated;

// Every combination of the token, the entry's hive and the folder, interactive: only a
// token that lacks what the installation needs asks, once.
TEST(RightsDecision, AnInteractiveUninstallRestartsElevatedExactlyWhereItLacksRights) {
  struct Case {
    bool elevated, machine_wide, writable;
    bool lacks;
    RightsStep step;
  } cases[] = {
      {false, false, true, false, kGoOn},     // a per-user installation in the user's own folder
      {false, true, true, true, kRestart},    // the entry under HKLM
      {false, false, false, true, kRestart},  // Program Files, the entry for the user
      {false, true, false, true, kRestart},   // the usual machine-wide installation
      {true, false, true, false, kGoOn},
      {true, true, true, false, kGoOn},
      {true, false, false, false, kGoOn},  // an elevated token that still cannot write: no use asking
      {true, true, false, false, kGoOn},
  };
  for (const Case& c : cases) {
    const RightsSituation situation = {c.elevated, c.machine_wide, c.writable, false, false};
    SCOPED_TRACE(testing::Message() << "elevated " << c.elevated << ", machine-wide " << c.machine_wide
                                    << ", writable " << c.writable);
    EXPECT_EQ(lacks_rights(situation), c.lacks);
    EXPECT_EQ(rights_step(situation), c.step);
  }
}

// /S never prompts, and the restart itself never asks again, whatever it lacks: both go
// on with the rights they have (and list what stays).
TEST(RightsDecision, NeitherAQuietUninstallNorTheRestartAsksAgain) {
  for (int bits = 0; bits < 8; ++bits) {
    const bool elevated = bits & 1, machine_wide = bits & 2, writable = bits & 4;
    EXPECT_EQ(rights_step({elevated, machine_wide, writable, true, false}), kGoOn) << bits;
    EXPECT_EQ(rights_step({elevated, machine_wide, writable, false, true}), kGoOn) << bits;
    EXPECT_EQ(lacks_rights({elevated, machine_wide, writable, true, false}), !elevated && (machine_wide || !writable));
  }
}

}  // namespace
