#include "system/elevation.h"

#include <windows.h>
#include <shellapi.h>

#include "system/elevation_calls.h"
#include "system/file_calls.h"
#include "system/windows_path.h"
#include "win/scoped_handle.h"

bool token_is_elevated() {
  HANDLE token = nullptr;
  if (!elevation_calls.open_process_token(GetCurrentProcess(), TOKEN_QUERY, &token)) return true;
  ScopedHandle owned(token);
  TOKEN_ELEVATION elevation = {};
  DWORD size = 0;
  // XP knows no TokenElevation and refuses the question: there is no more to ask for.
  if (!elevation_calls.get_token_information(owned.get(), TokenElevation, &elevation, sizeof elevation, &size))
    return true;
  return elevation.TokenIsElevated != 0;
}

bool folder_is_writable(const WidePath& folder) {
  // A name no file of the product has; created new and gone again when it is closed.
  const WidePath probe = windows_path(with_suffix(folder, L"\\~rights-probe.tmp"));
  const HANDLE file = file_calls.create_file(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                             FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    file_calls.close_file(file);
    return true;
  }
  // A probe left by an earlier run that ended abruptly: the folder took it, so it is writable.
  return GetLastError() == ERROR_FILE_EXISTS;
}

ElevatedRestart restart_elevated(const WidePath& program, const WidePath& parameters) {
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  // No DDE and no asynchronous start: the call returns once the copy runs or the prompt
  // was declined, and this process may end right after it.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | SEE_MASK_UNICODE;
  info.lpVerb = L"runas";
  info.lpFile = program.c_str();
  info.lpParameters = parameters.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (elevation_calls.shell_execute(&info)) return ElevatedRestart::started;
  return GetLastError() == ERROR_CANCELLED ? ElevatedRestart::declined : ElevatedRestart::failed;
}
