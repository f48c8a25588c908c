#include "system/launch.h"

#include <windows.h>

#include "win/gbk_wide.h"
#include "win/scoped_handle.h"

namespace {

bool is_file(const Text& path) {
  DWORD attributes = GetFileAttributesW(wide_of_gbk(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// CreateProcess appends ".exe" to a module name without an extension.
bool names_program(const Text& path) {
  int32_t slash = text_find_last(path, "\\");
  int32_t dot = text_find_last(path, ".");
  bool has_extension = dot != -1 && dot > slash;
  return is_file(has_extension ? path : join_text({path, ".exe"}));
}

}  // namespace

Text launch_command_line(const Text& install_folder, const Text& run_after_install) {
  // Nothing to start. Handed to CreateProcess, the folder alone would be an unquoted
  // command line with blanks, which it resolves to "C:\Program.exe" or "D:\My.exe" when
  // such a file exists: whoever can write to a drive's root would be started.
  if (run_after_install.empty()) return Text();
  int32_t first_blank = -1;
  for (int32_t blank = text_find(run_after_install, " "); blank != -1;
       blank = text_find(run_after_install, " ", blank + 1)) {
    if (first_blank == -1) first_blank = blank;
    Text program = text_head(run_after_install, blank - 1);
    if (!program.empty() && names_program(join_text({install_folder, program}))) {
      return join_text({"\"", install_folder, program, "\"", text_slice(run_after_install, blank, text_len(run_after_install))});
    }
  }
  if (names_program(join_text({install_folder, run_after_install})) || first_blank == -1)
    return join_text({"\"", install_folder, run_after_install, "\""});
  return join_text({"\"", install_folder, text_head(run_after_install, first_blank - 1), "\"",
                    text_slice(run_after_install, first_blank, text_len(run_after_install))});
}

namespace {

// The folder of the quoted program at the start of a launch command line: up to its last
// backslash, without it, but for a drive's root ("C:\\"); empty without a quoted program.
// In UTF-16 no second byte of a character can pass for a backslash.
WidePath program_folder_of(const WidePath& line) {
  const wchar_t* units = line.c_str();
  if (units[0] != L'"') return WidePath();
  int32_t slash = -1;
  for (int32_t i = 1; i < line.length() && units[i] != L'"'; ++i)
    if (units[i] == L'\\') slash = i;
  if (slash == -1) return WidePath();
  return WidePath(units + 1, slash == 3 && units[2] == L':' ? slash : slash - 1);
}

}  // namespace

bool start_process(const WidePath& command_line, const WidePath& folder, uint32_t idle_wait_ms) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION info = {};
  WidePath writable = command_line;  // CreateProcessW may write into its command line
  if (!CreateProcessW(nullptr, const_cast<wchar_t*>(writable.c_str()), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &info))
    return false;
  ScopedHandle process(info.hProcess);
  ScopedHandle thread(info.hThread);
  if (idle_wait_ms) WaitForInputIdle(process.get(), idle_wait_ms);
  return true;
}

bool run_program(const Text& command_line) {
  if (command_line.empty()) return false;
  const WidePath line = wide_of_gbk(command_line);
  return start_process(line, program_folder_of(line), 1000);
}
