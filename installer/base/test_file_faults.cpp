// Only in the probe build that the end-to-end tests run (see test_probe.h): makes chosen
// file calls fail, so that a test can show what the installer reports when the disk
// fills up or refuses a file, without needing such a disk.
//
// "<own path>.faults" holds one rule a line: KIND N SUFFIX. The rule counts the calls
// of its kind on paths that end in SUFFIX (bytes, GBK) and makes the N-th of them fail:
//   create  the file is not created (access denied)
//   write   nothing is written (disk full); so is every later write to that file
//   short   half of the bytes are taken and success is reported; every later write to
//           that file takes nothing (disk full)
//   close   closing reports an error
//   read    nothing is read (a read error, as a bad sector gives); so is every later read
//           of a file with that suffix, through any handle: a bad sector stays bad
//   folder  the folder is not made (access denied)
//   delete  the file is not deleted (access denied), as a file in use is not
//   remove  the folder is not removed (access denied)
//   value   the registry value of that name is not written (access denied)
//   key     the registry key whose path ends so is not deleted (access denied)
//   link    the path reads as a junction (a reparse point), on every call (N is not counted):
//           Wine makes none, and the uninstaller must not go through one
//   runas   the restart through the "runas" verb of the program whose path ends so is
//           declined at its prompt (ERROR_CANCELLED), as a person answering "no" would
//   limited the process's token reads as not elevated (N and SUFFIX are not looked at), as a
//           filtered administrator's or a standard user's does under UAC
// Every "runas" restart is recorded in the probe file ("runas: FILE PARAMETERS"), declined
// or not, so that a test sees what the uninstaller asked for.
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "installer/base/program.h"
#include "installer/base/test_probe.h"
#include "system/elevation_calls.h"
#include "system/file_calls.h"
#include "system/registry_calls.h"
#include "system/windows_path.h"
#include "win/gbk_wide.h"
#include "win/scoped_handle.h"
#include "win/wide_path.h"

namespace {

enum class FaultKind {
  create, write, short_write, close, read, folder, delete_file, remove_folder, value, key, link, runas, limited };

struct FaultRule {
  FaultKind kind;
  int nth;
  char suffix[MAX_PATH];
  int seen;
  bool tripped;  // a read rule whose N-th read has failed
};

struct WatchedFile {
  HANDLE handle;
  FaultRule* rule;  // the write, short, close or read rule whose suffix the path matched
  bool full;        // the disk has "filled up" for this file
};

const int kMaxRules = 8;
const int kMaxWatched = 32;
FaultRule g_rules[kMaxRules];
int g_rule_count = 0;
WatchedFile g_watched[kMaxWatched];
FileCalls g_real;
RegistryCalls g_real_registry;
ElevationCalls g_real_elevation;

bool ends_with(const char* path, const char* suffix) {
  const size_t p = strlen(path), s = strlen(suffix);
  return p >= s && memcmp(path + p - s, suffix, s) == 0;
}

// The rule of `kind` whose N-th matching call this is, counting the call.
FaultRule* due_rule(FaultKind kind, const char* path) {
  for (int i = 0; i < g_rule_count; ++i) {
    FaultRule& r = g_rules[i];
    if (r.kind == kind && ends_with(path, r.suffix) && ++r.seen == r.nth) return &r;
  }
  return nullptr;
}

// A rule that counts the writes, the reads or the closing of a file with this path.
FaultRule* rule_for_file(const char* path) {
  for (int i = 0; i < g_rule_count; ++i) {
    FaultRule& r = g_rules[i];
    if ((r.kind == FaultKind::write || r.kind == FaultKind::short_write || r.kind == FaultKind::close ||
         r.kind == FaultKind::read) &&
        ends_with(path, r.suffix))
      return &r;
  }
  return nullptr;
}

WatchedFile* watched(HANDLE handle) {
  for (WatchedFile& w : g_watched)
    if (w.rule && w.handle == handle) return &w;
  return nullptr;
}

// The calls take UTF-16 names; the rules' suffixes are GBK.
HANDLE WINAPI create_file(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                          DWORD disposition, DWORD flags, HANDLE template_file) {
  const Text name = gbk_of_wide(path);
  if (due_rule(FaultKind::create, name.c_str())) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = g_real.create_file(path, access, share, security, disposition, flags, template_file);
  FaultRule* rule = rule_for_file(name.c_str());
  if (handle != INVALID_HANDLE_VALUE && rule) {
    for (WatchedFile& w : g_watched) {
      if (w.rule) continue;
      w = WatchedFile{handle, rule, false};
      break;
    }
  }
  return handle;
}

BOOL WINAPI write_file(HANDLE handle, LPCVOID bytes, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
  WatchedFile* w = watched(handle);
  if (w && !w->full && (w->rule->kind == FaultKind::write || w->rule->kind == FaultKind::short_write) &&
      ++w->rule->seen == w->rule->nth) {
    w->full = true;
    if (w->rule->kind == FaultKind::short_write && size > 1)
      return g_real.write_file(handle, bytes, size / 2, written, overlapped);
    if (written) *written = 0;
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  if (w && w->full) {
    if (written) *written = 0;
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  return g_real.write_file(handle, bytes, size, written, overlapped);
}

BOOL WINAPI read_file(HANDLE handle, LPVOID bytes, DWORD size, LPDWORD got, LPOVERLAPPED overlapped) {
  WatchedFile* w = watched(handle);
  if (w && w->rule->kind == FaultKind::read && (w->rule->tripped || ++w->rule->seen == w->rule->nth)) {
    w->rule->tripped = true;
    if (got) *got = 0;
    SetLastError(ERROR_READ_FAULT);
    return FALSE;
  }
  return g_real.read_file(handle, bytes, size, got, overlapped);
}

BOOL WINAPI close_file(HANDLE handle) {
  WatchedFile* w = watched(handle);
  bool fail = false;
  if (w) {
    fail = w->rule->kind == FaultKind::close && ++w->rule->seen == w->rule->nth;
    w->rule = nullptr;
  }
  const BOOL closed = g_real.close_file(handle);
  if (fail) {
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  return closed;
}

BOOL WINAPI create_folder(LPCWSTR path, LPSECURITY_ATTRIBUTES security) {
  if (due_rule(FaultKind::folder, gbk_of_wide(path).c_str())) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return g_real.create_folder(path, security);
}

// A call on `path` that fails with "access denied" when a rule of `kind` is due.
bool denied(FaultKind kind, LPCWSTR path) {
  if (!due_rule(kind, gbk_of_wide(path).c_str())) return false;
  SetLastError(ERROR_ACCESS_DENIED);
  return true;
}

DWORD WINAPI get_attributes(LPCWSTR path) {
  const DWORD attributes = g_real.get_attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return attributes;
  const Text name = gbk_of_wide(path);
  for (int i = 0; i < g_rule_count; ++i)
    if (g_rules[i].kind == FaultKind::link && ends_with(name.c_str(), g_rules[i].suffix))
      return attributes | FILE_ATTRIBUTE_REPARSE_POINT;
  return attributes;
}

BOOL WINAPI delete_file(LPCWSTR path) { return !denied(FaultKind::delete_file, path) && g_real.delete_file(path); }

BOOL WINAPI remove_folder(LPCWSTR path) {
  return !denied(FaultKind::remove_folder, path) && g_real.remove_folder(path);
}

LONG WINAPI set_value(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size) {
  if (name && denied(FaultKind::value, name)) return ERROR_ACCESS_DENIED;
  return g_real_registry.set_value(key, name, reserved, type, data, size);
}

LONG WINAPI delete_key(HKEY root, LPCWSTR path) {
  if (denied(FaultKind::key, path)) return ERROR_ACCESS_DENIED;
  return g_real_registry.delete_key(root, path);
}

// RegDeleteKeyExW, which the entry's deletion looks up on 64-bit Windows, under the same
// rule.
using DeleteKeyEx = LONG(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);
DeleteKeyEx g_real_delete_key_ex = nullptr;
LONG WINAPI delete_key_ex(HKEY root, LPCWSTR path, REGSAM view, DWORD reserved) {
  if (denied(FaultKind::key, path)) return ERROR_ACCESS_DENIED;
  return g_real_delete_key_ex(root, path, view, reserved);
}

FARPROC WINAPI get_proc_address(HMODULE module, LPCSTR name) {
  FARPROC real = g_real_registry.get_proc_address(module, name);
  if (real && reinterpret_cast<ULONG_PTR>(name) > 0xFFFF && strcmp(name, "RegDeleteKeyExW") == 0) {
    g_real_delete_key_ex = reinterpret_cast<DeleteKeyEx>(reinterpret_cast<void*>(real));
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(delete_key_ex));
  }
  return real;
}

BOOL WINAPI shell_execute(SHELLEXECUTEINFOW* info) {
  const bool runas = info->lpVerb && lstrcmpiW(info->lpVerb, L"runas") == 0;
  if (runas) {
    PROBE_RECORD("runas: ", gbk_of_wide(wide_of_chars(info->lpFile)), " ",
                 gbk_of_wide(wide_of_chars(info->lpParameters ? info->lpParameters : L"")));
    if (due_rule(FaultKind::runas, gbk_of_wide(wide_of_chars(info->lpFile)).c_str())) {
      SetLastError(ERROR_CANCELLED);
      return FALSE;
    }
  }
  return g_real_elevation.shell_execute(info);
}

BOOL WINAPI get_token_information(HANDLE token, TOKEN_INFORMATION_CLASS kind, void* information, DWORD size,
                                  DWORD* needed) {
  const BOOL got = g_real_elevation.get_token_information(token, kind, information, size, needed);
  for (int i = 0; i < g_rule_count; ++i)
    if (got && kind == TokenElevation && g_rules[i].kind == FaultKind::limited)
      static_cast<TOKEN_ELEVATION*>(information)->TokenIsElevated = 0;
  return got;
}

bool parse_kind(const char* word, FaultKind* kind) {
  static const struct { const char* word; FaultKind kind; } kinds[] = {
      {"create", FaultKind::create}, {"write", FaultKind::write}, {"short", FaultKind::short_write},
      {"close", FaultKind::close},   {"read", FaultKind::read},     {"folder", FaultKind::folder},
      {"delete", FaultKind::delete_file},
      {"remove", FaultKind::remove_folder}, {"value", FaultKind::value}, {"key", FaultKind::key},
      {"link", FaultKind::link}, {"runas", FaultKind::runas}, {"limited", FaultKind::limited}};
  for (const auto& k : kinds) {
    if (strcmp(word, k.word) == 0) {
      *kind = k.kind;
      return true;
    }
  }
  return false;
}

}  // namespace

void probe_install_file_faults() {
  const WidePath path = windows_path(with_suffix(own_module_path(), L".faults"));
  ScopedFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return;
  char text[4096];
  DWORD got = 0;
  if (!ReadFile(file.get(), text, sizeof text - 1, &got, nullptr)) return;
  text[got] = '\0';
  for (char* line = strtok(text, "\r\n"); line && g_rule_count < kMaxRules; line = strtok(nullptr, "\r\n")) {
    char word[16];
    FaultRule rule = {};
    if (sscanf(line, "%15s %d %259s", word, &rule.nth, rule.suffix) != 3 || !parse_kind(word, &rule.kind))
      continue;
    g_rules[g_rule_count++] = rule;
    PROBE_RECORD("fault: ", Text(line));
  }
  g_real = file_calls;
  file_calls.create_file = create_file;
  file_calls.write_file = write_file;
  file_calls.read_file = read_file;
  file_calls.close_file = close_file;
  file_calls.create_folder = create_folder;
  file_calls.delete_file = delete_file;
  file_calls.remove_folder = remove_folder;
  file_calls.get_attributes = get_attributes;
  g_real_registry = registry_calls;
  registry_calls.set_value = set_value;
  registry_calls.delete_key = delete_key;
  registry_calls.get_proc_address = get_proc_address;
  g_real_elevation = elevation_calls;
  elevation_calls.shell_execute = shell_execute;
  elevation_calls.get_token_information = get_token_information;
}
