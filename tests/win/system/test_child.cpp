// A program for the system tests to start, copy under other names, end and observe.
//   test_child sleep                 waits up to a minute
//   test_child window TITLE          shows a top-level window titled TITLE until ended
//   test_child record FILE [ARGS]    writes its command line and current folder to FILE
//   test_child hold FILE             keeps FILE open without sharing for up to a minute
// Every start, whatever its arguments, first leaves the mark file "<own path>.ran", so
// that a test can tell whether a copy was started at all.
#include <windows.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  char own_path[MAX_PATH + 8] = "";
  DWORD n = GetModuleFileNameA(nullptr, own_path, MAX_PATH);
  if (n > 0 && n < MAX_PATH) {
    strcat(own_path, ".ran");
    if (FILE* mark = fopen(own_path, "wb")) fclose(mark);
  }
  if (argc >= 2 && !strcmp(argv[1], "sleep")) {
    Sleep(60000);
    return 7;
  }
  if (argc >= 3 && !strcmp(argv[1], "window")) {
    HWND window = CreateWindowA("STATIC", argv[2], WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!window) return 2;
    MSG msg;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 60000) {
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      Sleep(10);
    }
    return 7;
  }
  if (argc >= 3 && !strcmp(argv[1], "hold")) {
    HANDLE file = CreateFileA(argv[2], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 4;
    Sleep(60000);
    CloseHandle(file);
    return 7;
  }
  if (argc >= 3 && !strcmp(argv[1], "record")) {
    FILE* f = fopen(argv[2], "wb");
    if (!f) return 3;
    char folder[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, folder);
    fprintf(f, "%s\n%s\n", GetCommandLineA(), folder);
    fclose(f);
    return 0;
  }
  return 1;
}
