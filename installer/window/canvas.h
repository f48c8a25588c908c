// The canvas 画板版权图片: a plain window that tiles its background picture from the
// top-left corner and reports a release of the left mouse button over it to its parent
// as a WM_COMMAND with STN_CLICKED.
#pragma once

#include <windows.h>

#include "win/scoped_handle.h"

void register_canvas_class(HINSTANCE instance);
extern const wchar_t kCanvasClass[];

// The picture tiled over the canvas; the canvas owns it from here on. None: plain.
void set_canvas_picture(HWND canvas, ScopedBitmap picture);
