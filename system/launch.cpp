#include "system/launch.h"

#include <windows.h>

#include "win/scoped_handle.h"

namespace {

bool is_file(const Text& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// CreateProcessA appends ".exe" to a module name without an extension.
bool names_program(const Text& path) {
  int32_t slash = text_find_last(path, "\\");
  int32_t dot = text_find_last(path, ".");
  bool has_extension = dot != -1 && dot > slash;
  return is_file(has_extension ? path : join_text({path, ".exe"}));
}

}  // namespace

Text launch_command_line(const Text& install_folder, const Text& run_after_install) {
  // Nothing to start: the folder alone, which CreateProcessA refuses.
  if (run_after_install.empty()) return install_folder;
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

bool run_program(const Text& command_line) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION info = {};
  Text writable = command_line;  // CreateProcessA may write into its command line
  if (!CreateProcessA(nullptr, const_cast<char*>(writable.c_str()), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info))
    return false;
  ScopedHandle process(info.hProcess);
  ScopedHandle thread(info.hThread);
  WaitForInputIdle(process.get(), 1000);
  return true;
}
