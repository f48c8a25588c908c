#include "system/launch.h"

#include <windows.h>

#include "text/command_line_quoting.h"
#include "win/gbk_wide.h"
#include "win/scoped_handle.h"

namespace {

bool is_file(const Text& path) {
  DWORD attributes = GetFileAttributesW(wide_of_gbk(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

Text launch_command_line(const Text& install_folder, const Text& run_after_install) {
  // Nothing to start. Handed to CreateProcess, the folder alone would be an unquoted
  // command line with blanks, which it resolves to "C:\Program.exe" or "D:\My.exe" when
  // such a file exists: whoever can write to a drive's root would be started.
  if (run_after_install.empty()) return Text();
  int32_t program_length = -1;
  for (int32_t cut = next_run_program_cut(run_after_install, -1); cut != -1 && program_length == -1;
       cut = next_run_program_cut(run_after_install, cut)) {
    if (is_file(program_file(join_text({install_folder, text_head(run_after_install, cut)})))) program_length = cut;
  }
  // No part names a file: the program is everything up to the first blank.
  if (program_length == -1) {
    const int32_t first_blank = text_find(run_after_install, " ");
    program_length = first_blank == -1 ? run_after_install.len() : first_blank - 1;
  }
  return join_text({quoted_argument(join_text({install_folder, text_head(run_after_install, program_length)})),
                    text_tail(run_after_install, run_after_install.len() - program_length)});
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

StartedProcess::~StartedProcess() = default;
ProcessStart::~ProcessStart() = default;

bool create_process(const WidePath& command_line, const ProcessStart& how, StartedProcess* started) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  if (how.show_normal) {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
  }
  PROCESS_INFORMATION info = {};
  WidePath writable = command_line;
  if (!CreateProcessW(how.program.empty() ? nullptr : how.program.c_str(), const_cast<wchar_t*>(writable.c_str()),
                      nullptr, nullptr, how.inherit_handles ? TRUE : FALSE, 0, nullptr,
                      how.folder.empty() ? nullptr : how.folder.c_str(), &startup, &info))
    return false;
  started->process.reset(info.hProcess);
  started->thread.reset(info.hThread);
  return true;
}

bool start_process(const WidePath& command_line, const WidePath& folder, uint32_t idle_wait_ms) {
  ProcessStart how;
  how.folder = folder;
  StartedProcess started;
  if (!create_process(command_line, how, &started)) return false;
  if (idle_wait_ms) WaitForInputIdle(started.process.get(), idle_wait_ms);
  return true;
}

bool run_program(const Text& command_line) {
  if (command_line.empty()) return false;
  const WidePath line = wide_of_gbk(command_line);
  return start_process(line, program_folder_of(line), 1000);
}
