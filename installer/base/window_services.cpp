#include "installer/base/window_services.h"

#include <shellapi.h>
#include <stdlib.h>

#include "installer/base/program.h"
#include "system/launch.h"
#include "system/registry_key.h"
#include "text/memory.h"
#include "win/gbk_wide.h"

namespace {

// Handles every pending message but WM_QUIT, which stays queued for the message loop.
void handle_pending_messages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
    if (message.message == WM_QUIT) return;
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return;
    if (message.message == WM_QUIT) {  // arrived between the two looks: put it back
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    process_message(&message);
  }
}

// The default value of a key under HKEY_CLASSES_ROOT; empty when it is missing. The
// command is kept wide: it names a program anywhere on the disk, GBK or not.
WidePath classes_default_value(const WidePath& key_name) {
  RegistryKey key;
  if (key.open(RegistryRoot::classes_root, key_name, KEY_QUERY_VALUE) != ERROR_SUCCESS) return WidePath();
  DWORD type = REG_NONE;
  return key.read_wide_string(nullptr, &type);
}

// The first position of `needle` in `text`; -1 when it is missing.
int32_t wide_find(const WidePath& text, const wchar_t* needle) {
  for (int32_t at = 0; at < text.length(); ++at) {
    int32_t i = 0;
    while (needle[i] && at + i < text.length() && text.c_str()[at + i] == needle[i]) ++i;
    if (!needle[i]) return at;
  }
  return -1;
}


}  // namespace

void process_message(MSG* message) {
  HWND window = main_window();
  if (window && message->message == WM_KEYDOWN && message->wParam == VK_ESCAPE) {
    SendMessageW(window, WM_CLOSE, 0, 0);
    return;
  }
  if (window && IsDialogMessageW(window, message)) return;
  TranslateMessage(message);
  DispatchMessageW(message);
}

void wait_processing_events(int32_t ms) {
  if (ms <= 0) return;
  // Elapsed time rather than an end tick: GetTickCount wraps every 49.7 days, and a
  // wait that began just before the wrap must not end early.
  const DWORD start = GetTickCount();
  for (;;) {
    handle_pending_messages();
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed > static_cast<DWORD>(ms)) return;
    // Asleep until a new message comes or the time is up: a wait keeps no processor busy
    // (under emulation a polling second cost as much processor time as it lasted).
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(ms) - elapsed + 1, QS_ALLINPUT);
  }
}

void wait_for_ended_processing_events(const EndedProcesses& ended, int32_t least_ms, int32_t most_ms) {
  const DWORD start = GetTickCount();
  // One place of the wait is the message queue's.
  HANDLE pending[MAXIMUM_WAIT_OBJECTS - 1];
  for (;;) {
    handle_pending_messages();
    const DWORD pending_count = ended.still_running(pending, MAXIMUM_WAIT_OBJECTS - 1);
    const DWORD until = static_cast<DWORD>(pending_count > 0 ? most_ms : least_ms);
    const DWORD elapsed = GetTickCount() - start;
    if (static_cast<int32_t>(until) <= 0 || elapsed >= until) return;
    // Any one of them going, or any new message, wakes the wait; the loop then looks again.
    if (MsgWaitForMultipleObjects(pending_count, pending, FALSE, until - elapsed, QS_ALLINPUT) == WAIT_FAILED) {
      wait_processing_events(static_cast<int32_t>(until - elapsed));  // the queue alone, then
      return;
    }
  }
}

void open_web_page(HWND link_control, const Text& address) {
  set_control_text(link_control, address);
  if (address.empty()) return;
  const WidePath wide_address = wide_of_gbk(address);
  HINSTANCE result = ShellExecuteW(nullptr, L"open", wide_address.c_str(), nullptr, nullptr, SW_SHOW);
  if (reinterpret_cast<INT_PTR>(result) > 32) return;
  // The shell knows no handler for the address: run what opens web pages from disk.
  const WidePath file_type = classes_default_value(WidePath(L".htm", 4));
  if (file_type.empty()) return;
  WidePath command = classes_default_value(with_suffix(file_type, L"\\shell\\open\\command"));
  if (command.empty()) return;
  int32_t placeholder = wide_find(command, L"\"%1\"");
  if (placeholder == -1) placeholder = wide_find(command, L"%1");
  if (placeholder != -1) command = WidePath(command.c_str(), placeholder);
  // Started as WinExec starts a program: in the installer's current folder, not waited for.
  start_process(with_suffix(with_suffix(command, L" "), wide_address.c_str()), WidePath(), 0);
}

void set_control_text(HWND control, const Text& text) { SetWindowTextW(control, wide_of_gbk(text).c_str()); }

void set_control_wide_text(HWND control, const WidePath& text) { SetWindowTextW(control, text.c_str()); }

WidePath control_wide_text(HWND control) {
  const int length = GetWindowTextLengthW(control);
  if (length <= 0) return WidePath();
  HeapBuffer buffer(sizeof(wchar_t) * (static_cast<size_t>(length) + 1));
  wchar_t* chars = reinterpret_cast<wchar_t*>(buffer.bytes());
  const int got = GetWindowTextW(control, chars, length + 1);
  return WidePath(chars, got > 0 ? got : 0);
}

Text control_text(HWND control) { return gbk_of_wide(control_wide_text(control)); }
