#include "system/shortcut.h"

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "win/scoped_handle.h"

Text special_folder_path(int32_t code) {
  if (code != 3) return Text();
  char path[MAX_PATH] = "";
  if (!SHGetSpecialFolderPathA(nullptr, path, CSIDL_DESKTOPDIRECTORY, FALSE)) return Text();
  Text folder(path);
  if (!folder.empty() && text_compare(text_tail(folder, 1), "\\") != 0) folder = join_text({folder, "\\"});
  return folder;
}

bool create_shortcut(const Text& link_file, const Text& target, const Text& description) {
  ScopedComPtr<IShellLinkA> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.receive())))
    return false;
  ScopedComPtr<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, file.receive()))) return false;
  link->SetPath(target.c_str());
  link->SetShowCmd(SW_SHOW);
  link->SetDescription(description.c_str());
  // IPersistFile takes UTF-16; the name is GBK in the system's ANSI code page.
  WCHAR wide[MAX_PATH * 2];
  int n = MultiByteToWideChar(CP_ACP, 0, link_file.c_str(), -1, wide, sizeof wide / sizeof wide[0]);
  if (n == 0) return false;
  return SUCCEEDED(file->Save(wide, TRUE));
}
