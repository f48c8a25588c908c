// The command ids of the installer window's controls. The end-to-end tests find the
// controls by these ids, so they are kept in one place. None is IDOK or IDCANCEL: the
// dialog keyboard handling must not mistake Enter for a click.
#pragma once

enum InstallerControlId {
  kContentBoxId = 100,  // 编辑框显示内容
  kCoverCanvasId,       // 画板版权图片
  kAcceptButtonId,      // 按钮接受
  kRejectButtonId,      // 按钮拒绝
  kFolderBoxId,         // 图片框选择目录
  kFolderLabelId,       // 标签1
  kFolderPathId,        // 编辑框路径
  kBrowseButtonId,      // 按钮浏览
  kProgressLabelId,     // 标签2
  kProgressBarId,       // 进度条1
  kWebLinkId,           // 超级链接框1
};

// The window class of the installer window, by which the tests find it.
#define INSTALLER_WINDOW_CLASS "InstallerWindow"

// Test builds only: a message that delivers an extract_progress event with the percent
// in wParam, so that the progress handler can be driven without an extraction.
#define INSTALLER_PROBE_PROGRESS_MESSAGE (WM_APP + 1)
