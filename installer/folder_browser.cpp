/*
 * Shows the shell folder picker with the main window disabled and returns the chosen file-system
 * path. It returns an empty text on cancel, then restores the earlier active and foreground
 * windows.
 */
#include "installer/folder_browser.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include "installer/program.h"
#include "win/scoped_handle.h"

Text browse_for_folder(const Text& title) {
  HWND active = GetActiveWindow();
  HWND foreground = GetForegroundWindow();
  HWND window = main_window();
  if (window) EnableWindow(window, FALSE);

  char display_name[MAX_PATH] = "";
  BROWSEINFOA browse = {};
  browse.hwndOwner = active;
  browse.pszDisplayName = display_name;
  browse.lpszTitle = title.c_str();
  browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX;
  ScopedCoTaskMemory<ITEMIDLIST> chosen(SHBrowseForFolderA(&browse));
  char path[MAX_PATH] = "";
  // On cancel, chosen is null and path stays empty; a failed conversion empties it too.
  if (chosen.get() && !SHGetPathFromIDListA(chosen.get(), path)) path[0] = '\0';

  if (window) EnableWindow(window, TRUE);
  if (active) SetActiveWindow(active);
  if (foreground) SetForegroundWindow(foreground);
  return Text(path);
}
