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

// For each comma-separated name of `names` and each process of one snapshot whose image
// name equals it exactly, calls end_process_by_name with that name. The installer's own
// process (`own_process_id`) is skipped.
void terminate_processes_by_name(const Text& names, DWORD own_process_id);
