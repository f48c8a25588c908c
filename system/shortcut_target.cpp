#include "system/shortcut_target.h"

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "win/scoped_handle.h"

WidePath shortcut_target(const WidePath& link_file) {
  ScopedComPtr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.receive())))
    return WidePath();
  ScopedComPtr<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, file.receive()))) return WidePath();
  if (FAILED(file->Load(link_file.c_str(), STGM_READ))) return WidePath();
  wchar_t target[MAX_PATH * 2] = L"";
  // The stored path as it is: no search for a moved target, which could name another file.
  if (FAILED(link->GetPath(target, MAX_PATH * 2, nullptr, SLGP_RAWPATH))) return WidePath();
  return WidePath(target, static_cast<int32_t>(wcslen(target)));
}
