#include "installer/installer_window.h"

#include <windows.h>
#include <commctrl.h>

#include "installer/canvas.h"
#include "installer/control_ids.h"
#include "installer/load_install_package.h"
#include "installer/page_handlers.h"
#include "installer/pictures.h"
#include "installer/program.h"
#include "installer/system_dll.h"
#include "system/scoped_handle.h"
#include "installer/test_probe.h"
#include "installer/window_services.h"
#include "system/default_install_folder.h"

namespace {

const int kWindowWidth = 520;
const int kWindowHeight = 380;
const char kFolderBoxClass[] = "InstallerFolderBox";
// The executable's own icon resource (installer.rc).
const int kOwnIconId = 1;

InstallerControls g_controls;

enum class Parent { kWindow, kFolderBox };

// One row of the window definition.
struct ControlDefinition {
  HWND InstallerControls::*slot;
  int id;
  Parent parent;
  const char* class_name;
  int left, top, width, height;
  const char* text;
  DWORD style;  // WS_CHILD is added; WS_VISIBLE says whether it is shown at start
  DWORD ex_style;
};

const DWORD kPushButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_CENTER;

const ControlDefinition kControls[] = {
    {&InstallerControls::编辑框显示内容, kContentBoxId, Parent::kWindow, "EDIT", 107, 8, 400, 300, "",
     WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, WS_EX_CLIENTEDGE},
    {&InstallerControls::画板版权图片, kCoverCanvasId, Parent::kWindow, kCanvasClass, 8, 8, 94, 300, "",
     WS_VISIBLE, 0},
    {&InstallerControls::按钮接受, kAcceptButtonId, Parent::kWindow, "BUTTON", 327, 319, 72, 24, "接 受", kPushButton,
     0},
    {&InstallerControls::按钮拒绝, kRejectButtonId, Parent::kWindow, "BUTTON", 431, 319, 72, 24, "拒 绝", kPushButton,
     0},
    // A container: hidden at start, its children shown within it. WS_EX_CONTROLPARENT
    // lets Tab reach the controls inside it.
    {&InstallerControls::图片框选择目录, kFolderBoxId, Parent::kWindow, kFolderBoxClass, 115, 80, 400, 84, "", 0,
     WS_EX_CONTROLPARENT},
    {&InstallerControls::标签1, kFolderLabelId, Parent::kFolderBox, "STATIC", 5, 2, 80, 16, "目标文件夹",
     WS_VISIBLE | SS_LEFT, 0},
    {&InstallerControls::编辑框路径, kFolderPathId, Parent::kFolderBox, "EDIT", 5, 20, 312, 20, "",
     WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE},
    {&InstallerControls::按钮浏览, kBrowseButtonId, Parent::kFolderBox, "BUTTON", 320, 18, 72, 24, "浏 览",
     kPushButton, 0},
    {&InstallerControls::标签2, kProgressLabelId, Parent::kFolderBox, "STATIC", 5, 42, 80, 16, "安装进度",
     WS_VISIBLE | SS_LEFT, 0},
    {&InstallerControls::进度条1, kProgressBarId, Parent::kFolderBox, PROGRESS_CLASSA, 5, 61, 384, 16, "", WS_VISIBLE,
     WS_EX_STATICEDGE},
    // Never shown: it holds the address that open_web_page opens.
    {&InstallerControls::超级链接框1, kWebLinkId, Parent::kWindow, "STATIC", 104, 320, 40, 16, "", 0, 0},
};

void create_controls(HWND window, HINSTANCE instance) {
  g_controls.窗口 = window;
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  for (const ControlDefinition& d : kControls) {
    HWND parent = d.parent == Parent::kWindow ? window : g_controls.图片框选择目录;
    HWND control = CreateWindowExA(d.ex_style, d.class_name, d.text, WS_CHILD | d.style, d.left, d.top, d.width,
                                   d.height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(d.id)), instance,
                                   nullptr);
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    g_controls.*d.slot = control;
  }
  // Both edit boxes take as much text as the system allows.
  SendMessageA(g_controls.编辑框显示内容, EM_SETLIMITTEXT, 0, 0);
  SendMessageA(g_controls.编辑框路径, EM_SETLIMITTEXT, 0, 0);
  SendMessageA(g_controls.进度条1, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  SendMessageA(g_controls.进度条1, PBM_SETPOS, 0, 0);
}

void on_command(int id, int code) {
  if (code != BN_CLICKED) return;
  switch (id) {
    case kAcceptButtonId: on_accept_clicked(); break;
    case kRejectButtonId: on_reject_clicked(); break;
    case kBrowseButtonId: on_browse_clicked(); break;
  }
}

bool is_button(HWND control) {
  return control && (control == g_controls.按钮接受 || control == g_controls.按钮拒绝 || control == g_controls.按钮浏览);
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_CREATE:
      create_controls(window, reinterpret_cast<CREATESTRUCTA*>(l)->hInstance);
      return 0;
    case WM_COMMAND:
      on_command(LOWORD(w), HIWORD(w));
      return 0;
    case WM_SETCURSOR:
      // Buttons have the hand cursor. Their default handling asks the parent first.
      if (is_button(reinterpret_cast<HWND>(w)) && LOWORD(l) == HTCLIENT) {
        SetCursor(LoadCursor(nullptr, IDC_HAND));
        return TRUE;
      }
      break;
    case WM_CTLCOLORSTATIC:
      // A read-only edit box would be grey; the content box stays black on white.
      if (reinterpret_cast<HWND>(l) == g_controls.编辑框显示内容) {
        HDC dc = reinterpret_cast<HDC>(w);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
      }
      break;
    case WM_DESTROY:
      // Close button, system menu, Alt+F4 or Esc: the program ends with the window.
      if (window == main_window()) exit_on_window_destroyed();
      return 0;
#ifdef INSTALLER_TEST_PROBES
    case INSTALLER_PROBE_PROGRESS_MESSAGE:
      on_extract_progress(static_cast<int32_t>(w));
      return 0;
#endif
  }
  return DefWindowProcA(window, message, w, l);
}

// The container passes its children's clicks on to the window.
LRESULT CALLBACK folder_box_procedure(HWND box, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_COMMAND) return SendMessageA(GetParent(box), message, w, l);
  return DefWindowProcA(box, message, w, l);
}

void register_classes(HINSTANCE instance) {
  WNDCLASSA window = {};
  window.lpfnWndProc = window_procedure;
  window.hInstance = instance;
  window.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(kOwnIconId));
  window.hCursor = LoadCursor(nullptr, IDC_ARROW);
  window.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window.lpszClassName = INSTALLER_WINDOW_CLASS;
  RegisterClassA(&window);

  WNDCLASSA box = {};
  box.lpfnWndProc = folder_box_procedure;
  box.hInstance = instance;
  box.hCursor = LoadCursor(nullptr, IDC_ARROW);
  box.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  box.lpszClassName = kFolderBoxClass;
  RegisterClassA(&box);

  register_canvas_class(instance);
}

// Icons made from the package live as long as the window shows them.
ScopedIcon g_big_icon;
ScopedIcon g_small_icon;

void set_window_icon(HWND window, const ByteString& icon) {
  g_big_icon.reset(make_icon(icon, GetSystemMetrics(SM_CXICON)));
  g_small_icon.reset(make_icon(icon, GetSystemMetrics(SM_CXSMICON)));
  if (!g_big_icon.valid() && !g_small_icon.valid()) {
    // Shared resource icons: the system owns them, and each size comes from its own
    // image of the resource rather than a scaled copy of the other.
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE));
    for (WPARAM which : {ICON_BIG, ICON_SMALL}) {
      int side = GetSystemMetrics(which == ICON_BIG ? SM_CXICON : SM_CXSMICON);
      HANDLE own = LoadImageA(instance, MAKEINTRESOURCEA(kOwnIconId), IMAGE_ICON, side, side, LR_SHARED);
      SendMessageA(window, WM_SETICON, which, reinterpret_cast<LPARAM>(own));
    }
    PROBE_RECORD("icon: executable");
    return;
  }
  if (g_big_icon.valid()) SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(g_big_icon.get()));
  if (g_small_icon.valid()) SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(g_small_icon.get()));
  PROBE_RECORD("icon: package", g_big_icon.valid() ? " big" : "", g_small_icon.valid() ? " small" : "");
}

void set_cover(const ByteString& cover) {
  HBITMAP picture = make_cover_bitmap(cover, GetSysColor(COLOR_BTNFACE));
  set_canvas_picture(g_controls.画板版权图片, picture);
#ifdef INSTALLER_TEST_PROBES
  BITMAP size = {};
  if (picture) GetObjectA(picture, sizeof size, &size);
  if (picture)
    PROBE_RECORD("cover: ", cover_format_name(cover), " ", text_of_int(size.bmWidth), "x", text_of_int(size.bmHeight));
  else
    PROBE_RECORD("cover: none");
#endif
}

// The common controls DLL is not one the loader keeps in its known list, so it is not
// imported (an import is resolved before WinMain could restrict where DLLs come from) but
// loaded here by its plain name: the manifest's activation context maps that name to
// version 6, which a full system-folder path would bypass. Version 6 loads the theme DLL
// by name, from the program's folder first where the search cannot be restricted (XP),
// so that one and the imaging DLL it imports are loaded from the system folder
// beforehand, dependency first. All stay loaded.
void initialize_common_controls() {
  load_system_dll("msimg32.dll");
  load_system_dll("uxtheme.dll");
  HMODULE common_controls = LoadLibraryA("comctl32.dll");
  if (!common_controls) return;
  using InitCommonControlsExFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  auto initialize = reinterpret_cast<InitCommonControlsExFunction>(
      reinterpret_cast<void*>(GetProcAddress(common_controls, "InitCommonControlsEx")));
  INITCOMMONCONTROLSEX common = {sizeof common, ICC_PROGRESS_CLASS};
  if (initialize) initialize(&common);
}

}  // namespace

const InstallerControls& installer_controls() { return g_controls; }

HWND create_installer_window(HINSTANCE instance) {
  initialize_common_controls();
  register_classes(instance);
  // Centred with the screen's size; on a screen smaller than the window the position is
  // negative and used as it is.
  int left = (GetSystemMetrics(SM_CXSCREEN) - kWindowWidth) / 2;
  int top = (GetSystemMetrics(SM_CYSCREEN) - kWindowHeight) / 2;
  HWND window = CreateWindowExA(0, INSTALLER_WINDOW_CLASS, "", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                                left, top, kWindowWidth, kWindowHeight, nullptr, nullptr, instance, nullptr);
  if (window) set_main_window(window);
  return window;
}

void on_window_created(HWND window) {
  ProgramState& state = program_state();
  GetWindowThreadProcessId(window, &state.own_process_id);
  load_install_package();
  const InstallerSettings& settings = state.settings;
  set_control_text(g_controls.编辑框路径, default_install_folder(settings.software_name));
  set_control_text(g_controls.窗口, settings.license_title);
  set_control_text(g_controls.编辑框显示内容, settings.license_text);
  set_window_icon(window, settings.icon);
  set_cover(settings.cover);
}
