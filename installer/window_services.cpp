#include "installer/window_services.h"

#include <shellapi.h>
#include <stdlib.h>

#include "installer/program.h"
#include "win/scoped_handle.h"
#include "text/memory.h"

namespace {

// Handles every pending message but WM_QUIT, which stays queued for the message loop.
void handle_pending_messages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
    if (message.message == WM_QUIT) return;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return;
    if (message.message == WM_QUIT) {  // arrived between the two looks: put it back
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    process_message(&message);
  }
}

// The default value of a key under HKEY_CLASSES_ROOT; empty when it is missing.
Text classes_default_value(const Text& key_name) {
  HKEY opened = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key_name.c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return Text();
  ScopedRegKey key(opened);
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(key.get(), nullptr, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return Text();
  // A command line is short; a value larger than this is not one.
  const DWORD kLongestValue = 32768;
  if ((type != REG_SZ && type != REG_EXPAND_SZ) || size == 0 || size > kLongestValue) return Text();
  HeapBuffer buffer(size + 1);
  Text value;
  if (RegQueryValueExA(key.get(), nullptr, nullptr, &type, buffer.bytes(), &size) == ERROR_SUCCESS)
    value = Text::of_bytes(buffer.chars(), static_cast<int32_t>(size));  // ends at the stored NUL
  return value;
}

}  // namespace

void process_message(MSG* message) {
  HWND window = main_window();
  if (window && message->message == WM_KEYDOWN && message->wParam == VK_ESCAPE) {
    SendMessageA(window, WM_CLOSE, 0, 0);
    return;
  }
  if (window && IsDialogMessageA(window, message)) return;
  TranslateMessage(message);
  DispatchMessageA(message);
}

void wait_processing_events(int32_t ms) {
  if (ms <= 0) return;
  // Elapsed time rather than an end tick: GetTickCount wraps every 49.7 days, and a
  // wait that began just before the wrap must not end early.
  const DWORD start = GetTickCount();
  handle_pending_messages();
  handle_pending_messages();
  while (GetTickCount() - start <= static_cast<DWORD>(ms)) {
    handle_pending_messages();
    handle_pending_messages();
    handle_pending_messages();
    handle_pending_messages();
  }
}

void open_web_page(HWND link_control, const Text& address) {
  set_control_text(link_control, address);
  if (address.empty()) return;
  HINSTANCE result = ShellExecuteA(nullptr, "open", address.c_str(), nullptr, nullptr, SW_SHOW);
  if (reinterpret_cast<INT_PTR>(result) > 32) return;
  // The shell knows no handler for the address: run what opens web pages from disk.
  Text file_type = classes_default_value(".htm");
  if (file_type.empty()) return;
  Text command = classes_default_value(join_text({file_type, "\\shell\\open\\command"}));
  if (command.empty()) return;
  int32_t placeholder = text_find(command, "\"%1\"");
  if (placeholder == -1) placeholder = text_find(command, "%1");
  if (placeholder != -1) command = text_head(command, placeholder - 1);
  WinExec(join_text({command, " ", address}).c_str(), SW_SHOW);
}

void set_control_text(HWND control, const Text& text) { SetWindowTextA(control, text.c_str()); }

Text control_text(HWND control) {
  int length = GetWindowTextLengthA(control);
  if (length <= 0) return Text();
  HeapBuffer buffer(static_cast<size_t>(length) + 1);
  int got = GetWindowTextA(control, buffer.chars(), length + 1);
  return Text::of_bytes(buffer.chars(), got > 0 ? got : 0);
}
