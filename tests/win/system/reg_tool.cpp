/*
 * Builds reg.exe command lines from GBK strings and runs them as child processes, waiting for each
 * to end. quote_argument turns every key, value name and data string into a single argument.
 * run_command starts the process and returns its exit code, and run_reg turns a nonzero code into
 * a test failure.
 */
#include "tests/win/system/reg_tool.h"

#include <windows.h>

#include <gtest/gtest.h>

const char* reg_view_switch(RegView view) { return view == RegView::native ? "/reg:64" : "/reg:32"; }

std::string quote_argument(const std::string& argument) {
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (size_t i = 0; i < argument.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(argument[i]);
    // A lead byte and its trail byte are copied together, so a 0x5C trail byte is never counted as
    // a backslash. Any pending backslashes are flushed first, as plain ones.
    if (c >= 0x80 && i + 1 < argument.size()) {  // a double-byte character, copied whole
      quoted.append(backslashes, '\\');
      backslashes = 0;
      quoted += argument.substr(i, 2);
      ++i;
    } else if (c == '\\') {
      ++backslashes;
    } else if (c == '"') {
      // Before a quote, n backslashes become 2n + 1 so that both they and the quote survive: one
      // backslash followed by a quote becomes three backslashes followed by the quote.
      quoted.append(backslashes * 2 + 1, '\\');
      backslashes = 0;
      quoted += '"';
    } else {
      quoted.append(backslashes, '\\');
      backslashes = 0;
      quoted += static_cast<char>(c);
    }
  }
  // Backslashes before the closing quote are doubled so that it stays a quote.
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

int run_command(const std::string& command_line) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  // CreateProcessA may write into its command line, so it gets a private copy.
  std::string writable = command_line;
  if (!CreateProcessA(nullptr, &writable[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &process)) {
    return -1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

namespace {

void run_reg(const std::string& arguments) {
  std::string command = "reg.exe " + arguments;
  // ASSERT returns only from run_reg, but the failure still marks the current test.
  ASSERT_EQ(run_command(command), 0) << command;
}

}  // namespace

void reg_add_value(RegView view, const std::string& key, const std::string& value, const std::string& type,
                   const std::string& data) {
  std::string name = value.empty() ? "/ve" : "/v " + quote_argument(value);
  run_reg("add " + quote_argument(key) + " " + name + " /t " + type + " /d " + quote_argument(data) + " " +
          reg_view_switch(view) + " /f");
}

void reg_add_key(RegView view, const std::string& key) {
  run_reg("add " + quote_argument(key) + " " + reg_view_switch(view) + " /f");
}

void reg_delete_key(RegView view, const std::string& key) {
  // The exit code is ignored, so deleting a missing key passes silently.
  run_command("reg.exe delete " + quote_argument(key) + " " + reg_view_switch(view) + " /f");
}
