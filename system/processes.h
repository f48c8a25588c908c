// Ending the running processes that the package lists by image name, before the archive
// is written over their files.
#pragma once

#include <windows.h>

#include "text/text.h"

struct ProcessEntry {
  DWORD process_id = 0;
  Text image_name;  // the executable's file name, in GBK ("?" for a character GBK lacks)
  DWORD module_id = 0;
  DWORD parent_process_id = 0;
  LONG base_priority = 0;
  DWORD thread_count = 0;
};

// The processes of one system snapshot, in snapshot order.
class ProcessList {
 public:
  ProcessList() = default;
  ProcessList(const ProcessList&) = delete;
  ProcessList& operator=(const ProcessList&) = delete;
  ProcessList(ProcessList&& other) noexcept;
  ~ProcessList();

  int32_t count() const { return count_; }
  const ProcessEntry& at(int32_t index) const { return entries_[index]; }  // 0-based
  void append(ProcessEntry entry);

 private:
  ProcessEntry* entries_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
};

ProcessList list_processes();

// Ends at most one process: the owner of a top-level window titled `name`, or else the
// first process of a fresh snapshot whose image name equals `name` regardless of case,
// passing over `spared_process_id` (the installer itself), which is never ended.
bool end_process_by_name(const Text& name, DWORD spared_process_id);

// The processes that terminate_processes_by_name ended, held open: TerminateProcess only
// starts the ending, and a process on its way out still holds its files open, so the
// archive must wait until they are gone.
class EndedProcesses {
 public:
  EndedProcesses() = default;
  EndedProcesses(const EndedProcesses&) = delete;
  EndedProcesses& operator=(const EndedProcesses&) = delete;
  EndedProcesses(EndedProcesses&& other) noexcept;
  ~EndedProcesses();  // closes the handles

  // Takes over `process`, opened with SYNCHRONIZE.
  void add(HANDLE process, DWORD process_id);
  // One that let itself be ended but not watched: nobody can tell when it is gone.
  void add_unwatched() { ++unwatched_; }
  bool holds(DWORD process_id) const;
  // True when every one of them that can be watched has ended.
  bool all_gone() const;
  int32_t count() const { return count_; }
  int32_t unwatched() const { return unwatched_; }
  bool any_ended() const { return count_ > 0 || unwatched_ > 0; }

  // Returns as soon as every watched one is gone and `least_ms` have passed, and after
  // `most_ms` at the latest. It sleeps on their handles in the meantime: it handles no
  // window messages (the window's own wait does, window_services.h).
  void wait_until_gone(int32_t least_ms, int32_t most_ms) const;
  // Puts the handles of those still running into `pending`, at most `most` of them (a
  // wait takes no more than MAXIMUM_WAIT_OBJECTS at once), and returns how many.
  DWORD still_running(HANDLE* pending, DWORD most) const;

 private:
  HANDLE* handles_ = nullptr;
  DWORD* ids_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
  int32_t unwatched_ = 0;
};

// For each comma-separated name of `names` and each process of one snapshot whose image
// name equals it exactly, ends that very process, by its process id. The installer's own
// process (`own_process_id`) is skipped, and each process is ended once however often
// its name is listed. The ended processes are returned for the caller to wait on.
EndedProcesses terminate_processes_by_name(const Text& names, DWORD own_process_id);
