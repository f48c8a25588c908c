// InstallerWindow: the installer's one window, its controls as the window definition
// lays them out, and the creation handler that fills it from the install package.
#pragma once

#include <windows.h>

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

const InstallerControls& installer_controls();

// Creates the window with all its controls, still invisible, centred on the screen.
// Null when the system cannot create it.
HWND create_installer_window(HINSTANCE instance);

// Fills the invisible window from the install package (or ends the program when the
// package is damaged). Run once, before the window is shown.
void on_window_created(HWND window);
