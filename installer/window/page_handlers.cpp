// What the installer window does when the user acts on it.
#include <windows.h>

#include "installer/engine/finish_install.h"
#include "installer/window/folder_browser.h"
#include "installer/engine/install_sequence.h"
#include "installer/window/installer_window.h"
#include "installer/base/program.h"
#include "installer/engine/target_folder.h"
#include "installer/base/test_probe.h"
#include "installer/base/window_services.h"
#include "package/uninstall_info.h"
#include "win/gbk_wide.h"

#ifndef PUBLISHER_HOME_URL
#error "PUBLISHER_HOME_URL must be defined by the build"
#endif

namespace {

const char kInstallCaption[] = "安 装";
const char kCancelCaption[] = "取 消";
const char kBrowseTitle[] = "请选择要安装到目录文件夹";
const int kInstallPageContentHeight = 216;

RECT rect_in_parent(HWND control) {
  RECT rect;
  GetWindowRect(control, &rect);
  MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

}  // namespace

// 按钮接受: on the license page shows the install page; on the install page starts the
// installation.
void InstallerWindow::on_accept_clicked() {
  switch (page_) {
    case Page::license: show_install_page(); break;
    case Page::install: start_install(); break;
  }
}

void InstallerWindow::show_install_page() {
  const InstallerControls& c = controls_;
  RECT content = rect_in_parent(c.编辑框显示内容);
  SetWindowPos(c.编辑框显示内容, nullptr, 0, 0, content.right - content.left, scale_(kInstallPageContentHeight),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  content = rect_in_parent(c.编辑框显示内容);
  SetWindowPos(c.图片框选择目录, nullptr, content.left, content.top + (content.bottom - content.top), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(c.图片框选择目录, SW_SHOW);
  // The page and the captions that show it change together.
  page_ = Page::install;
  set_control_text(c.按钮接受, kInstallCaption);
  set_control_text(c.按钮拒绝, kCancelCaption);
  set_control_text(c.窗口, settings_.install_title);
  set_control_text(c.编辑框显示内容, settings_.install_text);
}

void InstallerWindow::start_install() {
  // Disabled for good: the installation runs at most once.
  EnableWindow(controls_.按钮接受, FALSE);
  // From here on the content box is the installation's status log.
  set_control_text(controls_.编辑框显示内容, Text());
  Text folder;
  const bool folder_in_gbk = target_folder_in_gbk(control_wide_text(controls_.编辑框路径), &folder, *this);
  PROBE_RECORD("start install: ", folder);
  if (!folder_in_gbk) return;  // the page stays, as after any failure
  InstallOutcome outcome = run_install(folder, settings_, *own_image_, own_process_id_, *this);
  install_folder_ = outcome.install_folder;
  if (!outcome.succeeded) return;  // the window stays on the install page, the log ending
                                   // in guidance, and the user can only cancel
  finish_install(install_folder_, settings_, *this, true);
  exit_program(0);
}

// 按钮拒绝 (拒 绝 / 取 消): ends the program.
void InstallerWindow::on_reject_clicked() { exit_program(0); }

// 按钮浏览: lets the user choose the target folder.
void InstallerWindow::on_browse_clicked() {
  Text probed;
  const WidePath chosen = probe_chosen_folder(&probed) ? wide_of_gbk(probed) : browse_for_folder(kBrowseTitle);
  if (!chosen.empty()) set_control_wide_text(controls_.编辑框路径, chosen);
}

// The left mouse button released over the cover: opens the publisher's home page, the
// package's own when it names one, else the one this build was made with.
void InstallerWindow::on_cover_clicked() {
  const UninstallInfo info = uninstall_info_of(settings_.uninstall);
  if (!info.home_page.empty()) open_web_page(info.home_page);
  else open_web_page(PUBLISHER_HOME_URL);
}
