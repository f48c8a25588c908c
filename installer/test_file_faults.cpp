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
//   folder  the folder is not made (access denied)
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "installer/program.h"
#include "installer/test_probe.h"
#include "system/file_calls.h"
#include "win/gbk_wide.h"
#include "win/scoped_handle.h"
#include "win/wide_path.h"

namespace {

enum class FaultKind { create, write, short_write, close, folder };

struct FaultRule {
  FaultKind kind;
  int nth;
  char suffix[MAX_PATH];
  int seen;
};

struct WatchedFile {
  HANDLE handle;
  FaultRule* rule;  // the write, short or close rule whose suffix the path matched
  bool full;        // the disk has "filled up" for this file
};

const int kMaxRules = 8;
const int kMaxWatched = 32;
FaultRule g_rules[kMaxRules];
int g_rule_count = 0;
WatchedFile g_watched[kMaxWatched];
FileCalls g_real;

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

// A rule that counts the writes or the closing of a file with this path.
FaultRule* rule_for_file(const char* path) {
  for (int i = 0; i < g_rule_count; ++i) {
    FaultRule& r = g_rules[i];
    if ((r.kind == FaultKind::write || r.kind == FaultKind::short_write || r.kind == FaultKind::close) &&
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

bool parse_kind(const char* word, FaultKind* kind) {
  static const struct { const char* word; FaultKind kind; } kinds[] = {
      {"create", FaultKind::create}, {"write", FaultKind::write}, {"short", FaultKind::short_write},
      {"close", FaultKind::close},   {"folder", FaultKind::folder}};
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
  const WidePath path = long_path_form(with_suffix(own_module_path(), L".faults"));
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
  file_calls.close_file = close_file;
  file_calls.create_folder = create_folder;
}
