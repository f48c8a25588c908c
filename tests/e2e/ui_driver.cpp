#include "tests/e2e/ui_driver.h"

#include <wchar.h>

#include <stdio.h>
#include <stdlib.h>

namespace {

// Wine's and Windows' message boxes show their text in a static control with this id.
const int kMessageBoxTextId = 0xFFFF;

struct Search {
  DWORD pid;
  const char* class_name;
  const char* title;
  HWND found;
};

BOOL CALLBACK match_window(HWND window, LPARAM param) {
  Search* search = reinterpret_cast<Search*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (search->pid && pid != search->pid) return TRUE;
  if (!IsWindowVisible(window)) return TRUE;
  if (search->class_name && text_compare(window_class(window), search->class_name) != 0) return TRUE;
  if (search->title && text_compare(window_text(window), search->title) != 0) return TRUE;
  search->found = window;
  return FALSE;
}

}  // namespace

// The driver reads and writes GBK whatever the prefix's code page: texts and command
// lines cross into Windows in UTF-16, converted with code page 936 named.
std::wstring wide_of(const Text& gbk) {
  if (gbk.empty()) return std::wstring();
  std::wstring wide(static_cast<size_t>(gbk.len()), L'\0');
  const int n = MultiByteToWideChar(936, 0, gbk.c_str(), gbk.len(), &wide[0], gbk.len());
  wide.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return wide;
}

Text gbk_of(const wchar_t* chars, int length) {
  if (length <= 0) return Text();
  std::string gbk(static_cast<size_t>(length) * 2, '\0');
  const int n = WideCharToMultiByte(936, 0, chars, length, &gbk[0], static_cast<int>(gbk.size()), nullptr, nullptr);
  return Text::of_bytes(gbk.data(), n > 0 ? n : 0);
}

ChildProcess::~ChildProcess() {
  if (!process_) return;
  if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 1);
  CloseHandle(process_);
}

bool ChildProcess::start(const Text& command_line, const char* folder) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  std::wstring writable = wide_of(command_line);  // CreateProcessW may write into its command line
  const std::wstring wide_folder = folder ? wide_of(folder) : std::wstring();
  if (!CreateProcessW(nullptr, &writable[0], nullptr, nullptr, FALSE, 0, nullptr,
                      folder ? wide_folder.c_str() : nullptr, &startup, &info))
    return false;
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  id_ = info.dwProcessId;
  return true;
}

bool ChildProcess::start_wide(const wchar_t* command_line) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  const size_t length = wcslen(command_line);
  wchar_t* writable = new wchar_t[length + 1];  // CreateProcessW may write into it
  wcscpy(writable, command_line);
  const BOOL started = CreateProcessW(nullptr, writable, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info);
  delete[] writable;
  if (!started) return false;
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  id_ = info.dwProcessId;
  return true;
}

long ChildProcess::wait_for_exit(DWORD timeout_ms) {
  if (!process_ || WaitForSingleObject(process_, timeout_ms) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  return static_cast<long>(code);
}

HWND wait_for_window(DWORD pid, const char* class_name, const char* title, DWORD timeout_ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    Search search = {pid, class_name, title, nullptr};
    EnumWindows(match_window, reinterpret_cast<LPARAM>(&search));
    if (search.found) return search.found;
    if (GetTickCount() - start > timeout_ms) return nullptr;
    Sleep(50);
  }
}

std::wstring window_wide_text(HWND window) {
  // WM_GETTEXT reaches other processes' controls too, unlike GetWindowTextW.
  LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  if (length <= 0) return std::wstring();
  std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
  LRESULT got = SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(length + 1), reinterpret_cast<LPARAM>(&buffer[0]));
  buffer.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return buffer;
}

Text window_text(HWND window) {
  const std::wstring wide = window_wide_text(window);
  return gbk_of(wide.data(), static_cast<int>(wide.size()));
}

Text window_class(HWND window) {
  char name[256];
  int n = GetClassNameA(window, name, sizeof name);
  return Text::of_bytes(name, n > 0 ? n : 0);
}

MessageBoxView read_message_box(HWND box) {
  MessageBoxView view;
  view.owner = GetWindow(box, GW_OWNER);
  view.title = window_text(box);
  HWND text = GetDlgItem(box, kMessageBoxTextId);
  if (text) view.text = window_text(text);
  // The icon is the dialog's static control that holds an icon.
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (text_compare(window_class(child), "Static") == 0 && SendMessageA(child, STM_GETICON, 0, 0) != 0)
      view.has_icon = true;
  }
  view.ok_only = GetDlgItem(box, IDOK) && !GetDlgItem(box, IDCANCEL) && !GetDlgItem(box, IDYES) &&
                 !GetDlgItem(box, IDNO);
  return view;
}

void press_dialog_button(HWND dialog, int id) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

Text printable(const Text& t) {
  Text out;
  for (int32_t i = 0; i < t.len(); ++i) {
    char piece[8];
    unsigned char c = t.byte_at(i);
    if (c >= 0x20 && c < 0x7F) snprintf(piece, sizeof piece, "%c", c);
    else snprintf(piece, sizeof piece, "\\x%02X", c);
    out = join_text({out, piece});
  }
  return out;
}

RECT rect_in_parent(HWND window) {
  RECT rect = {};
  GetWindowRect(window, &rect);
  HWND parent = GetAncestor(window, GA_PARENT);
  if (parent && parent != GetDesktopWindow()) MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

ControlView view_control(HWND control) {
  ControlView view;
  view.rect = rect_in_parent(control);
  view.text = window_text(control);
  view.class_name = window_class(control);
  view.visible = IsWindowVisible(control) != FALSE;
  view.style = GetWindowLongA(control, GWL_STYLE);
  view.ex_style = GetWindowLongA(control, GWL_EXSTYLE);
  view.own_visible = (view.style & WS_VISIBLE) != 0;
  view.enabled = IsWindowEnabled(control) != FALSE;
  return view;
}

void click_button(HWND button) { SendMessageA(button, BM_CLICK, 0, 0); }

void post_click_button(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

void post_key(HWND control, WPARAM virtual_key) {
  PostMessageA(control, WM_KEYDOWN, virtual_key, 1);
  PostMessageA(control, WM_KEYUP, virtual_key, 0xC0000001);
}

void post_close(HWND window) { PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0); }

bool take_screenshot(const char* linux_path, HWND window) {
  // Let the window finish painting first.
  Sleep(1500);
  Text windows_path = join_text({"Z:", linux_path});
  DeleteFileA(windows_path.c_str());
  Text crop;
  RECT r;
  if (window && GetWindowRect(window, &r)) {
    char geometry[64];
    snprintf(geometry, sizeof geometry, "-crop %ldx%ld+%ld+%ld +repage ", r.right - r.left, r.bottom - r.top, r.left,
             r.top);
    crop = geometry;
  }
  Text command = join_text({"/usr/bin/import -window root ", crop, linux_path});
  ChildProcess import;
  if (!import.start(command)) return false;
  // Wine cannot wait for a Linux process: wait for its file instead.
  for (int i = 0; i < 600; ++i) {
    if (GetFileAttributesA(windows_path.c_str()) != INVALID_FILE_ATTRIBUTES) {
      Sleep(500);  // and for it to be written out
      return true;
    }
    Sleep(100);
  }
  return false;
}
