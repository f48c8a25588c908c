// wait_processing_events, the message handling it shares with the message loop, and
// open_web_page, on this thread's own windows.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlwapi.h>

#include <fstream>
#include <string>
#include <vector>

#include "installer/base/program.h"
#include "installer/base/window_services.h"
#include "tests/common/test_files.h"

namespace {

// Message counts written only by counting_procedure. SetUp resets them after draining, so each
// test starts from zero.
int g_user_messages = 0;
int g_timer_messages = 0;
int g_close_messages = 0;

LRESULT CALLBACK counting_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_USER: ++g_user_messages; return 0;
    case WM_TIMER: ++g_timer_messages; return 0;
    case WM_CLOSE: ++g_close_messages; return 0;  // counted, not destroyed
  }
  return DefWindowProcA(window, message, w, l);
}

class WindowServices : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA c = {};
    c.lpfnWndProc = counting_procedure;
    c.hInstance = GetModuleHandleA(nullptr);
    c.lpszClassName = "WindowServicesTest";
    // The class stays registered for the rest of the process, so this call fails from the second
    // test on. Its result is ignored, and CreateWindowExA still finds the class.
    RegisterClassA(&c);
    window_ = CreateWindowExA(0, "WindowServicesTest", "test", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                              c.hInstance, nullptr);
    ASSERT_NE(window_, nullptr);
    edit_ = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, window_, nullptr, c.hInstance, nullptr);
    // The one control of the installer window that open_web_page touches.
    link_ = CreateWindowExA(0, "STATIC", "old", WS_CHILD, 0, 30, 40, 16, window_, nullptr, c.hInstance, nullptr);
    // Discards whatever window creation left queued before the counters are zeroed, so those
    // messages are never counted in a test.
    drain();
    g_user_messages = g_timer_messages = g_close_messages = 0;
  }
  void TearDown() override {
    // Clears the main window that the Escape test sets before the window it names is destroyed.
    set_main_window(nullptr);
    DestroyWindow(window_);
    drain();
  }
  static void drain() {
    MSG m;
    // Removes messages without dispatching them, so nothing drained here reaches
    // counting_procedure.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  HWND window_ = nullptr;
  HWND edit_ = nullptr;
  HWND link_ = nullptr;
};

TEST_F(WindowServices, ZeroOrNegativeReturnsAtOnceHandlingNothing) {
  // INT32_MIN checks that the most negative value acts like zero.
  for (int32_t ms : {0, -1, -3000, INT32_MIN}) {
    PostMessageA(window_, WM_USER, 0, 0);
    wait_processing_events(ms);
    EXPECT_EQ(g_user_messages, 0) << ms;
    MSG m;
    // Finding the message still queued shows the wait removed nothing. Taking it out here leaves
    // the queue empty for the next value.
    EXPECT_TRUE(PeekMessageA(&m, window_, WM_USER, WM_USER, PM_REMOVE)) << ms << ": the message is still queued";
  }
}

TEST_F(WindowServices, APositiveWaitHandlesMessagesForAtLeastItsTime) {
  PostMessageA(window_, WM_USER, 0, 0);
  PostMessageA(window_, WM_USER, 0, 0);
  const DWORD start = GetTickCount();
  wait_processing_events(50);
  // Unsigned subtraction keeps the elapsed time right even if GetTickCount wraps during the wait.
  EXPECT_GE(GetTickCount() - start, 50u);
  EXPECT_EQ(g_user_messages, 2);
  // Events that arrive during the wait are handled inside it.
  SetTimer(window_, 1, 20, nullptr);
  wait_processing_events(300);
  KillTimer(window_, 1);
  // A 20 ms timer over a 300 ms wait could fire about fifteen times. Requiring only two leaves
  // room for a slow machine and for the system merging timer messages.
  EXPECT_GE(g_timer_messages, 2);
}

TEST_F(WindowServices, AQuitMessageIsLeftForTheMessageLoop) {
  // The quit message is posted before WM_USER. The wait must still handle WM_USER behind it, and
  // it must leave WM_QUIT with its exit code 3 in the queue.
  PostQuitMessage(3);
  PostMessageA(window_, WM_USER, 0, 0);
  wait_processing_events(20);
  EXPECT_EQ(g_user_messages, 1);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 3u);
}

// The wait for ended processes, on events that stand in for them: it sleeps until each
// is set, handling the window's messages as they come, and not a moment longer.
DWORD WINAPI set_after_a_while(void* event) {
  Sleep(300);
  SetEvent(event);
  return 0;
}

TEST_F(WindowServices, TheWaitForEndedProcessesEndsWhenTheyAreGoneHandlingMessages) {
  EndedProcesses ended;
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ended.add(event, 1);  // taken over, closed by `ended`
  HANDLE setter = CreateThread(nullptr, 0, set_after_a_while, event, 0, nullptr);
  ASSERT_NE(setter, nullptr);
  SetTimer(window_, 1, 20, nullptr);
  PostMessageA(window_, WM_USER, 0, 0);
  const DWORD start = GetTickCount();
  // The event is set after about 300 ms, far inside the 60000 ms most. The elapsed time is then
  // bounded on both sides: at least 250 ms, which allows for tick granularity, and below 30000 ms.
  wait_for_ended_processing_events(ended, 0, 60000);
  const DWORD waited = GetTickCount() - start;
  KillTimer(window_, 1);
  WaitForSingleObject(setter, INFINITE);
  CloseHandle(setter);
  EXPECT_TRUE(ended.all_gone());
  EXPECT_GE(waited, 250u);
  EXPECT_LT(waited, 30000u) << "the wait went on after the last one was gone";
  EXPECT_EQ(g_user_messages, 1);
  EXPECT_GE(g_timer_messages, 2);
}

TEST_F(WindowServices, TheWaitForEndedProcessesKeepsItsLeastAndItsMost) {
  // Each case gives the event's starting state and the least and most times to wait. at_least and
  // below bound the measured milliseconds. In the third case the event is never set, so the 200 ms
  // most is what ends the wait.
  struct Case {
    const char* what;
    bool gone;
    int32_t least_ms, most_ms;
    DWORD at_least, below;
  } cases[] = {
      {"nothing left to wait for", true, 0, 60000, 0, 30000},
      {"gone, but a least time to keep", true, 200, 60000, 200, 30000},
      {"one that never goes", false, 0, 200, 200, 30000},
  };
  for (const Case& c : cases) {
    EndedProcesses ended;
    // When gone is true the event is created already set and stands for a process that has ended.
    ended.add(CreateEventA(nullptr, TRUE, c.gone, nullptr), 1);
    PostMessageA(window_, WM_USER, 0, 0);
    // The counter is reset after the post, so in every case exactly that one message must be
    // handled inside the wait.
    g_user_messages = 0;
    const DWORD start = GetTickCount();
    wait_for_ended_processing_events(ended, c.least_ms, c.most_ms);
    const DWORD waited = GetTickCount() - start;
    EXPECT_GE(waited + 16, c.at_least) << c.what;  // the tick counts in steps of up to 16 ms
    EXPECT_LT(waited, c.below) << c.what;
    EXPECT_EQ(g_user_messages, 1) << c.what;
  }
}

TEST_F(WindowServices, EscapeClosesTheMainWindowFromAnyControl) {
  set_main_window(window_);
  // Escape is posted once to the child edit control and once to the main window. Each must produce
  // one WM_CLOSE, which counting_procedure counts instead of destroying the window.
  for (HWND target : {edit_, window_}) {
    PostMessageA(target, WM_KEYDOWN, VK_ESCAPE, 1);
    wait_processing_events(20);
  }
  EXPECT_EQ(g_close_messages, 2);
  // Other keys go to the control.
  PostMessageA(edit_, WM_CHAR, 'x', 1);
  wait_processing_events(20);
  char text[8] = "";
  GetWindowTextA(edit_, text, sizeof text);
  // The text "x" shows the edit control received the character itself, while the close count
  // stayed at 2.
  EXPECT_STREQ(text, "x");
  EXPECT_EQ(g_close_messages, 2);
}

TEST_F(WindowServices, OpenWebPageSetsTheLinkAndOpensNothingForAnEmptyAddress) {
  const std::vector<std::string>& args = ::testing::internal::GetArgvs();
  // args[1] is the program that records the addresses it is asked to open.
  ASSERT_GT(args.size(), 1u) << "the browser recorder's path";
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string log = std::string(temp) + "open_web_page_" + std::to_string(GetCurrentProcessId()) + ".log";
  DeleteFileA(log.c_str());
  // The recorder stands in for the browser, for this test only.
  const char kKey[] = "http\\shell\\open\\command";
  char saved[1024] = "";
  LONG saved_size = sizeof saved;
  // Reads the default value of the http open command so it can be put back when the test ends.
  bool had_key = RegQueryValueA(HKEY_CLASSES_ROOT, kKey, saved, &saved_size) == ERROR_SUCCESS;
  // The recorder receives the log path and the address, which the shell puts in place of %1.
  std::string command = "\"" + args[1] + "\" \"" + log + "\" \"%1\"";
  ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, kKey, REG_SZ, command.c_str(), static_cast<DWORD>(command.size())),
            ERROR_SUCCESS);

  open_web_page(link_, "");
  char link[64];
  GetWindowTextA(link_, link, sizeof link);
  EXPECT_STREQ(link, "");
  open_web_page(link_, "http://例子.测试/页面?a=1");  // GBK reaches the browser as it is
  GetWindowTextA(link_, link, sizeof link);
  EXPECT_STREQ(link, "http://例子.测试/页面?a=1");
  std::string recorded;
  // The recorder runs in another process, so the log is polled up to 300 times, 100 ms apart, and
  // polling stops as soon as it has content.
  for (int i = 0; i < 300 && recorded.empty(); ++i, Sleep(100)) recorded = read_all(log);
  // Only the second call opened anything.
  EXPECT_EQ(recorded, "http://例子.测试/页面?a=1\n");

  if (had_key) RegSetValueA(HKEY_CLASSES_ROOT, kKey, REG_SZ, saved, static_cast<DWORD>(strlen(saved)));
  else SHDeleteKeyA(HKEY_CLASSES_ROOT, "http");
  DeleteFileA(log.c_str());
}

}  // namespace
