/*
 * Handles clicks on the installer window's controls, using the caption of 按钮接受 as the record of
 * which page shows. The first accept click, seen by the accept caption, runs show_install_page: it
 * shortens the content box, puts 图片框选择目录 under it and switches the captions and texts. The next
 * click, seen by the install caption, runs start_install, which turns the content box into the
 * status log, runs the installation on the folder in 编辑框路径 and finishes it on success.
 */
#include "installer/page_handlers.h"

#include <windows.h>
#include <commctrl.h>

#include "installer/finish_install.h"
#include "installer/folder_browser.h"
#include "installer/install_sequence.h"
#include "installer/installer_window.h"
#include "installer/program.h"
#include "installer/test_probe.h"
#include "installer/window_services.h"

#ifndef PUBLISHER_HOME_URL
#error "PUBLISHER_HOME_URL must be defined by the build"
#endif

namespace {

// The caption of 按钮接受 tells which page is showing.
const char kAcceptCaption[] = "接 受";
const char kInstallCaption[] = "安 装";
const char kCancelCaption[] = "取 消";
const char kBrowseTitle[] = "请选择要安装到目录文件夹";
const int kInstallPageContentHeight = 216;

// GetWindowRect gives screen coordinates, while SetWindowPos places a child in its parent's client
// coordinates. Mapping the rectangle as two points converts both corners.
RECT rect_in_parent(HWND control) {
  RECT rect;
  GetWindowRect(control, &rect);
  MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

}  // namespace

void on_accept_clicked() {
  const InstallerControls& c = installer_controls();
  // A caption that matches neither constant does nothing.
  if (text_compare(control_text(c.按钮接受), kAcceptCaption) == 0) {
    show_install_page();
    return;
  }
  if (text_compare(control_text(c.按钮接受), kInstallCaption) == 0) start_install();
}

void show_install_page() {
  const InstallerControls& c = installer_controls();
  const InstallerSettings& settings = program_state().settings;
  RECT content = rect_in_parent(c.编辑框显示内容);
  SetWindowPos(c.编辑框显示内容, nullptr, 0, 0, content.right - content.left, kInstallPageContentHeight,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Read again after the resize, so that the bottom edge is top plus 216. With top 40, the picture
  // box goes to y 256.
  content = rect_in_parent(c.编辑框显示内容);
  SetWindowPos(c.图片框选择目录, nullptr, content.left, content.top + (content.bottom - content.top), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(c.图片框选择目录, SW_SHOW);
  set_control_text(c.按钮接受, kInstallCaption);
  set_control_text(c.按钮拒绝, kCancelCaption);
  set_control_text(c.窗口, settings.install_title);
  set_control_text(c.编辑框显示内容, settings.install_text);
}

void start_install() {
  const InstallerControls& c = installer_controls();
  // Disabled for good: the installation runs at most once.
  EnableWindow(c.按钮接受, FALSE);
  // From here on the content box is the installation's status log.
  set_control_text(c.编辑框显示内容, Text());
  // The folder is taken as typed; it is not checked here.
  Text folder = control_text(c.编辑框路径);
  PROBE_RECORD("start install: ", folder);
  run_install(folder);
  // Only the value 1 leads on to finish_install.
  if (program_state().extract_succeeded == 1) finish_install();
  // Otherwise the window stays on the install page, the log ending in guidance, and
  // the user can only cancel.
}

void on_reject_clicked() { exit_program(0); }

void on_browse_clicked() {
  Text chosen;
  // A test probe may supply the folder instead of the dialog. An empty result, such as a cancelled
  // dialog, leaves the box unchanged.
  if (!probe_chosen_folder(&chosen)) chosen = browse_for_folder(kBrowseTitle);
  if (!chosen.empty()) set_control_text(installer_controls().编辑框路径, chosen);
}

void on_cover_clicked() { open_web_page(PUBLISHER_HOME_URL); }

void on_extract_progress(int32_t percent) {
  // Clamping keeps the position inside the bar's range: 130 becomes 100 and -5 becomes 0.
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  SendMessageA(installer_controls().进度条1, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}
