// Ending processes by image name, against real processes in the Wine prefix.
#include "system/processes.h"

#include <gtest/gtest.h>

#include "tests/win/system/child_programs.h"

namespace {

const DWORD kEndedMs = 5000;
const DWORD kAliveMs = 300;

bool listed(const ProcessList& list, DWORD id, const char* image_name) {
  for (int32_t i = 0; i < list.count(); ++i)
    if (list.at(i).process_id == id) return text_compare(list.at(i).image_name, image_name) == 0;
  return false;
}

int32_t snapshot_position(DWORD id) {
  ProcessList list = list_processes();
  for (int32_t i = 0; i < list.count(); ++i)
    if (list.at(i).process_id == id) return i;
  return -1;
}

TEST(Processes, TheSnapshotListsEveryProcessWithItsImageName) {
  std::string folder = test_folder("list");
  Child a(folder, "listed_a.exe", "sleep");
  ASSERT_TRUE(a.started());
  ProcessList list = list_processes();
  EXPECT_TRUE(listed(list, a.id(), "listed_a.exe"));
  EXPECT_TRUE(listed(list, GetCurrentProcessId(), "processes_test.exe"));
}

TEST(Processes, EndsEveryExactMatchAndNothingElse) {
  std::string folder = test_folder("match");
  Child a1(folder, "victim_a.exe", "sleep");
  Child a2(folder, "victim_a.exe", "sleep");
  Child b(folder, "victim_b.exe", "sleep");
  Child c(folder, "victim_c.exe", "sleep");  // listed only with a leading blank
  Child upper(folder, "Victim_D.exe", "sleep");  // listed in lower case
  ASSERT_TRUE(a1.started() && a2.started() && b.started() && c.started() && upper.started());

  const EndedProcesses ended =
      terminate_processes_by_name("victim_a.exe,,victim_b.exe, victim_c.exe,victim_d.exe,victim_a.exe", GetCurrentProcessId());
  // Each matching entry once, by its own id, however often its name is listed; each one
  // can be waited on until it is gone.
  EXPECT_EQ(ended.count(), 3);
  EXPECT_TRUE(ended.holds(a1.id()) && ended.holds(a2.id()) && ended.holds(b.id()));
  for (int i = 0; i < 100 && !ended.all_gone(); ++i) Sleep(50);
  EXPECT_TRUE(ended.all_gone());

  EXPECT_TRUE(a1.ended_within(kEndedMs));
  EXPECT_TRUE(a2.ended_within(kEndedMs));
  EXPECT_TRUE(b.ended_within(kEndedMs));
  EXPECT_FALSE(c.ended_within(kAliveMs));
  EXPECT_FALSE(upper.ended_within(kAliveMs));  // the snapshot comparison is case-sensitive
}

// The wait after the ending: over as soon as the ended ones are gone, and held to its most
// by one that stays (here a process that was never ended, watched all the same).
TEST(Processes, TheWaitEndsWhenTheEndedAreGoneAndAtItsMostOtherwise) {
  std::string folder = test_folder("wait");
  Child ended_child(folder, "waited_for.exe", "sleep");
  Child staying(folder, "staying.exe", "sleep");
  ASSERT_TRUE(ended_child.started() && staying.started());

  const EndedProcesses ended = terminate_processes_by_name("waited_for.exe", GetCurrentProcessId());
  ASSERT_EQ(ended.count(), 1);
  DWORD start = GetTickCount();
  ended.wait_until_gone(0, 60000);
  EXPECT_TRUE(ended.all_gone());
  EXPECT_LT(GetTickCount() - start, 30000u) << "the wait went on after the process was gone";

  EndedProcesses stays;
  stays.add(OpenProcess(SYNCHRONIZE, FALSE, staying.id()), staying.id());
  start = GetTickCount();
  stays.wait_until_gone(0, 300);
  EXPECT_GE(GetTickCount() - start + 16, 300u);  // the tick counts in steps of up to 16 ms
  EXPECT_FALSE(stays.all_gone());

  // Nothing ended: nothing to wait for.
  start = GetTickCount();
  EndedProcesses().wait_until_gone(0, 60000);
  EXPECT_LT(GetTickCount() - start, 30000u);
}

TEST(Processes, EmptyListEndsNothingAndTheInstallerSparesItself) {
  std::string folder = test_folder("spare");
  Child a(folder, "bystander.exe", "sleep");
  ASSERT_TRUE(a.started());
  terminate_processes_by_name("", GetCurrentProcessId());
  terminate_processes_by_name("processes_test.exe", GetCurrentProcessId());
  EXPECT_FALSE(a.ended_within(kAliveMs));
  EXPECT_FALSE(end_process_by_name("processes_test.exe", GetCurrentProcessId()));
  EXPECT_FALSE(end_process_by_name("", GetCurrentProcessId()));
  EXPECT_FALSE(end_process_by_name("no_such_program.exe", GetCurrentProcessId()));
  // Still here: the test would have ended otherwise.
}

// A sibling that shares the installer's image name is ended even where the installer's
// own process comes first in the snapshot; the installer itself keeps running.
TEST(Processes, TheInstallersOwnProcessDoesNotShieldASiblingOfItsName) {
  std::string folder = test_folder("sibling");
  Child first(folder, "processes_test.exe", "sleep");
  Child second(folder, "processes_test.exe", "sleep");
  ASSERT_TRUE(first.started() && second.started());
  ASSERT_LT(snapshot_position(GetCurrentProcessId()), snapshot_position(first.id()))
      << "the case needs this process ahead of its siblings in the snapshot";
  EXPECT_TRUE(end_process_by_name("processes_test.exe", GetCurrentProcessId()));
  EXPECT_TRUE(first.ended_within(kEndedMs) || second.ended_within(kEndedMs));
  terminate_processes_by_name("processes_test.exe", GetCurrentProcessId());
  EXPECT_TRUE(first.ended_within(kEndedMs));
  EXPECT_TRUE(second.ended_within(kEndedMs));
}

TEST(Processes, ByNameLookupIgnoresCase) {
  std::string folder = test_folder("case");
  Child a(folder, "MixedCase.exe", "sleep");
  ASSERT_TRUE(a.started());
  EXPECT_TRUE(end_process_by_name("mixedcase.EXE", GetCurrentProcessId()));
  EXPECT_TRUE(a.ended_within(kEndedMs));
}

// The process of the snapshot's entry is the one ended, not the owner of a window that
// happens to be titled like the listed name.
TEST(Processes, AWindowTitledLikeTheNameDoesNotDecideWhichProcessEnds) {
  std::string folder = test_folder("window");
  Child titled(folder, "window_owner.exe", "window target_name.exe");
  Child named(folder, "target_name.exe", "sleep");
  ASSERT_TRUE(titled.started() && named.started());
  // The child is a console program, so WaitForInputIdle cannot tell when it is ready;
  // the first window of a fresh prefix can take many seconds under emulation.
  for (int i = 0; i < 600 && !FindWindowA(nullptr, "target_name.exe"); ++i) Sleep(50);
  ASSERT_NE(FindWindowA(nullptr, "target_name.exe"), nullptr);
  terminate_processes_by_name("target_name.exe", GetCurrentProcessId());
  EXPECT_TRUE(named.ended_within(kEndedMs));
  EXPECT_FALSE(titled.ended_within(kAliveMs));
}

}  // namespace
