// The Windows functions through which the uninstaller learns whether it runs elevated and
// restarts itself elevated ("runas"), reached through one table. The program never
// changes it: it holds the real functions. The probe build puts recording wrappers in it,
// so that a test sees the restart the uninstaller asks for (verb, file, switches) and can
// answer it as a person who declines the prompt would, without a UAC prompt to click.
#pragma once

#include <windows.h>
#include <shellapi.h>

struct ElevationCalls {
  decltype(&ShellExecuteExW) shell_execute;
  decltype(&OpenProcessToken) open_process_token;
  decltype(&GetTokenInformation) get_token_information;
};

extern ElevationCalls elevation_calls;
