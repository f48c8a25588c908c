/*
 * Draws the installer window's cover picture: one window class whose procedure tiles a shared
 * bitmap over the client area and passes a left-button release to the parent window. The picture
 * lives in a single function-local static, so every canvas window shows the same one.
 * set_canvas_picture replaces that picture and asks one window to repaint. register_canvas_class
 * must run before any window of kCanvasClass is created.
 */
#include "installer/window/canvas.h"

#include "installer/window/screen_scale.h"
#include "win/scoped_handle.h"

const wchar_t kCanvasClass[] = L"InstallerCanvas";

namespace {

ScopedBitmap& canvas_picture() {
  static ScopedBitmap picture;
  return picture;
}

// The button-face fill is what shows when there is no picture, because WM_ERASEBKGND skips the
// usual erase.
void paint(HWND canvas) {
  ScopedPaint paint(canvas);
  HDC dc = paint.dc();
  RECT client;
  GetClientRect(canvas, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  BITMAP size;
  HBITMAP picture = canvas_picture().get();
  if (picture && GetObjectW(picture, sizeof size, &size) && size.bmWidth > 0 && size.bmHeight > 0) {
    ScopedMemoryDC source(CreateCompatibleDC(dc));
    ScopedSelection selected(source.get(), picture);
    // The tiles grow with the window on a screen the system does not scale for us.
    const ScreenScale scale = screen_scale();
    const int width = scale(size.bmWidth), height = scale(size.bmHeight);
    // At 96 dpi the tiles are copied pixel for pixel; at any other dpi they are stretched, and
    // HALFTONE smooths them.
    if (scale.dpi != 96) SetStretchBltMode(dc, HALFTONE);
    // Tiles start at the top-left corner, and the client edge clips the last row and column.
    for (int y = 0; y < client.bottom; y += height)
      for (int x = 0; x < client.right; x += width)
        if (scale.dpi == 96)
          BitBlt(dc, x, y, width, height, source.get(), 0, 0, SRCCOPY);
        else
          StretchBlt(dc, x, y, width, height, source.get(), 0, 0, size.bmWidth, size.bmHeight, SRCCOPY);
  }
}

LRESULT CALLBACK canvas_procedure(HWND canvas, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_PAINT:
      paint(canvas);
      return 0;
    case WM_ERASEBKGND:
      // Returning 1 marks the background as erased, so nothing is drawn before WM_PAINT.
      return 1;  // painting covers every pixel
    case WM_LBUTTONUP:
      // The window decides what a click on its cover does.
      SendMessageW(GetParent(canvas), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(canvas), STN_CLICKED),
                   reinterpret_cast<LPARAM>(canvas));
      // The WM_COMMAND carries this canvas's control id, so the parent can tell it apart from
      // other controls.
      return 0;
  }
  return DefWindowProcW(canvas, message, w, l);
}

}  // namespace

void register_canvas_class(HINSTANCE instance) {
  WNDCLASSW canvas = {};
  canvas.lpfnWndProc = canvas_procedure;
  canvas.hInstance = instance;
  canvas.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND));
  canvas.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  canvas.lpszClassName = kCanvasClass;
  RegisterClassW(&canvas);
}

void set_canvas_picture(HWND canvas, ScopedBitmap picture) {
  canvas_picture() = static_cast<ScopedBitmap&&>(picture);
  // Invalidating the whole client area makes the next WM_PAINT tile the new picture.
  InvalidateRect(canvas, nullptr, TRUE);
}
