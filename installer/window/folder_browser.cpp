/*
 * Shows the system folder picker and returns the chosen folder's path, or an empty path when it is
 * cancelled or the chosen item has no file-system path. While the modal dialog is open, the main
 * window is disabled. It is enabled again afterwards, and the windows that were active and in the
 * foreground are given back their places.
 */
#include "installer/window/folder_browser.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include "installer/base/program.h"
#include "win/gbk_wide.h"
#include "win/scoped_handle.h"

WidePath browse_for_folder(const Text& title) {
  HWND active = GetActiveWindow();
  HWND foreground = GetForegroundWindow();
  HWND window = main_window();
  if (window) EnableWindow(window, FALSE);

  const WidePath wide_title = wide_of_gbk(title);
  wchar_t display_name[MAX_PATH] = L"";
  BROWSEINFOW browse = {};
  browse.hwndOwner = active;
  browse.pszDisplayName = display_name;
  browse.lpszTitle = wide_title.c_str();
  browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX;
  ScopedCoTaskMemory<ITEMIDLIST> chosen(SHBrowseForFolderW(&browse));
  wchar_t path[MAX_PATH] = L"";
  // A chosen item that has no file-system path gives an empty result, the same as a cancel.
  if (chosen.get() && !SHGetPathFromIDListW(chosen.get(), path)) path[0] = L'\0';

  if (window) EnableWindow(window, TRUE);
  if (active) SetActiveWindow(active);
  if (foreground) SetForegroundWindow(foreground);
  return wide_of_chars(path);
}
