// InstallerWindow: the installer's one window. It owns its controls, laid out as the
// window definition has them, the page it shows, the settings it shows them from and
// the install folder of the installation it runs; it is the host of that installation.
#pragma once

#include <windows.h>

#include "installer/engine/install_host.h"
#include "installer/engine/load_install_package.h"
#include "installer/base/own_image.h"
#include "installer/window/screen_scale.h"
#include "installer/base/status_log_file.h"
#include "package/install_package.h"
#include "win/scoped_handle.h"
#include "text/text.h"

// The window and its controls, named as in the window definition. 图片框选择目录 holds
// the folder label, folder box, browse button, progress label and progress bar.
struct InstallerControls {
  HWND 窗口 = nullptr;
  HWND 编辑框显示内容 = nullptr;
  HWND 画板版权图片 = nullptr;
  HWND 按钮接受 = nullptr;
  HWND 按钮拒绝 = nullptr;
  HWND 图片框选择目录 = nullptr;
  HWND 标签1 = nullptr;
  HWND 编辑框路径 = nullptr;
  HWND 按钮浏览 = nullptr;
  HWND 标签2 = nullptr;
  HWND 进度条1 = nullptr;
  HWND 超级链接框1 = nullptr;
};

class InstallerWindow : public InstallHost {
 public:
  // The page that shows; the captions of 按钮接受 and 按钮拒绝 change with it.
  enum class Page { license, install };

  InstallerWindow() = default;
  InstallerWindow(const InstallerWindow&) = delete;
  InstallerWindow& operator=(const InstallerWindow&) = delete;

  // Creates the window with all its controls, still invisible, centred on the screen.
  // False when the system cannot create it.
  bool create(HINSTANCE instance);
  // Fills the invisible window from the install package that `package` reads from
  // `own_image` (the installer's file, which stays open for the archive to be written
  // from it and must outlive the window): the proposed folder (or `folder`, when one is
  // given), caption, license text, icon and cover. A damaged package is reported and
  // ends the program. Run once, before the window is shown.
  void fill(const WidePath& folder, OwnImage& own_image, PackageLoad& package);
  // Every entry of the status log goes to `log` too (/LOG=).
  void keep_status_log_in(const StatusLogFile& log) { log_file_ = log; }
  // The exit hook: releases the settings and the install folder, and deletes the archive
  // file when the program ends in the middle of the installation.
  void release_settings();

  HWND handle() const { return controls_.窗口; }
  Page page() const { return page_; }

  // InstallHost: the content box is the status log, 进度条1 the progress bar.
  void add_status_line(const Text& line) override;
  void set_progress(int32_t percent) override;
  void wait(int32_t ms) override;
  void wait_until_gone(const EndedProcesses& ended, int32_t least_ms, int32_t most_ms) override;
  void open_web_page(const Text& address) override;
  void hide() override;
  bool still_open() override;
  void archive_file_written(const Text& path) override { archive_file_ = path; }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT on_message(HWND window, UINT message, WPARAM w, LPARAM l);
  void create_controls(HWND window, HINSTANCE instance);
  void on_command(int id, int code);
  bool is_button(HWND control) const;
  void set_window_icon(const ByteString& icon);
  void set_cover(const ByteString& cover);

  // What the user's actions do (page_handlers.cpp).
  void on_accept_clicked();
  void show_install_page();
  void start_install();
  void on_reject_clicked();
  void on_browse_clicked();
  void on_cover_clicked();

  InstallerControls controls_;
  ScreenScale scale_;  // from 96-DPI pixels to the screen's
  Page page_ = Page::license;
  OwnImage* own_image_ = nullptr;  // the installer's file, open for good: the archive is written from it
  InstallerSettings settings_;  // filled once by fill(), read-only afterwards
  DWORD own_process_id_ = 0;    // spared when processes are ended
  Text install_folder_;         // of the installation, ending in a backslash
  Text archive_file_;           // written by the installation and not yet deleted
  ScopedIcon big_icon_;         // made from the package; live as long as the window shows them
  ScopedIcon small_icon_;
  StatusLogFile log_file_;
};
