#include "installer/window/installer_window.h"

#include <windows.h>
#include <commctrl.h>

#include "installer/window/canvas.h"
#include "installer/window/control_ids.h"
#include "installer/engine/load_install_package.h"
#include "installer/window/pictures.h"
#include "installer/base/program.h"
#include "installer/base/system_dll.h"
#include "installer/base/test_probe.h"
#include "installer/base/window_services.h"
#include "system/default_install_folder.h"
#include "system/file_calls.h"
#include "win/gbk_wide.h"

namespace {

const int kWindowWidth = 520;
const int kWindowHeight = 380;
const wchar_t kFolderBoxClass[] = L"InstallerFolderBox";
const wchar_t kInstallerWindowClass[] = L"" INSTALLER_WINDOW_CLASS;
// The executable's own icon resource (installer.rc).
const int kOwnIconId = 1;

enum class Parent { kWindow, kFolderBox };

// One row of the window definition.
struct ControlDefinition {
  HWND InstallerControls::*slot;
  int id;
  Parent parent;
  const wchar_t* class_name;
  int left, top, width, height;
  const char* text;  // GBK, as every text the window shows
  DWORD style;  // WS_CHILD is added; WS_VISIBLE says whether it is shown at start
  DWORD ex_style;
};

const DWORD kPushButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_CENTER;

const ControlDefinition kControls[] = {
    {&InstallerControls::编辑框显示内容, kContentBoxId, Parent::kWindow, L"EDIT", 107, 8, 400, 300, "",
     WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, WS_EX_CLIENTEDGE},
    {&InstallerControls::画板版权图片, kCoverCanvasId, Parent::kWindow, kCanvasClass, 8, 8, 94, 300, "",
     WS_VISIBLE, 0},
    {&InstallerControls::按钮接受, kAcceptButtonId, Parent::kWindow, L"BUTTON", 327, 319, 72, 24, "接 受", kPushButton,
     0},
    {&InstallerControls::按钮拒绝, kRejectButtonId, Parent::kWindow, L"BUTTON", 431, 319, 72, 24, "拒 绝", kPushButton,
     0},
    // A container: hidden at start, its children shown within it. WS_EX_CONTROLPARENT
    // lets Tab reach the controls inside it.
    {&InstallerControls::图片框选择目录, kFolderBoxId, Parent::kWindow, kFolderBoxClass, 115, 80, 400, 84, "", 0,
     WS_EX_CONTROLPARENT},
    {&InstallerControls::标签1, kFolderLabelId, Parent::kFolderBox, L"STATIC", 5, 2, 80, 16, "目标文件夹",
     WS_VISIBLE | SS_LEFT, 0},
    {&InstallerControls::编辑框路径, kFolderPathId, Parent::kFolderBox, L"EDIT", 5, 20, 312, 20, "",
     WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE},
    {&InstallerControls::按钮浏览, kBrowseButtonId, Parent::kFolderBox, L"BUTTON", 320, 18, 72, 24, "浏 览",
     kPushButton, 0},
    {&InstallerControls::标签2, kProgressLabelId, Parent::kFolderBox, L"STATIC", 5, 42, 80, 16, "安装进度",
     WS_VISIBLE | SS_LEFT, 0},
    {&InstallerControls::进度条1, kProgressBarId, Parent::kFolderBox, PROGRESS_CLASSW, 5, 61, 384, 16, "", WS_VISIBLE,
     WS_EX_STATICEDGE},
    // Never shown: it holds the address that open_web_page opens.
    {&InstallerControls::超级链接框1, kWebLinkId, Parent::kWindow, L"STATIC", 104, 320, 40, 16, "", 0, 0},
};

// The container passes its children's clicks on to the window.
LRESULT CALLBACK folder_box_procedure(HWND box, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_COMMAND) return SendMessageW(GetParent(box), message, w, l);
  return DefWindowProcW(box, message, w, l);
}

void register_classes(HINSTANCE instance, WNDPROC window_procedure) {
  WNDCLASSW window = {};
  window.lpfnWndProc = window_procedure;
  window.hInstance = instance;
  window.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kOwnIconId));
  window.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window.lpszClassName = kInstallerWindowClass;
  RegisterClassW(&window);

  WNDCLASSW box = {};
  box.lpfnWndProc = folder_box_procedure;
  box.hInstance = instance;
  box.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  box.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  box.lpszClassName = kFolderBoxClass;
  RegisterClassW(&box);

  register_canvas_class(instance);
}

// The common controls DLL is not one the loader keeps in its known list, so it is not
// imported (an import is resolved before WinMain could restrict where DLLs come from) but
// loaded by its plain name: the manifest's activation context, the process's default on
// every thread, maps that name to version 6, which a full system-folder path would
// bypass. Version 6 loads the theme DLL by name, from the program's folder first where
// the search cannot be restricted (XP), so that one and the imaging DLL it imports are
// loaded from the system folder beforehand, dependency first. All stay loaded.
void load_theme_dlls() {
  load_system_dll(L"msimg32.dll");
  load_system_dll(L"uxtheme.dll");
}

DWORD WINAPI load_common_controls(void*) {
  HMODULE common_controls = LoadLibraryW(L"comctl32.dll");
  if (!common_controls) return 0;
  using InitCommonControlsExFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  auto initialize = reinterpret_cast<InitCommonControlsExFunction>(
      reinterpret_cast<void*>(GetProcAddress(common_controls, "InitCommonControlsEx")));
  INITCOMMONCONTROLSEX common = {sizeof common, ICC_PROGRESS_CLASS};
  if (initialize) initialize(&common);
  return 0;
}

// Common controls 6 loaded on a thread of its own while the classes are registered and
// the main window is made. Under Wine they overlap little: the class cursors' lookups and
// the window's making wait for the loader's lock, which the load holds throughout.
// Measured from WinMain to the visible window, the start is no slower than with the load
// on this thread, and faster in some runs. Where no thread can be made, they load on
// this one. wait() returns once they are loaded.
class CommonControlsLoad {
 public:
  CommonControlsLoad() : thread_(CreateThread(nullptr, 0, &load_common_controls, nullptr, 0, nullptr)) {
    if (!thread_.valid()) load_common_controls(nullptr);
  }
  void wait() {
    if (thread_.valid()) WaitForSingleObject(thread_.get(), INFINITE);
  }

 private:
  ScopedHandle thread_;
};

}  // namespace

void InstallerWindow::create_controls(HWND window, HINSTANCE instance) {
  controls_.窗口 = window;
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  for (const ControlDefinition& d : kControls) {
    HWND parent = d.parent == Parent::kWindow ? window : controls_.图片框选择目录;
    HWND control = CreateWindowExW(d.ex_style, d.class_name, wide_of_gbk(Text(d.text)).c_str(), WS_CHILD | d.style,
                                   scale_(d.left), scale_(d.top), scale_(d.width), scale_(d.height), parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(d.id)), instance,
                                   nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    controls_.*d.slot = control;
  }
  // Both edit boxes take as much text as the system allows.
  SendMessageW(controls_.编辑框显示内容, EM_SETLIMITTEXT, 0, 0);
  SendMessageW(controls_.编辑框路径, EM_SETLIMITTEXT, 0, 0);
  SendMessageW(controls_.进度条1, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  SendMessageW(controls_.进度条1, PBM_SETPOS, 0, 0);
}

void InstallerWindow::on_command(int id, int code) {
  if (code != BN_CLICKED) return;  // the canvas's click comes with the same code
  switch (id) {
    case kAcceptButtonId: on_accept_clicked(); break;
    case kRejectButtonId: on_reject_clicked(); break;
    case kBrowseButtonId: on_browse_clicked(); break;
    case kCoverCanvasId: on_cover_clicked(); break;
  }
}

bool InstallerWindow::is_button(HWND control) const {
  return control && (control == controls_.按钮接受 || control == controls_.按钮拒绝 || control == controls_.按钮浏览);
}

LRESULT CALLBACK InstallerWindow::procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    void* self = reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  InstallerWindow* self = reinterpret_cast<InstallerWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  return self ? self->on_message(window, message, w, l) : DefWindowProcW(window, message, w, l);
}

LRESULT InstallerWindow::on_message(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_COMMAND:
      on_command(LOWORD(w), HIWORD(w));
      return 0;
    case WM_SETCURSOR:
      // Buttons have the hand cursor. Their default handling asks the parent first.
      if (is_button(reinterpret_cast<HWND>(w)) && LOWORD(l) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND)));
        return TRUE;
      }
      break;
    case WM_CTLCOLORSTATIC:
      // A read-only edit box would be grey; the content box stays black on white.
      if (reinterpret_cast<HWND>(l) == controls_.编辑框显示内容) {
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
      set_progress(static_cast<int32_t>(w));
      return 0;
#endif
  }
  return DefWindowProcW(window, message, w, l);
}

void InstallerWindow::set_window_icon(const ByteString& icon) {
  HWND window = controls_.窗口;
  big_icon_ = make_icon(icon, GetSystemMetrics(SM_CXICON));
  small_icon_ = make_icon(icon, GetSystemMetrics(SM_CXSMICON));
  if (!big_icon_.valid() && !small_icon_.valid()) {
    // Shared resource icons: the system owns them, and each size comes from its own
    // image of the resource rather than a scaled copy of the other.
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
    for (WPARAM which : {ICON_BIG, ICON_SMALL}) {
      int side = GetSystemMetrics(which == ICON_BIG ? SM_CXICON : SM_CXSMICON);
      HANDLE own = LoadImageW(instance, MAKEINTRESOURCEW(kOwnIconId), IMAGE_ICON, side, side, LR_SHARED);
      SendMessageW(window, WM_SETICON, which, reinterpret_cast<LPARAM>(own));
    }
    PROBE_RECORD("icon: executable");
    return;
  }
  if (big_icon_.valid()) SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_icon_.get()));
  if (small_icon_.valid()) SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon_.get()));
  PROBE_RECORD("icon: package", big_icon_.valid() ? " big" : "", small_icon_.valid() ? " small" : "");
}

void InstallerWindow::set_cover(const ByteString& cover) {
  ScopedBitmap picture = make_cover_bitmap(cover, GetSysColor(COLOR_BTNFACE));
#ifdef INSTALLER_TEST_PROBES
  BITMAP size = {};
  if (picture.valid()) GetObjectW(picture.get(), sizeof size, &size);
  if (picture.valid())
    PROBE_RECORD("cover: ", cover_format_name(cover), " ", text_of_int(size.bmWidth), "x", text_of_int(size.bmHeight));
  else
    PROBE_RECORD("cover: none");
#endif
  set_canvas_picture(controls_.画板版权图片, static_cast<ScopedBitmap&&>(picture));
}

bool InstallerWindow::create(HINSTANCE instance) {
  load_theme_dlls();
  CommonControlsLoad common_controls;
  register_classes(instance, &InstallerWindow::procedure);
  // Centred with the screen's size; on a screen smaller than the window the position is
  // negative and used as it is.
  scale_ = screen_scale();
  const int width = scale_(kWindowWidth), height = scale_(kWindowHeight);
  int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  HWND window = CreateWindowExW(0, kInstallerWindowClass, L"", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                                left, top, width, height, nullptr, nullptr, instance, this);
  // The controls need common controls 6: they are made once the window is, not while it
  // is (WM_CREATE), and before anything shows it.
  common_controls.wait();
  if (!window) return false;
  create_controls(window, instance);
  set_main_window(window);
  return true;
}

void InstallerWindow::fill(const WidePath& folder, OwnImage& own_image, PackageLoad& package_load) {
  own_image_ = &own_image;
  GetWindowThreadProcessId(controls_.窗口, &own_process_id_);
  LoadedPackage package = package_load.result();
  if (!package.sound) report_damaged_package(package.refusal);
  settings_ = static_cast<InstallerSettings&&>(package.settings);
  // A folder from the command line goes in as it came, GBK or not: the click on "安 装"
  // decides whether it can be installed to.
  if (folder.empty())
    set_control_text(controls_.编辑框路径, default_install_folder(settings_.software_name));
  else
    set_control_wide_text(controls_.编辑框路径, folder);
  set_control_text(controls_.窗口, settings_.license_title);
  set_control_text(controls_.编辑框显示内容, settings_.license_text);
  set_window_icon(settings_.icon);
  set_cover(settings_.cover);
}

void InstallerWindow::release_settings() {
  PROBE_RECORD("exit hook");
  settings_ = InstallerSettings();
  install_folder_ = Text();
  // "取 消" or the close button during one of the installation's waits: the sequence
  // never resumes to delete the archive file, so the way out does.
  if (!archive_file_.empty()) delete_file_of(archive_file_);
  archive_file_ = Text();
}

void InstallerWindow::add_status_line(const Text& line) {
  HWND log = controls_.编辑框显示内容;
  set_control_text(log, join_text({control_text(log), line, "\r\n\r\n"}));
  log_file_.append_entry(line);
}

void InstallerWindow::set_progress(int32_t percent) {
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  SendMessageW(controls_.进度条1, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

void InstallerWindow::wait(int32_t ms) { wait_processing_events(ms); }

void InstallerWindow::wait_until_gone(const EndedProcesses& ended, int32_t least_ms, int32_t most_ms) {
  wait_for_ended_processing_events(ended, least_ms, most_ms);
}

void InstallerWindow::open_web_page(const Text& address) { ::open_web_page(controls_.超级链接框1, address); }

void InstallerWindow::hide() { ShowWindow(controls_.窗口, SW_HIDE); }

bool InstallerWindow::still_open() { return IsWindow(controls_.窗口) != FALSE; }
