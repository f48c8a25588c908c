// ui-driver: the UI driver as a command, for scripts and for a person at a prompt.
//   ui-driver message-box [--pid N] [--timeout MS] [--press ID]
//     waits for a message box, prints its title and text (as GBK bytes, non-ASCII bytes
//     escaped) and presses a button (OK unless --press says otherwise).
//   ui-driver window --title T [--pid N] [--timeout MS]
//     waits for a top-level window with that title and prints its class and text.
//   ui-driver click --class C --id ID [--pid N] [--timeout MS]
//     waits for a top-level window of that class and clicks its button with that id
//     (also inside a child container), without waiting for what the click starts.
// Exit status 0 when the window was seen, 2 when it was not, 1 on a usage error.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tests/e2e/ui_driver.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: ui-driver message-box|window|click [--pid N] [--timeout MS] [--press ID] [--title T] [--class C] [--id ID]\n");
    return 1;
  }
  DWORD pid = 0, timeout = 10000;
  int press = IDOK;
  const char* title = nullptr;
  const char* class_name = nullptr;
  int id = 0;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--pid")) pid = strtoul(argv[i + 1], nullptr, 10);
    else if (!strcmp(argv[i], "--timeout")) timeout = strtoul(argv[i + 1], nullptr, 10);
    else if (!strcmp(argv[i], "--press")) press = atoi(argv[i + 1]);
    else if (!strcmp(argv[i], "--title")) title = argv[i + 1];
    else if (!strcmp(argv[i], "--class")) class_name = argv[i + 1];
    else if (!strcmp(argv[i], "--id")) id = atoi(argv[i + 1]);
    else {
      fprintf(stderr, "ui-driver: unknown option %s\n", argv[i]);
      return 1;
    }
  }
  if (!strcmp(argv[1], "message-box")) {
    HWND box = wait_for_window(pid, "#32770", title, timeout);
    if (!box) return 2;
    MessageBoxView view = read_message_box(box);
    printf("title: %s\ntext: %s\nowner: %s\nok-only: %s\n", printable(view.title).c_str(),
           printable(view.text).c_str(), view.owner ? "yes" : "none", view.ok_only ? "yes" : "no");
    press_dialog_button(box, press);
    return 0;
  }
  if (!strcmp(argv[1], "window") && title) {
    HWND window = wait_for_window(pid, nullptr, title, timeout);
    if (!window) return 2;
    printf("class: %s\ntext: %s\n", printable(window_class(window)).c_str(), printable(window_text(window)).c_str());
    return 0;
  }
  if (!strcmp(argv[1], "click") && class_name && id) {
    HWND window = wait_for_window(pid, class_name, nullptr, timeout);
    if (!window) return 2;
    HWND button = GetDlgItem(window, id);
    for (HWND child = GetWindow(window, GW_CHILD); !button && child; child = GetWindow(child, GW_HWNDNEXT))
      button = GetDlgItem(child, id);
    if (!button) return 2;
    post_click_button(button);
    return 0;
  }
  fprintf(stderr, "ui-driver: unknown command %s\n", argv[1]);
  return 1;
}
