#include "system/processes.h"

#include <stdlib.h>
#include <tlhelp32.h>

#include <new>

#include "win/gbk_wide.h"
#include "win/scoped_handle.h"
#include "text/memory.h"

ProcessList::ProcessList(ProcessList&& other) noexcept
    : entries_(other.entries_), count_(other.count_), capacity_(other.capacity_) {
  other.entries_ = nullptr;
  other.count_ = other.capacity_ = 0;
}

ProcessList::~ProcessList() {
  for (int32_t i = 0; i < count_; ++i) entries_[i].~ProcessEntry();
  free(entries_);
}

void ProcessList::append(ProcessEntry entry) {
  if (count_ == capacity_) {
    capacity_ = capacity_ ? capacity_ * 2 : 64;
    // ProcessEntry holds plain values and one Text (a pointer and a length), so the
    // entries may be moved by realloc.
    entries_ = static_cast<ProcessEntry*>(checked_realloc(entries_, sizeof(ProcessEntry) * static_cast<size_t>(capacity_)));
  }
  new (&entries_[count_++]) ProcessEntry(static_cast<ProcessEntry&&>(entry));
}

namespace {

// Walks a fresh process snapshot, calling `visit` with each entry until it answers false.
template <typename Visit>
void walk_snapshot(Visit visit) {
  ScopedSnapshot snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.valid()) return;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;  // the wide form: 556 bytes
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
    if (!visit(entry)) return;
  }
}

// The length of a NUL-terminated name in a fixed field.
int32_t name_length(const wchar_t* name, int32_t capacity) {
  int32_t n = 0;
  while (n < capacity && name[n]) ++n;
  return n;
}

// Upper case, compared in UTF-16: a name that GBK cannot hold still compares as it is.
WidePath upper_case(const wchar_t* name, int32_t length) {
  WidePath upper(name, length);
  if (!upper.empty()) CharUpperBuffW(const_cast<wchar_t*>(upper.c_str()), static_cast<DWORD>(upper.length()));
  return upper;
}

bool same_wide(const WidePath& a, const WidePath& b) {
  if (a.length() != b.length()) return false;
  for (int32_t i = 0; i < a.length(); ++i) {
    if (a.c_str()[i] != b.c_str()[i]) return false;
  }
  return true;
}

Text image_name_of(const PROCESSENTRY32W& entry) {
  return gbk_of_wide(entry.szExeFile, name_length(entry.szExeFile, MAX_PATH));
}

// The installer's own process is passed over in the snapshot: a second process of the
// same image name (an older copy of the installer, say) may hold files open, and would
// be shielded if the walk stopped at the installer.
DWORD process_to_end(const Text& name, DWORD spared_process_id) {
  const WidePath wide_name = wide_of_gbk(name);
  HWND window = FindWindowW(nullptr, wide_name.c_str());
  if (window) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    return owner;
  }
  const WidePath wanted = upper_case(wide_name.c_str(), wide_name.length());
  DWORD found = 0;
  walk_snapshot([&](const PROCESSENTRY32W& entry) {
    if (entry.th32ProcessID == spared_process_id) return true;
    if (!same_wide(upper_case(entry.szExeFile, name_length(entry.szExeFile, MAX_PATH)), wanted)) return true;
    found = entry.th32ProcessID;
    return false;
  });
  return found;
}

}  // namespace

ProcessList list_processes() {
  ProcessList list;
  walk_snapshot([&](const PROCESSENTRY32W& entry) {
    ProcessEntry e;
    e.process_id = entry.th32ProcessID;
    e.image_name = image_name_of(entry);
    e.module_id = entry.th32ModuleID;
    e.parent_process_id = entry.th32ParentProcessID;
    e.base_priority = entry.pcPriClassBase;
    e.thread_count = entry.cntThreads;
    list.append(static_cast<ProcessEntry&&>(e));
    return true;
  });
  return list;
}

bool end_process_by_name(const Text& name, DWORD spared_process_id) {
  if (name.empty()) return false;
  const DWORD process_id = process_to_end(name, spared_process_id);
  // The installer must never end itself: its own window can be titled like a listed name.
  if (process_id == 0 || process_id == spared_process_id) return false;
  ScopedHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, process_id));
  return process.valid() && TerminateProcess(process.get(), 0);
}

EndedProcesses::EndedProcesses(EndedProcesses&& other) noexcept
    : handles_(other.handles_),
      ids_(other.ids_),
      count_(other.count_),
      capacity_(other.capacity_),
      unwatched_(other.unwatched_) {
  other.handles_ = nullptr;
  other.ids_ = nullptr;
  other.count_ = other.capacity_ = other.unwatched_ = 0;
}

EndedProcesses::~EndedProcesses() {
  for (int32_t i = 0; i < count_; ++i) CloseHandle(handles_[i]);
  free(handles_);
  free(ids_);
}

void EndedProcesses::add(HANDLE process, DWORD process_id) {
  if (count_ == capacity_) {
    capacity_ = capacity_ ? capacity_ * 2 : 16;
    handles_ = static_cast<HANDLE*>(checked_realloc(handles_, sizeof(HANDLE) * static_cast<size_t>(capacity_)));
    ids_ = static_cast<DWORD*>(checked_realloc(ids_, sizeof(DWORD) * static_cast<size_t>(capacity_)));
  }
  handles_[count_] = process;
  ids_[count_] = process_id;
  ++count_;
}

bool EndedProcesses::holds(DWORD process_id) const {
  for (int32_t i = 0; i < count_; ++i) {
    if (ids_[i] == process_id) return true;
  }
  return false;
}

bool EndedProcesses::all_gone() const {
  for (int32_t i = 0; i < count_; ++i) {
    if (WaitForSingleObject(handles_[i], 0) == WAIT_TIMEOUT) return false;
  }
  return true;
}

void EndedProcesses::wait_until_gone(int32_t least_ms, int32_t most_ms) const {
  // Elapsed time rather than an end tick: GetTickCount wraps every 49.7 days.
  const DWORD start = GetTickCount();
  HANDLE pending[MAXIMUM_WAIT_OBJECTS];
  for (;;) {
    const DWORD pending_count = still_running(pending, MAXIMUM_WAIT_OBJECTS);
    // While one runs, the wait may last to its end; once all are gone, only to the least.
    const DWORD until = static_cast<DWORD>(pending_count > 0 ? most_ms : least_ms);
    const DWORD elapsed = GetTickCount() - start;
    if (static_cast<int32_t>(until) <= 0 || elapsed >= until) return;
    if (pending_count == 0 || WaitForMultipleObjects(pending_count, pending, TRUE, until - elapsed) == WAIT_FAILED) {
      Sleep(until - elapsed);
      return;
    }
  }
}

DWORD EndedProcesses::still_running(HANDLE* pending, DWORD most) const {
  DWORD found = 0;
  for (int32_t i = 0; i < count_ && found < most; ++i) {
    if (WaitForSingleObject(handles_[i], 0) == WAIT_TIMEOUT) pending[found++] = handles_[i];
  }
  return found;
}

EndedProcesses terminate_processes_by_name(const Text& names, DWORD own_process_id) {
  EndedProcesses ended;
  if (names.empty()) return ended;  // no snapshot for nothing: taking one costs tens of ms
  const ProcessList entries = list_processes();  // one snapshot, taken before anything ends
  const TextList members = text_split(names, ",");
  for (int32_t m = 1; m <= members.count(); ++m) {
    for (int32_t i = 0; i < entries.count(); ++i) {
      const ProcessEntry& entry = entries.at(i);
      if (text_compare(entry.image_name, members.at(m)) != 0) continue;
      if (entry.process_id == own_process_id || entry.process_id == 0 || ended.holds(entry.process_id)) continue;
      // This entry's own process: a fresh look-up by name would find a process that is
      // already dying a second time, and let another of that name live on.
      ScopedHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.process_id));
      if (!process.valid()) {
        // A process that lets itself be ended but not waited on is still ended.
        ScopedHandle unwaitable(OpenProcess(PROCESS_TERMINATE, FALSE, entry.process_id));
        if (unwaitable.valid() && TerminateProcess(unwaitable.get(), 0)) ended.add_unwatched();
        continue;
      }
      if (!TerminateProcess(process.get(), 0)) continue;  // one that may not be ended runs on
      ended.add(process.release(), entry.process_id);
    }
  }
  return ended;
}
