/*
 * Finds the current user's desktop folder, builds a .lnk path in it from a GBK name, and writes a
 * shell link there through IShellLinkW and IPersistFile, turning the GBK target and description
 * into UTF-16.
 */
#include "system/shortcut.h"

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "win/gbk_wide.h"
#include "win/scoped_handle.h"

WidePath special_folder_path(int32_t code) {
  // Only code 3 is served; any other code gives an empty path.
  if (code != 3) return WidePath();
  wchar_t path[MAX_PATH] = L"";
  if (!SHGetSpecialFolderPathW(nullptr, path, CSIDL_DESKTOPDIRECTORY, FALSE)) return WidePath();
  const WidePath folder = wide_of_chars(path);
  // The backslash is added so desktop_link_path can append the file name directly, turning
  // "C:\Desktop" into "C:\Desktop\".
  if (!folder.empty() && folder.c_str()[folder.length() - 1] != L'\\') return with_suffix(folder, L"\\");
  return folder;
}

WidePath desktop_link_path(const Text& link_name) {
  const WidePath desktop = special_folder_path(3);
  if (desktop.empty()) return WidePath();
  return with_suffix(desktop, wide_of_gbk(join_text({link_name, ".lnk"})).c_str());
}

bool create_shortcut(const WidePath& link_file, const Text& target, const Text& description) {
  ScopedComPtr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.receive())))
    return false;
  ScopedComPtr<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, file.receive()))) return false;
  link->SetPath(wide_of_gbk(target).c_str());
  link->SetShowCmd(SW_SHOW);
  link->SetDescription(wide_of_gbk(description).c_str());
  // Without a path, the call returns false before anything is saved.
  if (link_file.empty()) return false;
  return SUCCEEDED(file->Save(link_file.c_str(), TRUE));
}
