#include "uninstall/self_removal.h"

#include <windows.h>
#include <ntsecapi.h>
#include <shellapi.h>
#include <stdlib.h>
#include <wchar.h>

#include "system/file_calls.h"
#include "system/launch.h"
#include "system/path_compare.h"
#include "win/scoped_handle.h"

namespace {

const wchar_t kCleanupSwitch[] = L"/CLEANUP=";
const int kCleanupSwitchLength = 9;

// The temporary folder, ending in "\", in a form CreateProcess takes (shorter than
// MAX_PATH, its short form where the long one is not); empty when there is none.
WidePath temporary_folder() {
  const DWORD needed = GetTempPathW(0, nullptr);
  if (needed == 0) return WidePath();
  wchar_t* buffer = static_cast<wchar_t*>(malloc((needed + 1) * sizeof(wchar_t)));
  const DWORD length = GetTempPathW(needed + 1, buffer);
  WidePath folder = length > 0 && length <= needed ? WidePath(buffer, static_cast<int32_t>(length)) : WidePath();
  free(buffer);
  // Room for "~uninstall-0123456789abcdef\uninstall.exe".
  if (folder.length() > MAX_PATH - 48) {
    wchar_t short_form[MAX_PATH];
    const DWORD short_length = GetShortPathNameW(folder.c_str(), short_form, MAX_PATH);
    folder = short_length > 0 && short_length < MAX_PATH - 48 ? WidePath(short_form, static_cast<int32_t>(short_length))
                                                              : WidePath();
  }
  return folder;
}

// A new folder in `temp` with a name from the system's random numbers; empty when none
// could be made.
WidePath new_unpredictable_folder(const WidePath& temp) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    unsigned char random[8];
    if (!RtlGenRandom(random, sizeof random)) return WidePath();
    wchar_t name[32] = L"~uninstall-";
    for (int i = 0; i < 8; ++i) {
      name[11 + 2 * i] = L"0123456789abcdef"[random[i] >> 4];
      name[12 + 2 * i] = L"0123456789abcdef"[random[i] & 15];
    }
    name[27] = L'\0';
    const WidePath folder = with_suffix(temp, name);
    if (create_folder_of(folder)) return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return WidePath();
  }
  return WidePath();
}

// Copies the file `from` into the open, empty `to`.
bool copy_into(const WidePath& from, HANDLE to) {
  const OpenedFile source =
      open_file(from, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
  if (!source.valid()) return false;
  const DWORD kChunk = 64 * 1024;
  void* buffer = malloc(kChunk);
  bool ok = true;
  for (;;) {
    DWORD got = 0, written = 0;
    if (!file_calls.read_file(source.get(), buffer, kChunk, &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    if (!file_calls.write_file(to, buffer, got, &written, nullptr) || written != got) {
      ok = false;
      break;
    }
  }
  free(buffer);
  return ok;
}

bool is_uninstaller_name(const WidePath& path) {
  const wchar_t* name = wcsrchr(path.c_str(), L'\\');
  if (!name) return false;
  ++name;
  const int32_t length = static_cast<int32_t>(wcslen(name));
  return length >= 13 && lies_inside(WidePath(name, length), WidePath(L"uninstall", 9)) &&
         same_path(WidePath(name + length - 4, 4), WidePath(L".exe", 4)) &&
         (length == 13 || name[9] == L'-');
}

}  // namespace

bool start_self_removal(const WidePath& own, const WidePath& postponed) {
  const WidePath temp = temporary_folder();
  const WidePath folder = temp.empty() ? WidePath() : new_unpredictable_folder(temp);
  bool started = false;
  if (!folder.empty()) {
    const WidePath copy = with_suffix(folder, L"\\uninstall.exe");
    // Written through a handle that lets nobody else write; before it is closed, a second
    // one, which deletes the copy when the copy's process (which inherits it) ends, holds
    // the file (so the first shares deletion with it). The program loader shares reading
    // and deletion with the second.
    OpenedFile writing = open_file(copy, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL);
    if (writing.valid() && !copy_into(own, writing.get())) {
      writing.reset();
      delete_file_of(copy);
    }
    if (writing.valid()) {
      SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
      const OpenedFile holding = open_file(copy, GENERIC_READ | DELETE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                           FILE_FLAG_DELETE_ON_CLOSE, &inherited);
      writing.reset();
      HANDLE self = nullptr;
      if (holding.valid() && DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self,
                                             SYNCHRONIZE, TRUE, 0)) {
        ScopedHandle self_for_copy(self);
        // "COPY" /CLEANUP=HANDLE "OWN" "FOLDER"...
        wchar_t handle_value[24];
        wsprintfW(handle_value, L"%lu", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(self)));
        WidePath command = quoted_argument(copy);
        command = with_suffix(with_suffix(with_suffix(command, L" "), kCleanupSwitch), handle_value);
        command = with_suffix(with_suffix(command, L" "), quoted_argument(own).c_str());
        command = with_suffix(command, postponed.c_str());
        ProcessStart how;
        how.program = copy;
        how.folder = temp;
        how.inherit_handles = true;
        how.show_normal = false;
        StartedProcess process;
        started = create_process(command, how, &process);
      }
    }
    // Without a copy running, closing the holding handle has deleted the copy (where
    // there was one).
    if (!started) {
      delete_file_of(copy);
      remove_folder_of(folder);
    }
  }
  if (!started) {
    delete_at_restart(own);
    delete_at_restart(folder_of(own));
  }
  return started;
}

bool is_cleanup_command_line(const wchar_t* command_line) {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(command_line, &count);
  if (!args) return false;
  const bool cleanup = count >= 2 && wcsncmp(args[1], kCleanupSwitch, kCleanupSwitchLength) == 0;
  LocalFree(args);
  return cleanup;
}

int run_cleanup(const wchar_t* command_line) {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(command_line, &count);
  if (!args) return 1;
  if (count >= 3 && wcsncmp(args[1], kCleanupSwitch, kCleanupSwitchLength) == 0) {
    // The uninstaller's process, handed down: waited for with no time limit. A handle
    // that cannot be waited on means no uninstaller handed it, and nothing is deleted.
    const HANDLE uninstaller =
        reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(wcstoul(args[1] + kCleanupSwitchLength, nullptr, 10)));
    const WidePath own(args[2], static_cast<int32_t>(wcslen(args[2])));
    // Only an uninstaller is ever deleted here.
    if (WaitForSingleObject(uninstaller, INFINITE) == WAIT_OBJECT_0 && is_uninstaller_name(own)) {
      CloseHandle(uninstaller);
      // The ended process may let go of its file a moment later.
      for (int i = 0; i < 50 && !delete_file_of(own) && attributes_of(own) != INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(100);
      // Only empty folders go.
      for (int i = 3; i < count; ++i) remove_folder_of(wide_of_chars(args[i]));
    }
  }
  LocalFree(args);
  // Where the file could not be deleted on close, it goes at the next restart, and its
  // folder after it.
  const WidePath self = own_module_path();
  delete_at_restart(self);
  delete_at_restart(folder_of(self));
  return 0;
}
