// Drives a program's windows from outside, the way a person would: finds a window by
// its process, class and title, reads texts, clicks buttons. Runs in the same Wine
// prefix as the program under test.
#pragma once

#include <windows.h>

#include <string>

#include "text/text.h"

// GBK and UTF-16, converted with code page 936 named, whatever the prefix's code page:
// the tests say what they expect in GBK, and reach Windows through the W functions.
std::wstring wide_of(const Text& gbk);
Text gbk_of(const wchar_t* chars, int length);

// Starts a program and owns its process handle; the process is ended if still running
// when the owner goes away.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // `command_line` (GBK) as for CreateProcess, started through CreateProcessW; `folder`
  // may be null. False when it cannot start.
  bool start(const Text& command_line, const char* folder = nullptr);
  // The same through CreateProcessW, for programs in folders the code page cannot name.
  bool start_wide(const wchar_t* command_line);
  DWORD id() const { return id_; }
  // The exit code, or -1 when the process has not ended within `timeout_ms`.
  long wait_for_exit(DWORD timeout_ms);

 private:
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
};

// The first visible top-level window of process `pid` (0: any process) with this class
// and title (null: any), waiting up to `timeout_ms`; null when none appeared.
HWND wait_for_window(DWORD pid, const char* class_name, const char* title, DWORD timeout_ms);

// A window's text in GBK (read in UTF-16, converted with code page 936), or as it is.
Text window_text(HWND window);
std::wstring window_wide_text(HWND window);
Text window_class(HWND window);

// What a standard message box shows.
struct MessageBoxView {
  HWND owner = nullptr;
  Text title;
  Text text;
  bool has_icon = false;
  bool ok_only = false;  // an OK button and no Cancel, Yes or No
};
MessageBoxView read_message_box(HWND box);

// Presses the button with this id of a dialog (OK is 1).
void press_dialog_button(HWND dialog, int id);

// A control as a person sees it, read from outside its process.
struct ControlView {
  RECT rect = {};       // in the client coordinates of its parent
  Text text;            // WM_GETTEXT
  Text class_name;
  bool visible = false;      // IsWindowVisible: shown, and every parent shown too
  bool own_visible = false;  // its own WS_VISIBLE setting
  bool enabled = false;
  LONG style = 0;
  LONG ex_style = 0;
};
ControlView view_control(HWND control);
// GetWindowRect, in the client coordinates of the window's parent (the screen for a
// top-level window).
RECT rect_in_parent(HWND window);

// Clicks a push button and returns when its handler has returned (BM_CLICK).
void click_button(HWND button);
// Clicks a push button without waiting for its handler (which may never return, or
// show a modal dialog).
void post_click_button(HWND button);
// A key pressed while `control` has the focus (WM_KEYDOWN and WM_KEYUP posted to it).
void post_key(HWND control, WPARAM virtual_key);
// The close button of the caption bar (WM_SYSCOMMAND, SC_CLOSE).
void post_close(HWND window);

// A picture of the X display as a PNG file, with ImageMagick's import (a Linux program,
// which Wine starts like any other): the whole screen, or only the screen rectangle of
// `window` when one is given. `linux_path` is a path of the Linux side.
bool take_screenshot(const char* linux_path, HWND window = nullptr);

// Bytes as "\xNN" escapes for the non-ASCII ones, for readable failure messages.
Text printable(const Text& t);
