// Puts recording wrappers around the real functions of the registry reads for the life
// of one object, and restores the real table afterwards. Every wrapper passes the call
// on to the real function, except where a test asks for another answer: another native
// architecture, or a redirection switch that fails.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "system/registry_calls.h"

struct RecordedCalls {
  // In order: "native_info", "lookup <module> <name>", "open <access as hex>" (with " failed"
  // when it did), "query", "close", and the four switches "disable_fs", "revert_fs",
  // "disable_reflection", "enable_reflection".
  std::vector<std::string> events;
  std::vector<HKEY> opened_keys;
  std::vector<HKEY> closed_keys;
  std::vector<HKEY> reflection_keys;  // argument of every reflection switch
  std::vector<void*> saved_states;    // written by the disable switch
  std::vector<void*> reverted_states; // handed to the revert switch
  // System32's kernel32.dll's machine type seen at every open: tells whether file-system
  // redirection was off (the 64-bit DLL) or on (the 32-bit one of SysWOW64).
  std::vector<WORD> machine_at_open;

  int count(const std::string& event) const;
  int count_lookups() const;
};

class RecordedRegistryCalls {
 public:
  RecordedRegistryCalls();
  ~RecordedRegistryCalls();
  RecordedRegistryCalls(const RecordedRegistryCalls&) = delete;
  RecordedRegistryCalls& operator=(const RecordedRegistryCalls&) = delete;

  // The first four bytes GetNativeSystemInfo reports, instead of the real ones.
  void pretend_architecture(int32_t architecture_and_reserved);
  // Wow64DisableWow64FsRedirection reports failure (and changes nothing).
  void fail_fs_disable();
  // Look at the machine type of System32's kernel32.dll at every open.
  void watch_redirection();

  const RecordedCalls& calls() const;

 private:
  RegistryCalls real_;
};

// The machine type (0x14c x86, 0x8664 x64) of the PE file at `path`; 0 when unreadable.
WORD pe_machine(const char* path);
