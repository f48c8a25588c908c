#include "tests/win/system/recorded_registry_calls.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

namespace {

// Shared state of the wrappers: the table they forward to, the log that tests read, the fault
// switches set through RecordedRegistryCalls, and the real switch addresses that
// recorded_proc_address fills in.
struct Recorder {
  RegistryCalls real;
  RecordedCalls calls;
  bool pretend_architecture = false;
  int32_t architecture = 0;
  bool fail_fs_disable = false;
  bool watch_redirection = false;
  std::string module;  // of the latest GetModuleHandleW
  FARPROC real_disable_fs = nullptr;
  FARPROC real_revert_fs = nullptr;
  FARPROC real_disable_reflection = nullptr;
  FARPROC real_enable_reflection = nullptr;
};
// Set by the constructor and cleared by the destructor; every wrapper dereferences it, so none may
// run outside that span.
Recorder* recorder = nullptr;

// Gives lower-case hex with no prefix, so 0x20119 becomes "20119". unsigned long is 32 bits on
// Windows, so 16 bytes hold any value.
std::string hex(unsigned long value) {
  char buffer[16];
  snprintf(buffer, sizeof(buffer), "%lx", value);
  return buffer;
}

// Function pointers are cast through the generic void (*)() type, in both directions, to reach and
// to leave FARPROC.
template <typename Function>
Function as(FARPROC address) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

template <typename Function>
FARPROC to_farproc(Function function) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

BOOL WINAPI recorded_disable_fs(PVOID* saved_state) {
  recorder->calls.events.push_back("disable_fs");
  // On a forced failure this returns FALSE before the real call, so nothing is added to
  // saved_states and redirection stays as it was.
  if (recorder->fail_fs_disable) return FALSE;
  BOOL result = as<BOOL(WINAPI*)(PVOID*)>(recorder->real_disable_fs)(saved_state);
  // Logged after the real call, because that call writes the state that the revert must later
  // receive.
  recorder->calls.saved_states.push_back(*saved_state);
  return result;
}

BOOL WINAPI recorded_revert_fs(PVOID saved_state) {
  recorder->calls.events.push_back("revert_fs");
  recorder->calls.reverted_states.push_back(saved_state);
  return as<BOOL(WINAPI*)(PVOID)>(recorder->real_revert_fs)(saved_state);
}

LONG WINAPI recorded_disable_reflection(HKEY key) {
  recorder->calls.events.push_back("disable_reflection");
  recorder->calls.reflection_keys.push_back(key);
  return as<LONG(WINAPI*)(HKEY)>(recorder->real_disable_reflection)(key);
}

LONG WINAPI recorded_enable_reflection(HKEY key) {
  recorder->calls.events.push_back("enable_reflection");
  recorder->calls.reflection_keys.push_back(key);
  return as<LONG(WINAPI*)(HKEY)>(recorder->real_enable_reflection)(key);
}

LONG WINAPI recorded_open_key(HKEY root, LPCWSTR path, DWORD options, REGSAM access, PHKEY key) {
  if (recorder->watch_redirection) {
    // Sampled before the real open, so it shows the redirection state in force for the open
    // itself.
    recorder->calls.machine_at_open.push_back(pe_machine("C:\\windows\\system32\\kernel32.dll"));
  }
  LONG result = recorder->real.open_key(root, path, options, access, key);
  // Access is logged as hex, so KEY_READ with KEY_WOW64_64KEY (0x20019 | 0x100) appears as "open
  // 20119". The key is kept only on success, so that tests can compare it with closed_keys.
  std::string event = "open " + hex(access);
  if (result == ERROR_SUCCESS) {
    recorder->calls.opened_keys.push_back(*key);
  } else {
    event += " failed";
  }
  recorder->calls.events.push_back(event);
  return result;
}

LONG WINAPI recorded_query_value(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                 LPDWORD size) {
  recorder->calls.events.push_back("query");
  return recorder->real.query_value(key, name, reserved, type, data, size);
}

LONG WINAPI recorded_close_key(HKEY key) {
  recorder->calls.events.push_back("close");
  recorder->calls.closed_keys.push_back(key);
  return recorder->real.close_key(key);
}

void WINAPI recorded_native_info(LPSYSTEM_INFO info) {
  recorder->calls.events.push_back("native_info");
  recorder->real.get_native_system_info(info);
  // Applied after the real call, so it overrides the first four bytes: the processor architecture
  // word and the reserved word beside it.
  if (recorder->pretend_architecture) memcpy(info, &recorder->architecture, sizeof(recorder->architecture));
}

HMODULE WINAPI recorded_module_handle(LPCWSTR name) {
  // Remembered for the next lookup event, since the HMODULE passed to GetProcAddress carries no
  // readable name; a null name leaves it empty.
  recorder->module.clear();
  for (const wchar_t* c = name; c && *c; ++c) recorder->module += static_cast<char>(*c);  // ASCII DLL names
  return recorder->real.get_module_handle(name);
}

// Hands out a recording stand-in for each of the four switches, which calls the real one.
FARPROC WINAPI recorded_proc_address(HMODULE module, LPCSTR name) {
  recorder->calls.events.push_back("lookup " + recorder->module + " " + name);
  FARPROC real = recorder->real.get_proc_address(module, name);
  if (!real) return nullptr;
  struct Switch {
    const char* name;
    FARPROC* real;
    FARPROC stand_in;
  } switches[] = {
      {"Wow64DisableWow64FsRedirection", &recorder->real_disable_fs, to_farproc(recorded_disable_fs)},
      {"Wow64RevertWow64FsRedirection", &recorder->real_revert_fs, to_farproc(recorded_revert_fs)},
      {"RegDisableReflectionKey", &recorder->real_disable_reflection, to_farproc(recorded_disable_reflection)},
      {"RegEnableReflectionKey", &recorder->real_enable_reflection, to_farproc(recorded_enable_reflection)},
  };
  for (Switch& s : switches) {
    if (strcmp(name, s.name) == 0) {
      *s.real = real;
      return s.stand_in;
    }
  }
  // Any other name gets the real address, unwrapped.
  return real;
}

}  // namespace

int RecordedCalls::count(const std::string& event) const {
  return static_cast<int>(std::count(events.begin(), events.end(), event));
}

// Counts the events that begin with "lookup "; rfind from position 0 matches only at the start.
int RecordedCalls::count_lookups() const {
  return static_cast<int>(std::count_if(events.begin(), events.end(),
                                        [](const std::string& e) { return e.rfind("lookup ", 0) == 0; }));
}

RecordedRegistryCalls::RecordedRegistryCalls() : real_(registry_calls) {
  recorder = new Recorder;
  // real_ copies the table before any entry is replaced, and the Recorder forwards to that copy,
  // so the wrappers never call themselves.
  recorder->real = real_;
  // The reads are recorded; the writes stay the real ones.
  registry_calls.open_key = recorded_open_key;
  registry_calls.query_value = recorded_query_value;
  registry_calls.close_key = recorded_close_key;
  registry_calls.get_native_system_info = recorded_native_info;
  registry_calls.get_module_handle = recorded_module_handle;
  registry_calls.get_proc_address = recorded_proc_address;
}

RecordedRegistryCalls::~RecordedRegistryCalls() {
  // The table is restored before the Recorder is freed, so any later registry call no longer
  // reaches the wrappers.
  registry_calls = real_;
  delete recorder;
  recorder = nullptr;
}

void RecordedRegistryCalls::pretend_architecture(int32_t architecture_and_reserved) {
  recorder->pretend_architecture = true;
  recorder->architecture = architecture_and_reserved;
}

void RecordedRegistryCalls::fail_fs_disable() { recorder->fail_fs_disable = true; }

void RecordedRegistryCalls::watch_redirection() { recorder->watch_redirection = true; }

const RecordedCalls& RecordedRegistryCalls::calls() const { return recorder->calls; }

WORD pe_machine(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  unsigned char header[4096];
  DWORD read = 0;
  ReadFile(file, header, sizeof(header), &read, nullptr);
  CloseHandle(file);
  // 0x40 bytes cover the DOS header, whose field at 0x3c holds the offset of the PE signature.
  if (read < 0x40) return 0;
  DWORD pe_offset;
  memcpy(&pe_offset, header + 0x3c, sizeof(pe_offset));
  // The signature takes four bytes and the machine field takes two after it, so pe_offset + 6 must
  // fit within the bytes read.
  if (pe_offset + 6 > read || memcmp(header + pe_offset, "PE\0\0", 4) != 0) return 0;
  WORD machine;
  memcpy(&machine, header + pe_offset + 4, sizeof(machine));
  return machine;
}
