// What the installer window does when the user acts on it.
#pragma once

#include <stdint.h>

// 按钮接受: on the license page shows the install page; on the install page starts the
// installation.
void on_accept_clicked();
// 按钮拒绝 (拒 绝 / 取 消): ends the program.
void on_reject_clicked();
// 按钮浏览: lets the user choose the target folder.
void on_browse_clicked();
// The left mouse button released over the cover: opens the publisher's home page.
void on_cover_clicked();
// extract_progress of the ZIP component: moves 进度条1 to `percent`, clamped to 0..100.
// Gives no answer, so it never asks the extraction to stop.
void on_extract_progress(int32_t percent);

// The two steps of the accept button.
void show_install_page();
void start_install();
